/*
 * Answers sound requests from channels, private messages and DCC chats by sending the asked-for
 * file over DCC. sound_request_parse splits "!word name". sound_serve_request then checks the word
 * against the connection's own nick and looks the name up in the sound folders only (mode 2). It
 * echoes requests that did not come over a chat to the status window, and starts an automatic,
 * speed-limited send unless a limit refuses it. sound_requests_install hooks both sources, and
 * serves chat lines only when they carry a window.
 */
#include "media/sound_requests.h"

#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_engine.h"
#include "irc/dispatch/dispatcher.h"
#include "irc/dispatch/messages.h"
#include "media/sound_player.h"
#include "model/colors.h"
#include "model/connection.h"
#include "core/files.h"

#include <QWidget>

namespace {

// Handles passed to add_once for the server request listener and the chat line listener.
int g_request_listener = 0;
int g_chat_line_listener = 0;

// Whether a send of a sound file to the nick is offered or running.
bool active_send(const DccTransfer* t)
{
    // Only offered or running sends count; finished or failed ones do not hold a slot.
    return t->kind == kDccSend && (t->state == kDccWaiting || t->state == kDccSending);
}

}  // namespace

bool sound_request_parse(const std::string& text, std::string& word, std::string& name)
{
    word.clear();
    name.clear();
    // The text needs "!" plus at least one more character.
    if (text.size() < 2 || text[0] != '!')
        return false;
    // The first blank ends the word, so a text with no blank has no name and is not a request.
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return false;
    word = text.substr(1, blank - 1);
    const std::string rest = text.substr(blank + 1);
    // "! x" has an empty word, and "!bob  x" has a rest that starts with a blank; both are
    // rejected.
    if (word.empty() || rest.empty() || rest[0] == ' ')
        return false;
    // A quoted name runs to the next quote, or to the end when there is none: "!bob \"my
    // song.wav\" more" gives my song.wav. An unquoted name keeps the whole rest, blanks included.
    if (rest[0] == '"') {
        const std::size_t close = rest.find('"', 1);
        name = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        name = rest;
    }
    // Cut to kLongText characters; an empty pair of quotes leaves an empty name and gives false.
    name = name.substr(0, kLongText);
    return !name.empty();
}

int sound_serve_request(QWidget* chat_window, const std::string& nick, const std::string& text, Connection* conn)
{
    if (!conn_is_live(conn))
        return 0;
    std::string word, name;
    if (!sound_request_parse(text, word, name))
        return 0;
    // 0 tells the caller the line was not addressed to this user; every later return gives 1.
    if (!text_equal_nocase(word, conn_own_nick(conn)))
        return 0;

    std::string path, base, ext;
    const int found = sound_resolve_file(name, path, 2, &base, &ext, conn);
    // The echo happens before any check, so it also shows names that were not found, with whatever
    // base and ext the lookup left.
    if (!chat_window)
        irc_status_echo(conn, static_cast<int>(kColorCtcpText), "[" + nick + " GET] " + base + ext);
    // Not found, gone, or over the overall DCC send limit: the request still counts as handled (1)
    // but nothing is sent.
    if (!found || !file_exists(path, 1) || dccsend_limit_reached())
        return 1;
    bool refused = false;
    int sound_sends = 0;
    // A request is refused when this nick already has a send of the same path running, or when it
    // already has kSoundSendsPerNick sound sends running. With four, the count stops at 4 and the
    // new send makes five; with five, the count reaches 5 and the request is refused.
    dcc_each_transfer([&](DccTransfer* t) {
        if (refused || !active_send(t) || !text_equal_nocase(t->nick, nick))
            return;
        if (t->path == path)
            refused = true;
        else if (sound_file_kind(t->file) != kSoundNone && ++sound_sends >= kSoundSendsPerNick)
            refused = true;
    });
    if (refused)
        return 1;
    DccSendRequest r;
    r.conn = conn;
    // A chat request sends from the chat's window; a server request sends from the connection's
    // status window.
    r.window = chat_window ? chat_window : conn->status_window.data();
    r.nick = nick;
    r.path = path;
    r.automatic = true;
    r.speed_limited = true;
    r.passive = opt(OPT_DCC_PASSIVE) != 0;
    dccsend_start(r);
    return 1;
}

void sound_requests_install()
{
    irc_sound_request.add_once(g_request_listener, kSoundRequestServe,
                               [](const std::string& nick, const std::string& text, Connection* conn) {
                                   // The signal wants a bool, so the 1/0 answer is turned into
                                   // true for requests addressed to the own nick.
                                   return sound_serve_request(nullptr, nick, text, conn) != 0;
                               });
    dcc_chat_line.add_once(g_chat_line_listener, kChatLineSoundRequest,
                           [](QWidget* window, const std::string& nick, const std::string& line, Connection* conn) {
                               // Chat lines without a window are not served.
                               if (window)
                                   sound_serve_request(window, nick, line, conn);
                           });
}
