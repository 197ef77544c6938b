/*
 * Builds four menu dialogs (the online timer, window settings, window order and About box) from
 * control templates registered at install, and keeps the window order list that the order dialog
 * edits. Each frame command opens its dialog only while that dialog's open flag is clear. Each
 * dialog sets its flag, runs dlg_show_modal with its template id and a setup callback that fills
 * the controls and wires clicks through on_click, then clears the flag. The timer dialog keeps its
 * choice in g_view and its window in g_timer_dialog, so the online-time listener can refresh it.
 * The order list g_order is loaded whenever settings load, replaced on Apply or OK, and freed at
 * uninstall.
 */
#include "options/tool_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/frame_menu.h"
#include "app/mdi_client.h"
#include "app/startup.h"
#include "app/tick.h"
#include "bars/switchbar.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/record_slots.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/time_date.h"
#include "model/connection.h"
#include "options/connection_help.h"
#include "app/dialog_opener.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"

namespace {

// ---- Templates ----

const DlgControl kOnlineTimer[] = {
    {-1, kDlgLabel, "Çevrimiçi süre:", 8, 8, 70, 8},
    {225, kDlgLabel, "00:00:00", 80, 8, 80, 8},
    {-1, kDlgLabel, "Son sıfırlama:", 8, 22, 70, 8},
    {224, kDlgLabel, "", 80, 22, 130, 8},
    {220, kDlgCheck, "Çevrimiçi zamanlayıcı &açık", 8, 38, 150, 10},
    {221, kDlgRadio, "&Şu anki bağlantının süresi", 8, 52, 150, 10, kDlgGroupStart},
    {222, kDlgRadio, "&Toplam bağlantı süresi", 8, 64, 150, 10},
    {223, kDlgButton, "&Sıfırla", 166, 36, 50, 14},
    {1, kDlgDefButton, "Tamam", 110, 82, 50, 14},
    {2, kDlgButton, "İptal", 166, 82, 50, 14},
};
// Registered under id 780 at install, and online_timer_dialog opens it by that id. Code reaches
// controls by their first field; rows with -1 are never addressed.
const DlgTemplate kOnlineTimerTemplate = {780, "Çevrimiçi Zamanlayıcı", 224, 102, kOnlineTimer,
                                          std::size(kOnlineTimer)};

const DlgControl kWindowSettings[] = {
    {101, kDlgCheck, "Pencereleri &bağlantıya göre grupla", 8, 8, 200, 10},
    {102, kDlgCheck, "Pencereleri &açılış sırasına göre diz", 8, 20, 200, 10},
    {103, kDlgCheck, "Yeni pencereleri &öne getirme", 8, 32, 200, 10},
    {-1, kDlgGroupBox, "Otomatik düzenleme", 6, 48, 206, 62},
    {105, kDlgCheck, "&Yatay döşe", 14, 60, 90, 10},
    {106, kDlgCheck, "&Dikey döşe", 14, 72, 90, 10},
    {107, kDlgCheck, "Basa&makla", 14, 84, 90, 10},
    {108, kDlgCheck, "&Simgeleri düzenle", 14, 96, 90, 10},
    {1, kDlgDefButton, "Tamam", 50, 118, 50, 14},
    {2, kDlgButton, "İptal", 106, 118, 50, 14},
    {9, kDlgButton, "Yard&ım", 162, 118, 50, 14},
};
// Opened by window_settings_dialog as 860. Checkboxes 105 to 107 stand for arrange modes 0, 1 and
// 2.
const DlgTemplate kWindowSettingsTemplate = {860, "Pencere Ayarları", 220, 138, kWindowSettings,
                                             std::size(kWindowSettings)};

const DlgControl kWindowOrder[] = {
    {101, kDlgComboEdit, "", 8, 8, 140, 80},
    {102, kDlgButton, "&Ekle", 156, 7, 50, 14},
    {104, kDlgList, "", 8, 26, 140, 90},
    {103, kDlgButton, "&Sil", 156, 26, 50, 14},
    {105, kDlgButton, "&Yukarı", 156, 44, 50, 14},
    {106, kDlgButton, "&Aşağı", 156, 62, 50, 14},
    {107, kDlgButton, "&Uygula", 156, 80, 50, 14},
    {1, kDlgDefButton, "Tamam", 44, 124, 50, 14},
    {2, kDlgButton, "İptal", 100, 124, 50, 14},
    {9, kDlgButton, "Yard&ım", 156, 124, 50, 14},
};
// Id 870. The editable combo 101 offers kinds not yet in list 104. Add, Delete, Up and Down change
// only the list, while Apply and OK write it out.
const DlgTemplate kWindowOrderTemplate = {870, "Pencere Sırası", 214, 144, kWindowOrder, std::size(kWindowOrder)};

const DlgControl kAbout[] = {
    {101, kDlgLabel, "Kest", 10, 10, 180, 10},
    {102, kDlgLabel, "", 10, 24, 180, 10},
    {103, kDlgLabel, "Grafik arayüzlü bir IRC istemcisi.", 10, 38, 180, 10},
    {1, kDlgDefButton, "Tamam", 75, 58, 50, 14},
};
// Label 102 is empty here and gets the version text when the box opens.
const DlgTemplate kAboutTemplate = {10, "Kest Hakkında", 200, 78, kAbout, std::size(kAbout)};

// ---- Shared ----

QAbstractButton* button(QWidget* d, int id)
{
    // Null when the id names no control, or names a control that is not a button, so callers can
    // skip wiring it.
    return qobject_cast<QAbstractButton*>(dlg_item(d, id));
}

// The dialog is the connection's context, so the connection ends with the dialog. A missing button
// leaves fn unconnected.
void on_click(QDialog& d, int id, std::function<void()> fn)
{
    if (QAbstractButton* b = button(&d, id))
        QObject::connect(b, &QAbstractButton::clicked, &d, [fn] { fn(); });
}

QWidget* owner_or_frame(QWidget* owner)
{
    // A null owner puts the dialog over the main frame window.
    return owner ? owner : frame_window.data();
}

// Each dialog of the menu is open at most once.
bool g_timer_open = false;
bool g_settings_open = false;
bool g_order_open = false;
bool g_about_open = false;
// Listener handles filled by add_once at install and handed back to drop at uninstall; the other
// listener ints below work the same way.
int g_blocked_listener = 0;

// ---- Online timer ----

// The time of the connection's counter's last reset.
struct OnlineReset {
    std::string when;
};
// Slot in each connection's state_slots. get gives a reference to its reset time, which is written
// on reset and restored on cancel.
RecordSlot<OnlineReset> g_reset_slot;

// Set while the timer dialog runs so the online-time listener can refresh it. The QPointer also
// goes null if the dialog is destroyed.
QPointer<QDialog> g_timer_dialog;
int g_online_listener = 0;

// A counter as seconds, and back.
long long online_seconds(int hours, int minutes, int seconds)
{
    // Computed in long long: 1 h 2 min 5 s gives 3600 + 120 + 5 = 3725.
    return hours * 3600LL + minutes * 60LL + seconds;
}

void online_set_seconds(long long s, int& hours, int& minutes, int& seconds)
{
    // Inverse of online_seconds: 3725 gives 1 hour, 3725 / 60 % 60 = 2 minutes and 3725 % 60 = 5
    // seconds. Hours do not wrap at 24.
    hours = static_cast<int>(s / 3600);
    minutes = static_cast<int>(s / 60 % 60);
    seconds = static_cast<int>(s % 60);
}

// Global rather than captured, so the click handlers and the online_time_moved listener read the
// same choice. online_timer_dialog resets every field before each run.
struct TimerView {
    int total = 1;          // showing the total time (222), else the connection's (221)
    int conn_id = 0;        // the connection shown
    // The seconds each reset took from a counter while the dialog is open
    // (-1: not reset), so that cancel gives them back without dropping the
    // time that went on being counted meanwhile.
    long long total_taken = -1;
    long long conn_taken = -1;
};
TimerView g_view;

Connection* shown_conn()
{
    // Looked up by id on every call because the connection can end while the dialog is open; the
    // connection view then shows zeros.
    Connection* c = conn_by_id(g_view.conn_id);
    return conn_is_live(c) ? c : nullptr;
}

void timer_refresh(QDialog* d)
{
    // Null when the listener fires while no timer dialog is open.
    if (!d)
        return;
    // Label 225 shows the time and label 224 the last reset. Both come from the global counter, or
    // from the shown connection's counter and slot.
    if (g_view.total) {
        dlg_set_text(d, 225, online_time_text(online_time_total.hours, online_time_total.minutes,
                                              online_time_total.seconds));
        dlg_set_text(d, 224, main_settings.last_reset);
    } else if (Connection* c = shown_conn()) {
        dlg_set_text(d, 225, online_time_text(c->online_hours, c->online_minutes, c->online_seconds));
        dlg_set_text(d, 224, c->state_slots.get(g_reset_slot).when);
    } else {
        dlg_set_text(d, 225, online_time_text(0, 0, 0));
        dlg_set_text(d, 224, "");
    }
}

std::string now_text()
{
    // The current clock as ctime text, cut to kShortText characters.
    return time_ctime_text(time_clock()).substr(0, kShortText);
}

// ---- Window order ----

StringNode* g_order = nullptr;
int g_order_load_listener = 0;
int g_start_listener = 0;

struct KindRow {
    const char* english;
    int type;
    int subtype;
    int text;  // the shown name's string
};
const KindRow kKinds[] = {
    {"Channel Windows", 1, 0, 6202}, {"Channels List", 4, 0, 6203}, {"Chat Windows", 2, 3, 6204},
    {"Custom Windows", 9, 0, 6205},  {"Fserve Windows", 2, 4, 6206}, {"Get Windows", 3, 2, 6207},
    {"Links List", 8, 0, 6208},      {"Message Window", 2, 2, 6209}, {"Query Windows", 2, 1, 6210},
    {"Send Windows", 3, 1, 6211},    {"Notify List", 7, 0, 6212},    {"Urls List", 6, 0, 6213},
};

// Matches the English kind name only, in any case. Null means the name is a window name rather
// than a kind.
const KindRow* kind_of(const std::string& name)
{
    for (const KindRow& k : kKinds)
        if (text_equal_nocase(name, k.english))
            return &k;
    return nullptr;
}

// Stores the list with save set, then saves the options, re-sorts the open windows and repaints
// the switchbar so the new order shows at once.
void order_apply_and_save(const std::vector<std::string>& entries)
{
    winlist_order_set(entries, 1);
    ini_save_options();
    winlist_sort_windows();
    switchbar_repaint();
}

void order_fill_combo(QDialog* d)
{
    auto* combo = qobject_cast<QComboBox*>(dlg_item(d, 101));
    auto* list = qobject_cast<QListWidget*>(dlg_item(d, 104));
    if (!combo || !list)
        return;
    combo->clear();
    for (const KindRow& k : kKinds) {
        const QString shown = QString::fromStdString(winlist_kind_shown(k.english));
        // Only kinds whose shown name is not yet in the list are offered. MatchFixedString
        // compares whole strings without regard to case.
        if (list->findItems(shown, Qt::MatchFixedString).isEmpty())
            combo->addItem(shown);
    }
    // Leaves the edit field blank instead of preselecting the first kind.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

std::vector<std::string> order_entries(QDialog* d)
{
    std::vector<std::string> out;
    auto* list = qobject_cast<QListWidget*>(dlg_item(d, 104));
    for (int i = 0; list && i < list->count(); ++i)
        out.push_back(winlist_kind_english(list->item(i)->text().toStdString()));
    return out;
}

// ---- Frame commands ----

int cmd_online_timer(int, intptr_t)
{
    // The dialog functions check their own flag as well. This returns 1 whether or not a dialog
    // opened.
    if (!g_timer_open)
        online_timer_dialog(frame_window.data());
    return 1;
}

int cmd_window_settings(int, intptr_t)
{
    if (!g_settings_open)
        window_settings_dialog(frame_window.data());
    return 1;
}

int cmd_window_order(int, intptr_t)
{
    if (!g_order_open)
        window_order_dialog(frame_window.data());
    return 1;
}

int cmd_about(int, intptr_t lparam)
{
    // Only about_box_at_start sends lparam 1; it asks the box to finish startup when it closes.
    if (!g_about_open)
        about_box(frame_window.data(), lparam == 1);
    return 1;
}

}  // namespace

// Posts command 195 with lparam 1, which cmd_about turns into about_box with finish_start set.
void about_box_at_start()
{
    // After the start step returns: the box is modal.
    QTimer::singleShot(0, [] { frame_on_command(frame_window.data(), 195, 1); });
}

std::string online_time_text(int hours, int minutes, int seconds)
{
    char buf[64];
    // %02d pads to two digits but does not cut: 5 hours prints as 05, and 123 hours prints as 123.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hours, minutes, seconds);
    return buf;
}

int online_timer_dialog(QWidget* owner)
{
    if (g_timer_open)
        return 0;
    g_timer_open = true;
    // What cancel gives back: the reset times, and the seconds a reset took.
    const std::string reset_before = main_settings.last_reset;
    Connection* conn = conn_current();
    // Only a live connection is remembered. With 0, cancel restores nothing for a connection.
    const int conn_id = conn_is_live(conn) ? conn->id : 0;
    std::string conn_reset_before;
    if (conn_is_live(conn))
        conn_reset_before = conn->state_slots.get(g_reset_slot).when;
    // The radio choice starts from the saved option and is written back only on OK.
    g_view.total = opt(OPT_ONLINE_TIMER_TOTAL) ? 1 : 0;
    g_view.conn_id = conn_id;
    // -1 marks "not reset", so cancel can tell an untouched counter from one that was reset at
    // zero.
    g_view.total_taken = g_view.conn_taken = -1;

    // Blocks until the dialog ends. The OK and Cancel handlers end it with 1 or 0.
    const int result = dlg_show_modal(owner_or_frame(owner), 780, [](QDialog& d) {
        d.setObjectName(kOnlineTimerName);
        g_timer_dialog = &d;
        dlg_set_checked(&d, 220, opt(OPT_ONLINE_TIMER) ? 1 : 0);
        dlg_set_checked(&d, 222, g_view.total);
        dlg_set_checked(&d, 221, !g_view.total);
        timer_refresh(&d);
        // A click on the chosen one keeps it chosen.
        auto choose = [&d](int total) {
            g_view.total = total;
            dlg_set_checked(&d, 221, !total);
            dlg_set_checked(&d, 222, total);
            timer_refresh(&d);
        };
        on_click(d, 221, [choose] { choose(0); });
        on_click(d, 222, [choose] { choose(1); });
        on_click(d, 223, [&d] {
            if (g_view.total) {
                // Each reset adds the counter's seconds to what was already taken, and max turns
                // the -1 start into 0. Resetting at 100 s and again at 40 s leaves 140 taken.
                g_view.total_taken = std::max(g_view.total_taken, 0LL) +
                                     online_seconds(online_time_total.hours, online_time_total.minutes,
                                                    online_time_total.seconds);
                online_time_total = OnlineTime();
                main_settings.last_reset = now_text();
            } else if (Connection* c = shown_conn()) {
                g_view.conn_taken = std::max(g_view.conn_taken, 0LL) +
                                    online_seconds(c->online_hours, c->online_minutes, c->online_seconds);
                c->online_hours = c->online_minutes = c->online_seconds = 0;
                c->state_slots.get(g_reset_slot).when = now_text();
            }
            timer_refresh(&d);
        });
        on_click(d, 1, [&d] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // OK keeps any resets and stores the checkbox and radio choice, saving text settings
            // and options under a wait cursor.
            opt_set(OPT_ONLINE_TIMER, dlg_checked(&d, 220));
            opt_set(OPT_ONLINE_TIMER_TOTAL, g_view.total);
            ini_save_text_settings();
            ini_save_options();
            QApplication::restoreOverrideCursor();
            d.done(1);
        });
        on_click(d, 2, [&d] { d.done(0); });
    });
    // Cleared before restoring, so a later online_time_moved refresh finds no dialog.
    g_timer_dialog = nullptr;
    // Any result but OK adds the taken seconds back onto what was counted since, and restores the
    // old reset time.
    if (result != 1) {
        if (g_view.total_taken >= 0) {
            OnlineTime& t = online_time_total;
            // With 3725 taken and 10 s counted since the reset, the total becomes 3735 s, shown as
            // 01:02:15.
            online_set_seconds(g_view.total_taken + online_seconds(t.hours, t.minutes, t.seconds), t.hours,
                               t.minutes, t.seconds);
            main_settings.last_reset = reset_before;
        }
        Connection* c = conn_by_id(conn_id);
        // The connection's seconds come back only if that same connection is still live; otherwise
        // they are dropped.
        if (g_view.conn_taken >= 0 && conn_id && conn_is_live(c)) {
            online_set_seconds(g_view.conn_taken + online_seconds(c->online_hours, c->online_minutes,
                                                                  c->online_seconds),
                               c->online_hours, c->online_minutes, c->online_seconds);
            c->state_slots.get(g_reset_slot).when = conn_reset_before;
        }
    }
    g_timer_open = false;
    // Any code other than 1 counts as cancel.
    return result == 1 ? 1 : 0;
}

int window_settings_dialog(QWidget* owner)
{
    if (g_settings_open)
        return 0;
    g_settings_open = true;
    const int result = dlg_show_modal(owner_or_frame(owner), 860, [](QDialog& d) {
        d.setObjectName(kWindowSettingsName);
        // OPT_N2_22 is read and written through checkbox 103.
        dlg_set_checked(&d, 101, opt(OPT_ARRANGE_GROUP_BY_CONNECTION) ? 1 : 0);
        dlg_set_checked(&d, 102, opt(OPT_ARRANGE_ORDER_BY_CREATION) ? 1 : 0);
        dlg_set_checked(&d, 103, opt(OPT_N2_22) ? 1 : 0);
        // A mode box starts checked only when auto arrange is on and its mode is the current one,
        // so at most one of 105 to 107 starts checked.
        dlg_set_checked(&d, 105, mdi_auto_arrange && mdi_arrange_mode == 0);
        dlg_set_checked(&d, 106, mdi_auto_arrange && mdi_arrange_mode == 1);
        dlg_set_checked(&d, 107, mdi_auto_arrange && mdi_arrange_mode == 2);
        dlg_set_checked(&d, 108, mdi_auto_arrange_icons ? 1 : 0);
        // The two tilings exclude each other and the cascade; the cascade
        // clears both.
        on_click(d, 105, [&d] {
            if (dlg_checked(&d, 105)) {
                dlg_set_checked(&d, 106, 0);
                dlg_set_checked(&d, 107, 0);
            }
        });
        on_click(d, 106, [&d] {
            if (dlg_checked(&d, 106)) {
                dlg_set_checked(&d, 105, 0);
                dlg_set_checked(&d, 107, 0);
            }
        });
        on_click(d, 107, [&d] {
            if (dlg_checked(&d, 107)) {
                dlg_set_checked(&d, 105, 0);
                dlg_set_checked(&d, 106, 0);
            }
        });
        // Tags the dialog with help topic 1360, the topic the Help button also opens.
        help_topic_mark(&d, 1360);
        on_click(d, 9, [] { help_open("", "", 1360); });
        on_click(d, 1, [&d] {
            opt_set(OPT_ARRANGE_GROUP_BY_CONNECTION, dlg_checked(&d, 101));
            opt_set(OPT_ARRANGE_ORDER_BY_CREATION, dlg_checked(&d, 102));
            opt_set(OPT_N2_22, dlg_checked(&d, 103));
            const int h = dlg_checked(&d, 105), v = dlg_checked(&d, 106), c = dlg_checked(&d, 107);
            // Any checked mode turns auto arrange on. Vertical gives mode 1, cascade gives 2, and
            // horizontal or none gives 0. With only 107 checked the call gets (1, 2); with none
            // checked it gets (0, 0). The icons box is passed separately.
            mdi_auto_arrange_set(h || v || c, v ? 1 : (c ? 2 : 0), dlg_checked(&d, 108));
            ini_save_options();
            d.done(1);
        });
        on_click(d, 2, [&d] { d.done(0); });
    });
    g_settings_open = false;
    return result == 1 ? 1 : 0;
}

int window_order_dialog(QWidget* owner)
{
    if (g_order_open)
        return 0;
    g_order_open = true;
    const int result = dlg_show_modal(owner_or_frame(owner), 870, [](QDialog& d) {
        d.setObjectName(kWindowOrderName);
        // If either control is missing, setup stops here and wires no button at all.
        auto* list = qobject_cast<QListWidget*>(dlg_item(&d, 104));
        auto* combo = qobject_cast<QComboBox*>(dlg_item(&d, 101));
        if (!list || !combo)
            return;
        // The list starts from the current order, with kinds shown in the interface language.
        for (const StringNode* n = g_order; n; n = n->next)
            list->addItem(QString::fromStdString(winlist_kind_shown(n->text)));
        order_fill_combo(&d);
        on_click(d, 102, [&d, list, combo] {
            // The trimmed text is either a kind picked from the combo or a typed window name.
            // Empty text, or text longer than kShortText, beeps and adds nothing.
            std::string text = to_utf8(combo->currentText().trimmed());
            if (text.empty() || text.size() > kShortText) {
                beep_error(0);
                return;
            }
            const QString shown = QString::fromStdString(text);
            // A duplicate entry, compared without regard to case, is refused with a beep.
            if (!list->findItems(shown, Qt::MatchFixedString).isEmpty()) {
                beep_error(0);
                return;
            }
            list->addItem(shown);
            list->setCurrentRow(list->count() - 1);
            // Refills the combo so the added kind drops out of the offer.
            order_fill_combo(&d);
        });
        on_click(d, 103, [&d, list] {
            const int row = list->currentRow();
            if (row < 0) {
                beep_error(0);
                return;
            }
            delete list->takeItem(row);
            // Keeps the selection on the same row, or on the new last row when the last row was
            // deleted. An emptied list gives -1.
            list->setCurrentRow(row < list->count() ? row : list->count() - 1);
            order_fill_combo(&d);
        });
        // Moves the selected row one step. Moving past either end, or with nothing selected,
        // beeps.
        auto move = [list](int by) {
            const int row = list->currentRow();
            const int to = row + by;
            if (row < 0 || to < 0 || to >= list->count()) {
                beep_error(0);
                return;
            }
            QListWidgetItem* item = list->takeItem(row);
            list->insertItem(to, item);
            list->setCurrentRow(to);
        };
        on_click(d, 105, [move] { move(-1); });
        on_click(d, 106, [move] { move(1); });
        // Apply writes the order and re-sorts the windows without closing, so a later Cancel does
        // not undo it.
        on_click(d, 107, [&d] { order_apply_and_save(order_entries(&d)); });
        help_topic_mark(&d, 1360);
        on_click(d, 9, [] { help_open("", "", 1360); });
        on_click(d, 1, [&d] {
            order_apply_and_save(order_entries(&d));
            d.done(1);
        });
        on_click(d, 2, [&d] { d.done(0); });
    });
    g_order_open = false;
    return result == 1 ? 1 : 0;
}

int about_box(QWidget* owner, int finish_start)
{
    if (g_about_open)
        return 0;
    g_about_open = true;
    const int result = dlg_show_modal(owner_or_frame(owner), 10, [](QDialog& d) {
        d.setObjectName(kAboutBoxName);
        dlg_set_text(&d, 102, std::string("Sürüm ") + kProgramVersionText);
        on_click(d, 1, [&d] { d.done(1); });
    });
    g_about_open = false;
    // Only the start-time box finishes startup, and only while the program is still starting.
    if (finish_start && app_starting)
        app_finish_startup();
    return result == 1 ? 1 : 0;
}

// ---- Window order list ----

const StringNode* winlist_order()
{
    return g_order;
}

int winlist_kind_type(const std::string& name, int* subtype)
{
    const KindRow* k = kind_of(name);
    // The subtype is written whenever a pointer is given; a window name gets 0, matching its type
    // 0.
    if (subtype)
        *subtype = k ? k->subtype : 0;
    return k ? k->type : 0;
}

std::string winlist_kind_shown(const std::string& english)
{
    const KindRow* k = kind_of(english);
    if (!k)
        return english;
    // Falls back to the English name when the text table gives no string for the kind.
    const std::string shown = text_load_string(k->text);
    return shown.empty() ? std::string(k->english) : shown;
}

std::string winlist_kind_english(const std::string& shown)
{
    for (const KindRow& k : kKinds)
        if (text_equal_nocase(shown, text_load_string(k.text)) || text_equal_nocase(shown, k.english))
            return k.english;
    return shown;
}

void winlist_order_set(const std::vector<std::string>& entries, int save)
{
    // Frees the old list first, so the entries replace it rather than add to it.
    strlist_free(&g_order);
    for (const std::string& e : entries) {
        // Each entry is cut to kShortText characters, and empty entries are skipped.
        const std::string text = e.substr(0, kShortText);
        if (text.empty())
            continue;
        int subtype = 0;
        const int type = winlist_kind_type(text, &subtype);
        // strlist_append puts the type in the node's number. The walk to the end then finds that
        // new node, whose serial takes the subtype.
        g_order = strlist_append(g_order, std::string_view(text), type);
        StringNode* last = g_order;
        while (last->next)
            last = last->next;
        last->serial = subtype;
    }
    // Writes the list to section "order", keys "n", of the main settings file.
    if (save)
        ini_write_numbered_list(g_order, "order", "n", 0, main_ini_path);
}

void winlist_order_load()
{
    std::vector<std::string> entries;
    // Reads into a temporary list, copies out the texts and frees it, so winlist_order_set works
    // out each type again from the name.
    StringNode* read = ini_read_numbered_list("order", "n", nullptr, main_ini_path, 0);
    for (const StringNode* n = read; n; n = n->next)
        entries.push_back(n->text);
    strlist_free(&read);
    // save is 0, so loading does not rewrite what it has just read.
    winlist_order_set(entries, 0);
}

void tool_dialogs_install()
{
    // The templates are registered first, because dlg_show_modal finds a dialog by its template
    // id.
    for (const DlgTemplate* t : {&kOnlineTimerTemplate, &kWindowSettingsTemplate, &kWindowOrderTemplate,
                                 &kAboutTemplate})
        dlg_template_register(*t);
    // Menu commands 157, 174, 175 and 195 open the timer, window settings, window order and About
    // dialogs in that order.
    frame_menu_command_register(157, cmd_online_timer);
    frame_menu_command_register(174, cmd_window_settings);
    frame_menu_command_register(175, cmd_window_order);
    frame_menu_command_register(195, cmd_about);
    // When the About box is asked for at start, this schedules it and returns true.
    app_about_at_start.add_once(g_start_listener, kAboutAtStartBox, [] {
        about_box_at_start();
        return true;
    });
    // The update check does not start while the About box is open.
    tick_update_check_blocked.add_once(g_blocked_listener, kBlockedAboutBox, [] { return g_about_open; });
    // The order list is reloaded every time settings load.
    settings_loaded.add_once(g_order_load_listener, kLoadOptionsOrder, [](SettingsLoad&) { winlist_order_load(); });
    // Each online-time move refreshes the timer dialog when one is open.
    online_time_moved.add_once(g_online_listener, kOnlineTimeDialog, [](bool) { timer_refresh(g_timer_dialog); });
    connection_help_install();
}

void tool_dialogs_uninstall()
{
    // Drops each listener that install added, then frees the order list.
    connection_help_uninstall();
    tick_update_check_blocked.drop(g_blocked_listener);
    app_about_at_start.drop(g_start_listener);
    settings_loaded.drop(g_order_load_listener);
    online_time_moved.drop(g_online_listener);
    strlist_free(&g_order);
}
