// Whether the server a test started is the one that listens on its port.
//
// A test picks a free port, lets it go and starts a server on it; meanwhile
// another test program running beside it may bind the same port. The server
// then fails to bind and ends, but a link to the port is still taken (by the
// other program's listener) until it does, and the test would talk to a
// stranger. The kernel's table of TCP sockets names the listener's socket,
// and the server's open files show whether it holds it.
#pragma once

#include <sys/types.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace listener_owner {

// The socket numbers listening on the port on IPv4 (any or loopback address).
inline std::set<unsigned long> listening_sockets(int port)
{
    std::set<unsigned long> out;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode))
            continue;
        const std::size_t colon = local.find(':');
        if (colon == std::string::npos || state != "0A")  // 0A: listening
            continue;
        if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port)
            out.insert(inode);
    }
    return out;
}

// 1: the process holds one of the sockets; 0: it does not; -1: its open
// files cannot be read.
inline int holds_socket(pid_t pid, const std::set<unsigned long>& sockets)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return -1;
    int found = 0;
    while (dirent* e = ::readdir(d)) {
        char target[64] = {0};
        const std::string path = dir + "/" + e->d_name;
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        unsigned long inode = 0;
        if (n > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1 && sockets.count(inode)) {
            found = 1;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The processes whose parent is `pid` (a server that forks its workers).
inline std::set<pid_t> children_of(pid_t pid)
{
    std::set<pid_t> out;
    DIR* d = ::opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = ::readdir(d)) {
        const pid_t child = static_cast<pid_t>(std::atoi(e->d_name));
        if (child <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string text;
        std::getline(stat, text);
        // pid (name) state ppid ...: the name may hold blanks and brackets.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            out.insert(child);
    }
    ::closedir(d);
    return out;
}

// True when the port's listener belongs to `pid` or one of its children;
// also true when the process's files cannot be read (nothing to tell then,
// and a link to the port was taken already).
inline bool port_is_held_by(pid_t pid, int port)
{
    const std::set<unsigned long> sockets = listening_sockets(port);
    if (sockets.empty())
        return false;
    const int own = holds_socket(pid, sockets);
    if (own != 0)
        return true;
    for (pid_t child : children_of(pid))
        if (holds_socket(child, sockets) == 1)
            return true;
    return false;
}

}  // namespace listener_owner
