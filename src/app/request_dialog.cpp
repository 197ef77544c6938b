/*
 * Builds a fixed-size dialog from a template whose controls are placed in dialog units, then
 * widens any button whose text needs more room. Each control with a positive id gets that id, in
 * decimal, as its object name, which is how request_dialog_item and request_dialog_set_field find
 * it later. request_dialog_owner picks the dialog's parent. request_dialog_exec_timed runs the
 * dialog modal while a tick slot counts it down, and afterwards gives the slot back unless another
 * dialog has taken it.
 */
#include "app/request_dialog.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include "app/startup.h"
#include "app/tick.h"
#include "display/dialog_units.h"
#include "platform/platform_utils.h"

namespace {

// A button is never narrower than its text needs (a translated text may be
// longer than the place the template gives it). A row of buttons keeps its
// right edge and its gaps: a button that grows pushes the buttons to its
// left further left; when the row would then cross the dialog's left margin,
// the dialog grows and the row moves right by the rest.
void fit_button_rows(QDialog& dialog, QSize& size)
{
    // Buttons with the same top edge form one row.
    std::map<int, std::vector<QPushButton*>> rows;
    // Starting at the dialog's width lets any visible child lower it, so this ends as the leftmost
    // x of all visible controls.
    int left_margin = size.width();
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isHidden())
            continue;
        left_margin = std::min(left_margin, w->x());
        if (auto* b = qobject_cast<QPushButton*>(w))
            rows[b->y()].push_back(b);
    }
    int grow = 0;
    for (auto& [y, row] : rows) {
        // Sorted right to left, so the growth of each button pushes every button after it in the
        // row.
        std::sort(row.begin(), row.end(), [](QPushButton* a, QPushButton* b) { return a->x() > b->x(); });
        int shift = 0;
        for (QPushButton* b : row) {
            // For example, a button 60 wide whose text needs 75 grows by 15 and moves left by 15
            // plus the growth of the buttons to its right.
            const int need = std::max(0, b->sizeHint().width() - b->width());
            b->setGeometry(b->x() - shift - need, b->y(), b->width() + need, b->height());
            shift += need;
        }
        // row.back() is the row's leftmost button: left_margin 7 with that button now at -3 gives
        // grow 10.
        grow = std::max(grow, left_margin - row.back()->x());
    }
    if (grow <= 0)
        return;
    size.rwidth() += grow;
    // Only the buttons move right by grow; other controls keep their place in the widened dialog.
    for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->move(w->x() + (qobject_cast<QPushButton*>(w) ? grow : 0), w->y());
}

}  // namespace

void request_dialog_build(QDialog& dialog, const RequestTemplate& t, const char* name)
{
    dialog.setObjectName(name);
    dialog.setProperty("template", t.id);
    dialog.setWindowTitle(QString::fromUtf8(t.title));
    const DialogBaseUnits base = dialog_base_units(dialog.font());
    auto rect = [&](int x, int y, int w, int h) { return dialog_units_rect(x, y, w, h, base); };
    for (std::size_t i = 0; i < t.count; ++i) {
        const RequestControl& c = t.controls[i];
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(c.text);
        switch (c.kind) {
        case 'S': {
            auto* label = new QLabel(text, &dialog);
            // Taller than 10 dialog units means more than one line.
            label->setWordWrap(c.h > 10);
            w = label;
            break;
        }
        case 'L': {
            auto* label = new QLabel("<a href=\"options\">" + text.toHtmlEscaped() + "</a>", &dialog);
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            w = label;
            break;
        }
        case 'E': {
            auto* edit = new QLineEdit(text, &dialog);
            edit->setReadOnly(true);
            w = edit;
            break;
        }
        case 'C': {
            auto* combo = new QComboBox(&dialog);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            w = combo;
            break;
        }
        case 'D':
            w = new QComboBox(&dialog);
            break;
        case 'X':
            w = new QCheckBox(text, &dialog);
            break;
        default: {
            auto* button = new QPushButton(text, &dialog);
            button->setAutoDefault(false);
            button->setDefault(false);
            w = button;
            break;
        }
        }
        if (c.id > 0) {
            w->setObjectName(QString::number(c.id));
            // Controls with an id of 0 or less stay unnamed, and request_dialog_item cannot find
            // them.
            dlg_set_item_id(w, c.id);
        }
        w->setGeometry(rect(c.x, c.y, c.w, c.h));
        if (c.w == 0)
            w->hide();
    }
    // The size from the template may still widen in fit_button_rows, so it is fixed only after
    // that call.
    QSize size = rect(0, 0, t.width, t.height).size();
    fit_button_rows(dialog, size);
    dialog.setFixedSize(size);
}

void request_dialog_set_field(QDialog& dialog, int id, const std::string& text)
{
    if (auto* edit = request_dialog_item<QLineEdit>(dialog, id))
        edit->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

QWidget* request_dialog_owner(QWidget* owner)
{
    if (owner)
        return owner;
    QWidget* frame = frame_window.data();
    // A hidden or minimised frame gives null instead of itself.
    if (frame && (!frame->isVisible() || frame->isMinimized()))
        return nullptr;
    return frame;
}

int request_dialog_exec_timed(QDialog& dialog, TickDialog& slot, int seconds)
{
    slot.window = &dialog;
    slot.countdown = seconds;
    const int result = dialog.exec();
    // The slot is cleared only when it still holds this dialog or its pointer has gone null; a
    // later dialog's countdown is left running.
    if (slot.window.data() == &dialog || !slot.window) {
        slot.window = nullptr;
        slot.countdown = 0;
    }
    return result;
}
