// The section "ports" of the main settings: the DCC port range choices and
// the local address that the program's sockets bind to. The listening
// servers below DCC (ident, finger) bind through the same rule as DCC and
// script sockets do.
#pragma once

#include <string>

struct DccPortSettings {
    int dcc = 1;
    int other = 0;
    int random = 0;
    int bind = 0;
    std::string address;
};
extern DccPortSettings dcc_ports;
void dcc_ports_load();
void dcc_ports_save();

// Binds a socket to the bind address (when binding is on and an address is
// set) and `port` (0: the system picks), else to any address. 1 on success.
int dcc_bind_local(int socket, int port);

// A stream socket bound for a listening service on `port` by the rule of
// dcc_bind_local; without a bind address it takes both IPv4 and IPv6 peers
// (IPv4 only on a machine without IPv6). INVALID_SOCKET with the socket
// error set when it cannot be had.
int bind_service_socket(int port);

// A socket for an outgoing link outside the DCC port range (a server link,
// the link to a proxy): bound to the bind address and a port the system
// picks when binding is on and an address is set, else left unbound. 1 when
// the socket may go on to connect.
int dcc_bind_outgoing(int socket);
