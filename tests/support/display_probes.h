// What the tests look at in the display from outside: a list box's scroll
// bars and a window's text area drawn into an image.
#ifndef KEST_TESTS_SUPPORT_DISPLAY_PROBES_H
#define KEST_TESTS_SUPPORT_DISPLAY_PROBES_H

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "display/child_layout.h"
#include "display/draw.h"
#include "display/list_box.h"
#include "model/window_record.h"

// The list box's scroll bar of that orientation, settled first (asking for
// the row area settles the bars); null while the list never needed one.
inline QScrollBar* list_box_bar(const ListBox* list, Qt::Orientation orientation)
{
    if (!list)
        return nullptr;
    (void)list->rowArea();
    for (QScrollBar* bar : list->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        if (bar->orientation() == orientation)
            return bar;
    return nullptr;
}

// The window's text area drawn into an image of its size (what a repaint
// would show); a null image without a text area.
inline QImage text_area_render(WindowRecord* rec)
{
    if (!win_is_record(rec) || !rec->text_area.get())
        return QImage();
    WinRect r;
    win_text_rect(rec->hwnd.get(), r, 0);
    QImage image(std::max(1, r.right), std::max(1, r.bottom), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    draw_buffer(rec, &painter, r);
    return image;
}

#endif  // KEST_TESTS_SUPPORT_DISPLAY_PROBES_H
