// Sound requests: a line "!ownnick file" in a channel, a private message or
// a DCC chat asks for one of the user's sound files, which is sent over DCC
// without asking the user.
#pragma once

#include <string>

class QWidget;
struct Connection;

// Splits a request "!word name" (the name may be quoted to hold blanks).
// false when the text is not shaped as a request.
bool sound_request_parse(const std::string& text, std::string& word, std::string& name);

// Serves a request: `chat_window` is the DCC chat's window when the line came
// over a chat, else null. 1 when the request was addressed to the own nick
// (served or not), 0 otherwise.
int sound_serve_request(QWidget* chat_window, const std::string& nick, const std::string& text, Connection* conn);

// Sound sends to one nick at once, at most.
inline constexpr int kSoundSendsPerNick = 5;

void sound_requests_install();
