#include "irc/link/bind_address.h"

#include <cstdlib>

#include "core/ini.h"
#include "core/text_buffer.h"
#include "platform/sockets.h"

DccPortSettings dcc_ports;

namespace {

bool is_on(const std::string& v)
{
    return text_equal_nocase(v, "on");
}

std::string read(const char* key, const char* def)
{
    std::string v;
    ini_read("ports", key, def, v, 256, main_ini_path);
    return v;
}

} // namespace

void dcc_ports_load()
{
    dcc_ports.dcc = std::atoi(read("dcc", "1").c_str());
    dcc_ports.other = std::atoi(read("other", "0").c_str());
    dcc_ports.random = is_on(read("random", "off"));
    dcc_ports.bind = is_on(read("bind", "off")) ? 1 : 0;
    dcc_ports.address = read("address", "");
}

void dcc_ports_save()
{
    ini_write("ports", "dcc", std::to_string(dcc_ports.dcc).c_str(), main_ini_path);
    ini_write("ports", "other", std::to_string(dcc_ports.other).c_str(), main_ini_path);
    ini_write("ports", "random", dcc_ports.random ? "on" : "off", main_ini_path);
    ini_write("ports", "bind", dcc_ports.bind ? "on" : "off", main_ini_path);
    ini_write("ports", "address", dcc_ports.address.c_str(), main_ini_path);
}

int dcc_bind_local(int s, int port)
{
    if (dcc_ports.bind && !dcc_ports.address.empty()) {
        SockAddr a;
        if (sockaddr_from_text(dcc_ports.address, port, a) && sock_bind(s, a) == 0)
            return 1;
        if (dcc_ports.bind == 2)
            return 0;
    }
    SockAddr any = sockaddr_from_ipv4(0, port);
    return sock_bind(s, any) == 0 ? 1 : 0;
}

int dcc_bind_outgoing(int s)
{
    if (!dcc_ports.bind || dcc_ports.address.empty())
        return 1;
    return dcc_bind_local(s, 0);
}
