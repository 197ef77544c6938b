// Which channel windows hold a nick: kept by the member lists as members
// come and go (nick_list.cpp).
#pragma once

#include <string>
#include <vector>

struct WindowRecord;
struct Connection;
struct StringNode;

// The open channel windows of the connection whose members include the
// nick (case ignored), in no set order; the cost follows the number of
// channels holding the nick, not the number of windows.
std::vector<WindowRecord*> nicklist_channels_with(const std::string& nick, Connection* conn);

// Whether an open channel window of the connection other than `skip` holds
// the nick: stops at the first one found.
bool nicklist_any_channel_with(const std::string& nick, Connection* conn, const WindowRecord* skip);

// Every member named so (case ignored) in any channel window's list, of
// every connection, open or not.
std::vector<StringNode*> nicklist_members_named(const std::string& nick);
