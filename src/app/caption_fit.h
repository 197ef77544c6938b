#pragma once

#include <QDialog>
#include <QFont>
#include <QFontMetrics>

// Widens a small dialog so that the frame shows its whole caption: the
// caption in a bold face, a third more for frames that draw it larger, and
// room for the frame's icon and its three buttons, each about one and a
// half lines wide.
inline void dlg_fit_caption(QDialog& dialog)
{
    QFont bold = dialog.font();
    bold.setBold(true);
    const int caption = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle());
    const int line = QFontMetrics(dialog.font()).height();
    dialog.setMinimumWidth(caption * 4 / 3 + 6 * line);
}
