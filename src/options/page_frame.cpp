/*
 * Moves the controls of dialog pages in and out of the page area and lays out the optional tab
 * strip. A page's controls are found by walking consecutive ids. When shown, they are centred as
 * one group in control 102 and their hidden-mnemonic markers become "&" again; when hidden, each
 * "&" goes back to the marker. The dialog last served and the controls last shown are kept so that
 * a later hide reuses that set. Changing pages hides the current page before the selected one
 * becomes current and is shown. The tab strip is laid out in up to two passes, adding or removing
 * scroll bar 103.
 */
#include "options/page_frame.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

#include <vector>

#include "irc/ssl/ssl_api.h"
#include "app/dialog_opener.h"
#include "platform/platform_utils.h"

namespace {

// Name of the dynamic property that pagelist_mark_options_dialog sets and is_options_dialog reads.
const char* const kOptionsDialogProperty = "kestOptionsDialog";

// The controls of the page last shown, for the dialog last served.
QPointer<QWidget> g_last_dialog;
// QPointer entries become null when their widget is destroyed, which is why the hide loop skips
// null ones.
std::vector<std::pair<QPointer<QWidget>, int>> g_shown;

bool is_options_dialog(QWidget* dialog)
{
    return dialog && dialog->property(kOptionsDialogProperty).toBool();
}

QListWidget* page_list(QWidget* dialog)
{
    return qobject_cast<QListWidget*>(dlg_item(dialog, 101));
}

// Stops at the first id without a control or after `most` entries. For example, with controls 120
// through 129 present and 130 absent, first 120 yields ten entries.
std::vector<std::pair<QPointer<QWidget>, int>> collect(QWidget* dialog, int first, int most)
{
    std::vector<std::pair<QPointer<QWidget>, int>> out;
    for (int id = first; static_cast<int>(out.size()) < most; ++id) {
        QWidget* w = dlg_item(dialog, id);
        if (!w)
            break;
        out.emplace_back(w, id);
    }
    return out;
}

}  // namespace

int pagelist_index(int index)
{
    // For example, -1 and 50 both give 0, while 7 stays 7.
    return index < 0 || index >= kPagesMax ? 0 : index;
}

void pagelist_mark_options_dialog(QWidget* dialog)
{
    if (dialog)
        dialog->setProperty(kOptionsDialogProperty, true);
}

bool pagelist_keeps_text(QWidget* control)
{
    if (!control)
        return true;
    // These five ids keep their text only when the control's parent carries the options-dialog
    // mark.
    if (is_options_dialog(control->parentWidget())) {
        const int id = control->property("controlId").toInt();
        if (id == 283 || id == 342 || id == 408 || id == 523 || id == 525)
            return true;
    }
    // What an edit box holds is the user's text, never a caption: an "&"
    // in it stays, also below an empty first line of a multi-line box.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return !edit->text().isEmpty();
    if (qobject_cast<QPlainTextEdit*>(control))
        return true;
    return false;
}

int pagelist_toggle_mnemonic(QWidget* control, int direction)
{
    if (!control)
        return 0;
    QString text = dlg_widget_text(control);
    // Only the first occurrence is swapped. A text without one returns 0 and is left unchanged.
    const QChar from = direction ? QChar(kDlgHiddenMnemonic) : QLatin1Char('&');
    const QChar to = direction ? QLatin1Char('&') : QChar(kDlgHiddenMnemonic);
    const int at = text.indexOf(from);
    if (at < 0)
        return 0;
    text[at] = to;
    dlg_widget_set_text(control, text);
    return 1;
}

void pagelist_switch_controls(QWidget* dialog, int show, OptionsPage* pages, int index)
{
    // The first entry's switch_controls flag rules for every page: 0 means no page's controls
    // move.
    if (!dialog || !pages || !pages[0].switch_controls)
        return;
    const OptionsPage& page = pages[pagelist_index(index)];
    if (show) {
        auto controls = collect(dialog, page.first_control, kPageShowControlsMax);
        for (auto& [w, id] : controls)
            if (!pagelist_keeps_text(w))
                pagelist_toggle_mnemonic(w, 1);
        // A default QRect is null, so the first control's geometry starts the bounding rectangle
        // of the group.
        QRect group;
        for (auto& [w, id] : controls)
            group = group.isNull() ? w->geometry() : group.united(w->geometry());
        QRect area;
        if (QWidget* a = dlg_item(dialog, 102))
            area = a->geometry();
        const bool options = is_options_dialog(dialog);
        for (auto& [w, id] : controls) {
            // Centres the group in the area and keeps each control's offset within it. For
            // example, area left 10 and width 200, group left 30 and width 100, x_offset 0 and
            // control x 40 give 10 + 0 + 50 + 10 = 70.
            const int left = area.left() + page.x_offset + (area.width() - group.width()) / 2 + (w->x() - group.left());
            const int top = area.top() + page.y_offset + (area.height() - group.height()) / 2 + (w->y() - group.top());
            w->move(left, top);
            // In the options dialog, control 127 is moved but not shown.
            if (options && id == 127)
                continue;
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->show();
            w->raise();
            // Control 186 is enabled only while ssl_available() returns nonzero.
            if (options && id == 186)
                w->setEnabled(ssl_available() != 0);
        }
        g_last_dialog = dialog;
        g_shown = std::move(controls);
        dialog->update();
        return;
    }
    std::vector<std::pair<QPointer<QWidget>, int>> controls;
    // A hide for the dialog last served reuses the set that was shown; any other dialog is walked
    // for up to 100 ids.
    if (g_last_dialog != dialog)
        controls = collect(dialog, page.first_control, kPageHideControlsMax);
    else
        controls = g_shown;
    for (auto& [w, id] : controls) {
        if (!w)
            continue;
        w->hide();
        // The repainted rectangle reaches 2 pixels past the control's left and top, 4 past its
        // right and 2 past its bottom.
        dialog->update(w->geometry().adjusted(-2, -2, 4, 2));
        if (!pagelist_keeps_text(w))
            pagelist_toggle_mnemonic(w, 0);
    }
}

void pagelist_show_page(QWidget* dialog, int already_selected, OptionsPage* pages, int* current)
{
    if (!dialog || !pages || !current || dialog->isMinimized())
        return;
    *current = pagelist_index(*current);
    if (!already_selected) {
        QListWidget* list = page_list(dialog);
        const int row = list ? list->currentRow() : -1;
        // With no selection, or a row without a tab, the error beep sounds and the current page
        // stays shown.
        if (row < 0 || row >= kPagesMax || !pages[row].tab) {
            beep_error(0);
            return;
        }
        // The old page is hidden while *current still names it; only then does it take the new
        // row.
        pagelist_switch_controls(dialog, 0, pages, *current);
        *current = row;
    }
    pagelist_switch_controls(dialog, 1, pages, *current);
    dialog->update();
}

void pagelist_select(QListWidget* list, int index)
{
    if (!list)
        return;
    // Focus moves to the list only while its window is the active one.
    if (list->window()->isActiveWindow())
        list->setFocus();
    // The list's own signal tells the dialog, as a choice of the user does.
    list->setCurrentRow(index);
}

void pagelist_notify(QWidget* dialog, OptionsPage* pages, int* current)
{
    QListWidget* list = page_list(dialog);
    if (!list || !current)
        return;
    // Strip dialogs re-lay the strip so the selection is visible and then always show the page;
    // without a strip, an unchanged selection returns early.
    if (pages[0].strip)
        pagelist_layout(dialog, pages, 1);
    else if (list->currentRow() == pagelist_index(*current))
        return;
    pagelist_show_page(dialog, 0, pages, current);
}

namespace {

int page_count(OptionsPage* pages)
{
    int n = 0;
    // Counting stops at the first entry without a tab, or at 50.
    while (n < kPagesMax && pages[n].tab)
        ++n;
    return n;
}

int tab_width(QWidget* dialog, const OptionsPage& page)
{
    const QFontMetrics fm(dialog->font());
    // For example, a caption 40 pixels wide plus "WW" at 18 gives a 58-pixel tab.
    return std::max(0, fm.horizontalAdvance(QString::fromStdString(page.caption))) +
           std::max(0, fm.horizontalAdvance(QStringLiteral("WW")));
}

QScrollBar* strip_scroll_bar(QWidget* dialog)
{
    return qobject_cast<QScrollBar*>(dlg_item(dialog, 103));
}

QRect page_area(QWidget* dialog)
{
    QWidget* area = dlg_item(dialog, 102);
    return area ? area->geometry() : QRect();
}

}  // namespace

void pagelist_layout(QWidget* dialog, OptionsPage* pages, int keep_selected_visible)
{
    if (!dialog || !pages)
        return;
    const int n = page_count(pages);
    if (n == 0)
        return;
    const QRect area = page_area(dialog);
    int offset = 0;
    // Pass 0 lays the tabs out with no shift to detect overflow and choose the first visible tab.
    // Pass 1 lays them out again, shifted by that tab's offset. When the offset is zero or less,
    // the loop ends after pass 0.
    for (int pass = 0; pass < 2; ++pass) {
        // Tabs left to right, shifted left by the scroll offset.
        int x = area.left() + 3 - offset;
        bool overflow = false;
        for (int i = 0; i < n; ++i) {
            QWidget* tab = pages[i].tab;
            const int w = tab_width(dialog, pages[i]);
            tab->setGeometry(x, tab->y(), w, tab->height());
            // The strip overflows once any tab's right edge plus 2 reaches the area's right edge;
            // each next tab starts 3 pixels after the previous one.
            if (tab->geometry().right() + 2 >= area.right())
                overflow = true;
            x = tab->geometry().right() + 1 + 3;
        }
        QScrollBar* bar = strip_scroll_bar(dialog);
        const QWidget* first_tab = pages[0].tab;
        if (overflow) {
            if (!bar) {
                // The bar is created only on overflow and is deleted when the tabs fit. Its range
                // covers the tab indexes; a new value becomes the first visible tab and lays the
                // strip out again without forcing the selection into view.
                bar = new QScrollBar(Qt::Horizontal, dialog);
                dlg_set_item_id(bar, 103);
                bar->setRange(0, n - 1);
                QObject::connect(bar, &QScrollBar::valueChanged, dialog, [dialog, pages](int value) {
                    pages[0].first_visible_tab = value;
                    pagelist_layout(dialog, pages, 0);
                    dialog->update();
                });
                bar->show();
            }
            const int cx = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            // The bar is two scroll-bar extents wide, sits against the area's right end and is
            // aligned with the first tab.
            bar->setGeometry(area.right() + 1 - 2 * cx, first_tab->y() - 4, 2 * cx, first_tab->height() + 3);
        } else if (bar) {
            delete bar;
            bar = nullptr;
        }
        if (pass == 1)
            break;
        const int limit = bar ? bar->geometry().left() : area.right();
        int& first_visible = pages[0].first_visible_tab;
        first_visible = std::clamp(first_visible, 0, n - 1);
        if (keep_selected_visible || first_visible > 0) {
            // The first tab from which all the rest fit.
            int width = 0;
            int from = n;
            // Finds the lowest index from which all remaining tabs fit before the limit, and pulls
            // first_visible back to it. For example, with 5 tabs of which the last three fit, from
            // is 2 and a first_visible of 4 becomes 2.
            for (int i = n - 1; i >= 0; --i) {
                width += tab_width(dialog, pages[i]) + 3;
                if (area.left() + 3 + width > limit)
                    break;
                from = i;
            }
            if (from > 0 && from < first_visible)
                first_visible = from;
        }
        QListWidget* list = page_list(dialog);
        const int selected = list ? list->currentRow() : -1;
        if (keep_selected_visible && selected >= 0 && selected < n) {
            auto right_end = [&] {
                int x_end = area.left() + 3;
                for (int i = first_visible; i <= selected; ++i)
                    x_end += tab_width(dialog, pages[i]) + 3;
                return x_end - 3;
            };
            // Scrolls right until the selected tab ends more than 2 pixels before the limit, never
            // past the selected tab itself.
            while (first_visible < selected && !(right_end() + 2 < limit))
                ++first_visible;
            if (first_visible > selected)
                first_visible = selected;
        }
        // The scroll position is copied to every entry, although the first entry's value is the
        // one read.
        for (int i = 1; i < kPagesMax; ++i)
            pages[i].first_visible_tab = first_visible;
        if (bar) {
            // Blocking signals keeps setValue from running the valueChanged handler, which would
            // lay the strip out again.
            const QSignalBlocker block(bar);
            bar->setValue(first_visible);
        }
        // Measured in the pass-0 layout: the shift that brings the first visible tab to where tab
        // 0 was.
        offset = pages[first_visible].tab->x() - pages[0].tab->x();
        if (offset <= 0)
            break;
    }
}
