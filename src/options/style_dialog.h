// The visual style dialog of the options dialog's Display Options page:
// the window border's style, size and colour and the switchbar's look. It
// edits the options dialog's staging copy; the options dialog's OK makes
// the values live, writes section "styles" and repaints the switchbar.
// Saving every setting at once (/saveini) writes section "styles" too.
#pragma once

#include <string>

class QWidget;
struct VisualStyleSettings;

VisualStyleSettings* style_staging();
void style_staging_begin();
void style_staging_commit();
void style_staging_drop();

// Writes the visual style to section "styles" of the main settings file:
// "thin", "font", "color" ("default" or the colour as a number), "size",
// "buttons".
void visual_style_save();

// Runs the dialog over the owner; 1 on OK.
int style_dialog_run(QWidget* owner);

void style_dialog_install();
void style_dialog_uninstall();
