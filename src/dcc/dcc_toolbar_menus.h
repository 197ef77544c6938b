// The lists of the toolbar's DCC buttons, shown on a right click: the
// recent DCC nicks on the send and chat buttons (choosing one starts a send
// or a chat with it) and the DCC settings on the DCC options button (how
// sends and chats are accepted, the file-type ignore and the DCC server,
// each ticked as it stands).
#pragma once

class QMenu;
class QWidget;
struct Connection;

// The recent DCC nicks, newest first (at most 20, ids 7000 upward), a
// separator and "Geçmişi sil" (6999); with no nick "HiçBiri" stands greyed
// at the top and "Geçmişi sil" is greyed. The menu becomes the open popup.
QMenu* menu_build_dccnicks_popup(QWidget* window);
// The four settings submenus (ids 7000-7009). The menu becomes the open popup.
QMenu* menu_build_dcc_popup(QWidget* window);

// A recent nick chosen (kinds 18 chat, 23 send): 6999 forgets every nick;
// another id moves its nick to the front of the list and starts a chat
// with it, or opens the send dialog for it.
void menu_dccnick_command(int id, QWidget* window, Connection* conn, int send);
// A DCC setting chosen: 7000-7002 the send-accept mode, 7003-7005 the
// chat-accept mode, 7006/7007 the DCC server on/off, 7008/7009 the
// file-type ignore on/off. The options are saved.
void menu_dcc_command(int id);

// Where the send, chat and DCC options buttons' menus answer the toolbar:
// after the notify buttons.
enum DccToolbarMenusOrder {
    kToolbarMenuDcc = 30,
};
void dcc_toolbar_menus_install();
