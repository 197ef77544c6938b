/*
 * Builds the popups behind the DCC toolbar buttons and carries out their items. The send and chat
 * buttons get a list of recently used nicks with an item to forget them; the options button gets
 * choices for send and chat requests, the file filter and the server. Item ids start at 7000, and
 * the handlers registered per popup kind turn a chosen id back into a nick to chat with or send
 * to, or into a setting change that is then saved.
 */
#include "dcc/dcc_toolbar_menus.h"

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

#include "app/popup_menus.h"
#include "bars/toolbar.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_dialogs.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_server.h"
#include "display/window_queries.h"
#include "irc/lists/ignore_list.h"
#include "model/connection.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

namespace {

// Handle of the toolbar-menu registration.
int g_toolbar_menu = 0;

// The forget item sits just below the first list id, so it never meets a nick's id.
constexpr int kForgetNicks = 6999;
constexpr int kFirstItem = 7000;

// The toolbar slots with a DCC list: send, chat, DCC options.
constexpr int kSlotSend = 16;
constexpr int kSlotChat = 17;
constexpr int kSlotDccOptions = 18;

// The property of a nick item that keeps the nick as listed (its caption
// has its ampersands doubled).
constexpr const char* kNickProperty = "dccNick";

// An item with a numbered caption, ticked when `ticked`.
void add_choice(QMenu* menu, int text_id, int id, bool ticked)
{
    // Only ticked items are made checkable; the others show no tick.
    QAction* a = menu_popup_add_fixed(menu, text_id, id);
    if (ticked) {
        a->setCheckable(true);
        a->setChecked(true);
    }
}

QMenu* add_submenu(QMenu* menu, int text_id)
{
    return menu->addMenu(QString::fromUtf8(text_load_string(text_id)));
}

void chat_command(int id, QWidget* window, Connection* conn)
{
    menu_dccnick_command(id, window, conn, 0);
}

void send_command(int id, QWidget* window, Connection* conn)
{
    menu_dccnick_command(id, window, conn, 1);
}

void dcc_command(int id, QWidget*, Connection*)
{
    menu_dcc_command(id);
}

}  // namespace

QMenu* menu_build_dccnicks_popup(QWidget* window)
{
    QMenu* menu = menu_popup_begin_fixed(window, "dcc", "dcc toolbar");
    menu->setObjectName(QStringLiteral("dccNicksPopup"));
    const std::vector<std::string> nicks = dcc_recent_nicks();
    // With no nicks a disabled placeholder is shown, and the forget item is disabled too.
    if (nicks.empty())
        menu->addAction(QString::fromUtf8(text_load_string(3841)))->setEnabled(false);
    int id = kFirstItem;
    for (const std::string& nick : nicks) {
        // Each nick takes the next id from 7000; menu_dccnick_command finds it again by that id.
        QAction* a = menu_popup_add_item(menu, nick, id++);
        a->setProperty(kNickProperty, QString::fromStdString(nick));
    }
    menu->addSeparator();
    menu_popup_add_fixed(menu, 3869, kForgetNicks)->setEnabled(!nicks.empty());
    return menu;
}

QMenu* menu_build_dcc_popup(QWidget* window)
{
    QMenu* menu = menu_popup_begin_fixed(window, "dcc", "dcc toolbar");
    menu->setObjectName(QStringLiteral("dccSettingsPopup"));
    const int sends = opt(OPT_DCC_SEND_REQUESTS);
    QMenu* send = add_submenu(menu, 3844);
    // Modes 0 to 2 take ids 7000 to 7002 for sends and 7003 to 7005 for chats; the current mode is
    // ticked.
    for (int mode = 0; mode < 3; ++mode)
        add_choice(send, 3845 + mode, kFirstItem + mode, sends == mode);
    const int chats = opt(OPT_DCC_CHAT_REQUESTS);
    QMenu* chat = add_submenu(menu, 3848);
    for (int mode = 0; mode < 3; ++mode)
        add_choice(chat, 3849 + mode, kFirstItem + 3 + mode, chats == mode);
    QMenu* ignore = add_submenu(menu, 3855);
    const bool ignoring = opt(OPT_DCC_FILTER_MODE) != 0;
    add_choice(ignore, 3856, 7008, ignoring);
    // The off items of the filter and the server are never ticked.
    add_choice(ignore, 3857, 7009, false);
    QMenu* server = add_submenu(menu, 3852);
    add_choice(server, 3853, 7006, dccserver_settings.enabled != 0);
    add_choice(server, 3854, 7007, false);
    return menu;
}

void menu_dccnick_command(int id, QWidget* window, Connection* conn, int send)
{
    // Forgetting deletes the numbered entries of the "dccnicks" ini section.
    if (id == kForgetNicks) {
        ini_delete_numbered_from("dccnicks", "n", 0, main_ini_path);
        return;
    }
    // The nick is read from the item before anything else can run.
    std::string nick;
    // The chosen item is found by id among the open popup's actions; an item without the nick
    // property gives no nick.
    if (QMenu* menu = popup_context.menu.data())
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id && a->property(kNickProperty).isValid())
                nick = a->property(kNickProperty).toString().toStdString();
    // No nick or no live connection only beeps.
    if (nick.empty() || !conn_is_live(conn)) {
        beep_error(0);
        return;
    }
    dcc_remember_nick(nick);
    if (send) {
        DccSendRequest request;
        request.conn = conn;
        request.window = window;
        request.nick = nick;
        request.close_when_done = opt(OPT_DCC_CLOSE_SEND_ON_END) != 0;
        request.passive = opt(OPT_DCC_PASSIVE) != 0;
        dccsend_start(request);
        return;
    }
    DccChatStart start;
    start.window = window;
    start.conn = conn;
    start.nick = nick;
    // A chat from the list starts without a prompt.
    start.no_prompt = true;
    start.passive = opt(OPT_DCC_PASSIVE) != 0;
    dccchat_start(start);
}

void menu_dcc_command(int id)
{
    // Example: id 7004 sets chat-request mode 1.
    if (id >= 7000 && id <= 7002) {
        opt_set(OPT_DCC_SEND_REQUESTS, id - 7000);
    } else if (id >= 7003 && id <= 7005) {
        opt_set(OPT_DCC_CHAT_REQUESTS, id - 7003);
    } else if (id == 7006) {
        // Unlike /dcc server on, the menu restarts nothing while the server is already on.
        if (!dccserver_settings.enabled) {
            dccserver_settings.enabled = 1;
            dccserver_stop(0);
            post_app_message(WM_APP_DCCSERVER_START, 0, 0);
            dccserver_save_settings();
        }
    } else if (id == 7007) {
        if (dccserver_settings.enabled) {
            dccserver_settings.enabled = 0;
            dccserver_stop(0);
            dccserver_save_settings();
        }
    } else if (id == 7008) {
        // Back on with the mode it had before it was turned off.
        if (opt(OPT_DCC_FILTER_MODE) == 0) {
            // A saved mode of 1 or 2 comes back; any other value gives 1.
            const int before = opt(OPT_DCC_FILTER_REENABLE);
            dcc_ignore_set_mode(before == 1 || before == 2 ? before : 1);
        }
    } else if (id == 7009) {
        // Off: the mode is kept for turning it on again, and the countdown
        // that turns it on by itself starts anew.
        if (const int mode = opt(OPT_DCC_FILTER_MODE))
            opt_set(OPT_DCC_FILTER_REENABLE, mode);
        dcc_ignore_set_mode(0);
        dcc_ignore_restart_countdown();
    } else {
        // An unknown id saves nothing.
        return;
    }
    ini_save_options();
}

void dcc_toolbar_menus_install()
{
    toolbar_builtin_menu.add_once(g_toolbar_menu, kToolbarMenuDcc, [](int slot, QMenu** menu) {
        // Other slots get no menu from here.
        if (slot != kSlotSend && slot != kSlotChat && slot != kSlotDccOptions)
            return false;
        QWidget* window = win_active_if_shown();
        *menu = slot == kSlotDccOptions ? menu_build_dcc_popup(window) : menu_build_dccnicks_popup(window);
        return true;
    });
    // Chat and send items differ only in the send flag passed on.
    popup_kind_register(kPopupDccChatNicks, chat_command);
    popup_kind_register(kPopupDccSendNicks, send_command);
    popup_kind_register(kPopupDcc, dcc_command);
}
