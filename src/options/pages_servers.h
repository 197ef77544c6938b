// The Servers page of the options dialog.
#pragma once

struct ServerListEdit;

void pages_servers_install();
void pages_servers_uninstall();
