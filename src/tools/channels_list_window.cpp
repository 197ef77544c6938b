#include "tools/channels_list_window.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

#include "app/file_dialogs.h"
#include "app/popup_menus.h"
#include "app/window_open.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "display/draw.h"
#include "display/list_box.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "model/window_requests.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"
#include "tools/channels_list.h"
#include "tools/channels_folder_dialog.h"
#include "tools/channels_list_options.h"
#include "tools/url_catcher.h"

namespace {

int g_changed_listener = 0;
constexpr char kFilledProperty[] = "kestChanlistFilled";
// The selected line is the one the list chose itself (its first line), not
// one the user moved to.
constexpr char kAutoRowProperty[] = "kestChanlistAutoRow";

void set_title(QWidget* window, const std::string& title)
{
    const QString t = QString::fromUtf8(title.c_str());
    window->setWindowTitle(t);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        frame->setWindowTitle(t);
}

ListBox* box_of(Connection* conn)
{
    QWidget* window = conn_is_live(conn) ? conn->chanlist_window.data() : nullptr;
    WindowRecord* rec = window ? win_record_of(window) : nullptr;
    return rec ? rec->listbox.get() : nullptr;
}

// Adds a line at the end, its columns at the list's tab stops. A channel
// or topic in Latin-5 shows as the list window's text would show it; the
// line keeps its own bytes, so a join takes the channel the server knows.
void add_line(ListBox* box, const std::string& line)
{
    const QString text = display_name_text(box->record(), line);
    const int row = box->insertRow(-1, text);
    box->setRowAside(row, text);
    if (!text_is_ascii(line) && to_utf8(text) != line)
        box->setRowBytes(row, line);
}

// Appends the shown lines that arrived since the last call (lines keep
// their arrival order while a reply comes in).
void append_new(Connection* conn, ListBox* box)
{
    const ChannelListState& st = chanlist_state(conn);
    std::size_t from = box->property(kFilledProperty).toULongLong();
    if (from > st.lines.size())
        from = 0;
    const bool first = box->count() == 0;
    for (std::size_t i = from; i < st.lines.size(); ++i)
        if (st.lines[i].shown)
            add_line(box, st.lines[i].text);
    box->setProperty(kFilledProperty, static_cast<qulonglong>(st.lines.size()));
    if (first && box->count() > 0) {
        box->setCurrentRow(0);
        box->setProperty(kAutoRowProperty, true);
    }
}

// Fills the list from the kept lines in their sorted order.
void fill_all(Connection* conn, ListBox* box)
{
    const ChannelListState& st = chanlist_state(conn);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    box->setUpdatesEnabled(false);
    box->clear();
    for (int row : chanlist_shown_rows(conn))
        add_line(box, st.lines[static_cast<std::size_t>(row)].text);
    box->setProperty(kFilledProperty, static_cast<qulonglong>(st.lines.size()));
    box->setUpdatesEnabled(true);
    if (box->count() > 0)
        box->setCurrentRow(0);
    QApplication::restoreOverrideCursor();
}

void open_window(Connection* conn)
{
    if (conn->chanlist_window)
        return;
    WindowOpenRequest request;
    request.name = "Channels List";
    request.type = kWinChanList;
    request.conn = conn;
    QWidget* active = QApplication::activeWindow();
    // The reply comes while the user may be typing elsewhere: the list shows
    // without the keyboard, which stays in the window typed in, so that an
    // Enter there does not join the channel the new list selects.
    win_next_open_inactive = 1;
    QWidget* window = win_request_open ? win_request_open(request) : nullptr;
    win_next_open_inactive = 0;
    if (!window || !conn_is_live(conn))
        return;
    conn->chanlist_window = window;
    if (active && active != window->window())
        active->activateWindow();   // a desktop list does not take the focus either
    if (ListBox* box = box_of(conn)) {
        box->setProperty(kFilledProperty, static_cast<qulonglong>(0));
        // A line the user moves to or selects is the user's choice.
        auto chosen = [box] { box->setProperty(kAutoRowProperty, false); };
        QObject::connect(box, &ListBox::currentRowChanged, box, chosen);
        QObject::connect(box, &ListBox::selectionChanged, box, chosen);
    }
}

void on_changed(Connection* conn, int change)
{
    if (!conn_is_live(conn))
        return;
    if (change == kChanListOpen) {
        open_window(conn);
        return;
    }
    QWidget* window = conn->chanlist_window.data();
    ListBox* box = box_of(conn);
    if (!window || !box)
        return;
    switch (change) {
    case kChanListCleared:
        box->clear();
        box->setProperty(kFilledProperty, static_cast<qulonglong>(0));
        box->setProperty(kAutoRowProperty, true);
        set_title(window, chanlist_title(conn, 0));
        break;
    case kChanListAdded:
        append_new(conn, box);
        set_title(window, chanlist_title(conn, 0));
        break;
    case kChanListEnded: {
        // The line the user stands on stays selected once the whole reply
        // takes its sorted place; the line the list chose itself when the
        // reply began (the first to arrive) gives way to the first line of
        // the sorted list, which then opens at its top.
        const int caret = box->currentRow();
        const bool users = !box->property(kAutoRowProperty).toBool();
        const QString kept = users && caret >= 0 && box->isRowSelected(caret) ? box->rowAside(caret) : QString();
        fill_all(conn, box);
        if (!kept.isEmpty())
            for (int row = 0; row < box->count(); ++row)
                if (box->rowAside(row) == kept) {
                    box->setCurrentRow(row);
                    box->setRowSelected(row, true);
                    break;
                }
        box->setProperty(kAutoRowProperty, kept.isEmpty());
        set_title(window, chanlist_title(conn, 1));
        if (WindowRecord* rec = win_record_of(window))
            if (rec->activity < kActivityText && QApplication::activeWindow() != window)
                rec->activity = kActivityText;
        break;
    }
    default:
        break;
    }
}

// The selected line as stored (channel, users and topic parted by TABs), or
// empty when no line is selected.
std::string selected_line(Connection* conn)
{
    ListBox* box = box_of(conn);
    const int caret = box ? box->currentRow() : -1;
    if (caret < 0 || !box->isRowSelected(caret))
        return std::string();
    return box->rowTextBytes(caret);
}

// The channel of the selected line: the text before its first TAB, from
// the first channel-type character on when the server named its types;
// empty when there is none (a server's "*" for a hidden channel).
std::string selected_channel(Connection* conn)
{
    const std::string line = selected_line(conn);
    std::size_t a = line.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    std::size_t e = line.find('\t', a);
    std::string channel = line.substr(a, e == std::string::npos ? std::string::npos : e - a);
    if (!conn->chan_types.empty()) {
        const std::size_t at = channel.find_first_of(conn->chan_types);
        if (at == std::string::npos)
            return std::string();
        channel.erase(0, at);
    }
    return channel;
}

// The topic of the selected line (after the second TAB), or empty.
std::string selected_topic(Connection* conn)
{
    const std::string line = selected_line(conn);
    std::size_t tab = line.find('\t');
    tab = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    return tab == std::string::npos ? std::string() : line.substr(tab + 1);
}

// The address in the selected line (its codes removed), found by the URL
// catcher; with `add` it also goes into the Urls List. Empty when none.
std::string chanlist_line_address(Connection* conn, bool add)
{
    std::string line = selected_line(conn);
    if (line.empty())
        return std::string();
    text_strip_codes(line, kStripBold | kStripUnderline | kStripReverse | kStripColour);
    std::string address;
    url_catch(line, add ? 3 : 2, 0, &address);
    return address;
}

void save_as(QWidget* window, Connection* conn)
{
    std::vector<std::string> chosen;
    if (file_dialog_run(window, kFileDialogSaveName, settings_dir + "newlist.txt", text_load_string(5103), "",
                        chosen) != 1 ||
        chosen.empty())
        return;
    chanlist_save_text(conn, chosen.front());
}

} // namespace

void menu_chanlist_command(int id, QWidget* window, Connection* conn)
{
    if (!conn_is_live(conn)) {
        beep_error(0);
        return;
    }
    const std::string channel = selected_channel(conn);
    switch (id) {
    case 7000:
        if (channel.empty())
            beep_error(0);
        else
            script_exec_line(conn->status_window.data(), ("/join " + channel).c_str(), nullptr, 0, nullptr,
                             nullptr, conn);
        break;
    case 7001:
        if (channel.empty())
            beep_error(0);
        else
            script_exec_line(conn->status_window.data(), ("/names " + channel).c_str(), nullptr, 0, nullptr,
                             nullptr, conn);
        break;
    case 7002:
    case 7003: {
        const std::string address = chanlist_line_address(conn, id == 7003);
        if (address.empty())
            beep_error(0);
        else if (id == 7002)
            url_open(address, 0, 1);
        break;
    }
    case 7004:
        // The channel and its topic, as a new channels-folder entry.
        if (channel.empty()) {
            beep_error(0);
        } else {
            const std::string topic = selected_topic(conn);
            chanfolder_add_from_text(topic.empty() ? channel : channel + " " + topic, conn);
        }
        break;
    case 7005:
        save_as(window, conn);
        break;
    case 7006:
        // Opened once this menu has closed, as the frame's menu opens it.
        QTimer::singleShot(0, qApp, [] { chanlist_open_options(0); });
        break;
    case 7007:
    case 7008:
    case 7009:
    case 7011: {
        const int mode = id == 7007 ? 0 : id == 7008 ? 1 : id == 7009 ? 2 : 3;
        chanlist_sort(mode, conn);
        if (ListBox* box = box_of(conn))
            fill_all(conn, box);
        break;
    }
    case 7010:
        chanlist_stop(conn);
        break;
    default:
        beep_error(0);
        break;
    }
}

int chanlist_window_popup(WindowRecord* rec, const QPoint& point)
{
    if (!rec || rec->type != kWinChanList || !conn_is_live(rec->conn))
        return 0;
    Connection* conn = rec->conn;
    QWidget* window = rec->hwnd;
    QMenu menu(window);
    auto add = [&menu](int text, int id) {
        QAction* a = menu.addAction(QString::fromUtf8(text_load_string(text)));
        a->setData(id);
        return a;
    };
    add(3809, 7000);
    add(3810, 7001);
    menu.addSeparator();
    add(3818, 7004);
    menu.addSeparator();
    QMenu* sort = menu.addMenu(QString::fromUtf8(text_load_string(3811)));
    const int mode = chanlist_state(conn).sort_mode;
    const int sort_ids[4][2] = {{3812, 7007}, {3813, 7008}, {3814, 7009}, {3870, 7011}};
    for (int i = 0; i < 4; ++i) {
        QAction* a = sort->addAction(QString::fromUtf8(text_load_string(sort_ids[i][0])));
        a->setData(sort_ids[i][1]);
        a->setCheckable(true);
        a->setChecked(i == (mode >= 0 && mode <= 3 ? mode : 0));
    }
    add(3815, 7006)->setEnabled(!conn->chanlist_busy);
    menu.addSeparator();
    const bool has_address = !chanlist_line_address(conn, false).empty();
    add(3816, 7002)->setEnabled(has_address);
    add(3817, 7003)->setEnabled(has_address);
    menu.addSeparator();
    add(3819, 7005);
    if (conn->chanlist_busy) {
        menu.addSeparator();
        add(3858, 7010)->setEnabled(!conn->chanlist_stop_sent);
    }
    const QPoint at = point.isNull() ? window->mapToGlobal(window->rect().center()) : point;
    QAction* chosen = menu.exec(at);
    if (chosen && chosen->data().isValid())
        menu_chanlist_command(chosen->data().toInt(), window, conn);
    return 1;
}

void channels_list_window_install()
{
    chanlist_changed.add_once(g_changed_listener, kChanlistChangedWindow, on_changed);
    popup_window_register(kWinChanList, chanlist_window_popup);
}
