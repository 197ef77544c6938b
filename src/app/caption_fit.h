#pragma once

#include <QDialog>
#include <QFont>
#include <QFontMetrics>

// The width a small dialog needs for the frame to show its whole caption:
// the caption in a bold face, a third more for frames that draw it larger,
// and room for the frame's icon and its three buttons, each about one and a
// half lines wide.
inline int dlg_caption_width(const QDialog& dialog)
{
    QFont bold = dialog.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) * 4 / 3 +
           6 * QFontMetrics(dialog.font()).height();
}

// Widens a resizable dialog so that the frame shows its whole caption.
inline void dlg_fit_caption(QDialog& dialog)
{
    dialog.setMinimumWidth(dlg_caption_width(dialog));
}

// Gives a question one size, that of its controls, widened where its
// caption needs more: no resize border along its bottom. Called once the
// dialog holds all its controls (its layout sets no size constraint).
inline void dlg_fix_size_for_caption(QDialog& dialog)
{
    dialog.adjustSize();
    const int caption = dlg_caption_width(dialog);
    if (dialog.width() < caption)
        dialog.resize(caption, dialog.height());
    dialog.setFixedSize(dialog.size());
}
