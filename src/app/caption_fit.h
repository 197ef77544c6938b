#pragma once

#include <algorithm>

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QStringList>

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

// The text as lines no wider than `limit`: a longer line breaks after its
// last blank that fits, else after as many letters as fit. Used where a
// peer's or a script's long text must neither widen a dialog past the
// screen nor be cut off at its edge. Blanks stay, at the ends of lines.
inline QString dlg_wrap_text(const QString& text, const QFontMetrics& fm, int limit)
{
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        while (line.size() > 1 && fm.horizontalAdvance(line) > limit) {
            int fits = 1;
            while (fits < line.size() && fm.horizontalAdvance(line.left(fits + 1)) <= limit)
                ++fits;
            if (fits < line.size() && line.at(fits).isLowSurrogate() && fits > 1)
                --fits;
            const int blank = line.lastIndexOf(QLatin1Char(' '), fits - 1);
            const int take = blank > 0 ? blank + 1 : fits;
            out << line.left(take);
            line = line.mid(take);
        }
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

// Where a window's frame `frame` goes to lie inside `room`: moved left and
// up by what runs past the right and bottom edges, then right and down onto
// the left and top ones.
inline QPoint dlg_point_inside(const QRect& frame, const QRect& room)
{
    return QPoint(std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1)),
                  std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height() + 1)));
}
