// The DCC requests of incoming CTCP lines (SEND, TSEND, RESUME, ACCEPT).
#pragma once

#include <string>

class QWidget;
struct Connection;
struct IrcMessage;

// The CTCP layer's DCC step: reads the request and hands it to the sends
// and gets, or shows why it was refused.
void dcc_on_ctcp_offer(IrcMessage& msg, QWidget* window);

// The path an offered file would be received to, named before the offer's
// ctcp event so that its scripts read it and may move it (/dcc get).
void dcc_name_offered_file(IrcMessage& msg);

// 1 when the trusted-list check is on and the sender ("nick!user@host", or
// the nick alone) is on the trusted list.
int dcc_sender_trusted(const std::string& nick, const std::string& user_host);

// A peer's text (its nick, a file name it offers) in UTF-8 as the peer's
// lines read: by its query window's character set, else by the status
// window's; an old client's Latin-5 reads as its letters, not as broken
// characters.
std::string dcc_peer_text(Connection* conn, const std::string& nick, const std::string& text);

void dcc_offers_install();
