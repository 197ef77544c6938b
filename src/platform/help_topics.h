// Help topics: help_open (platform_utils.h) opens an HTML help document at
// the anchor "topic-N" for a topic number N above 0, and a dialog names the
// topic F1 opens for it.
#pragma once

class QWidget;

// A dialog's help topic: the one F1 opens while the dialog is active, and
// after it was (the topic of the dialog active last; 0 the contents).
void help_topic_mark(QWidget* dialog, int topic);
int help_topic_of(const QWidget* dialog);
extern int help_topic_current;
