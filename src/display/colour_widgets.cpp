/*
 * Keeps the colours of each window's controls in line with the colour settings. paint_editbox
 * takes the editbox text colour and a base colour that depends on focus from the colour table, and
 * a single shared event filter repaints a box whenever it gains or loses focus.
 * colour_widgets_install hooks repaint_windows to colours_applied, so a colour change walks the
 * window list and recolours backgrounds, text areas, editboxes and list boxes. A list box created
 * later gets the list colours through listbox_made. colour_combo_fill builds one swatch icon per
 * colour for a picker.
 */
#include "display/colour_widgets.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "display/child_controls.h"
#include "display/list_box.h"
#include "display/window_queries.h"
#include "display/backgrounds.h"
#include "model/colors.h"
#include "model/window_record.h"

namespace {

QColor to_qcolor(ColorRgb rgb)
{
    return QColor(color_rgb_red(rgb), color_rgb_green(rgb), color_rgb_blue(rgb));
}

void paint_editbox(QWidget* box, int focused)
{
    QPalette pal = box->palette();
    const QColor text = to_qcolor(color_rgb(kColorEditboxText));
    const QColor base = to_qcolor(color_rgb(focused ? kColorEditbox : kColorInactive));
    // Both the Active and Inactive groups are set, so the colours stay the same when the top-level
    // window loses activation.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Text, text);
        pal.setColor(g, QPalette::Base, base);
    }
    box->setPalette(pal);
}

// Keeps an editbox's colours following its focus.
class EditboxFocusFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            if (QWidget* w = qobject_cast<QWidget*>(watched))
                paint_editbox(w, event->type() == QEvent::FocusIn ? 1 : 0);
        }
        // Returning false lets the focus event carry on to the box, so focus handling itself is
        // unchanged.
        return false;
    }
};

EditboxFocusFilter* focus_filter()
{
    // One filter is created on first use, without a parent, and every editbox shares it; the
    // QPointer makes it be created again if it is ever destroyed.
    static QPointer<EditboxFocusFilter> filter;
    if (!filter)
        filter = new EditboxFocusFilter();
    return filter;
}

void colour_listbox(QWidget* list)
{
    QPalette pal = list->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Base, to_qcolor(color_rgb(kColorListbox)));
        pal.setColor(g, QPalette::Text, to_qcolor(color_rgb(kColorListboxText)));
    }
    list->setPalette(pal);
}

// Every window's background picture, text area, editboxes and list box.
void repaint_windows()
{
    // Widgets need a QApplication, so a core-only application leaves here without touching any
    // window.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        bg_rerender(rec);
        if (QWidget* area = rec->text_area.get())
            area->update();
        for (QWidget* w : {rec->editbox.get(), rec->editbox2.get()}) {
            if (!w)
                continue;
            // Each box is recoloured for the focus it has right now, and this also installs the
            // focus filter on it.
            color_editbox_apply(w, w->hasFocus() ? 1 : 0);
            w->update();
        }
        if (ListBox* list = rec->listbox.get()) {
            QWidget* w = list;
            colour_listbox(w);
            // Setting the palette alone is not enough here: recolourRows also updates the rows
            // that the list has already coloured.
            list->recolourRows();
            w->update();
        }
        if (QWidget* hwnd = rec->hwnd.get())
            hwnd->update();
    }
}

int g_windows_id = 0;
int g_listbox_id = 0;

}  // namespace

void color_editbox_apply(QWidget* box, int focused)
{
    if (!box)
        return;
    paint_editbox(box, focused);
    box->installEventFilter(focus_filter());
}

void colour_combo_fill(QComboBox* combo, int count, int first, int selected)
{
    if (!combo)
        return;
    combo->clear();
    // Every swatch is 40 by 12 pixels, and the combo's icon size is set to match so the pictures
    // are not scaled.
    const QSize size(40, 12);
    combo->setIconSize(size);
    const QPalette& pal = combo->palette();
    for (int k = 0; k < count; ++k) {
        QPixmap swatch(size);
        swatch.fill(pal.color(QPalette::Base));
        QPainter p(&swatch);
        const QRect inside(1, 1, size.width() - 2, size.height() - 2);
        // Indices before `first` get a hatched swatch in the palette's Dark colour. From `first`
        // on, the swatch shows palette colour k − first; with first 1, item 0 is hatched and item
        // 5 shows colour 4.
        if (k - first < 0)
            p.fillRect(inside, QBrush(pal.color(QPalette::Dark), Qt::BDiagPattern));
        else
            p.fillRect(inside, QColor::fromRgb(colour_palette_rgb(k - first)));
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(inside.adjusted(0, 0, -1, -1));
        p.end();
        combo->addItem(QIcon(swatch), QString());
        // Swatches carry no text, so the accessible text "color k" names each item.
        combo->setItemData(k, QStringLiteral("color %1").arg(k), Qt::AccessibleTextRole);
    }
    // A selection outside 0..count−1 falls back to item 0.
    combo->setCurrentIndex(selected >= 0 && selected < count ? selected : 0);
}

void colour_widgets_install()
{
    colours_applied.add_once(g_windows_id, kColoursAppliedWindows, repaint_windows);
    // A list box made later starts in the colours the others have.
    listbox_made.add_once(g_listbox_id, kListboxMadeColours, [](ListBox* list, WindowRecord*) {
        if (list)
            colour_listbox(list);
    });
}
