// The Servers page of the options dialog.
#pragma once

struct ServerListEdit;

#include <string>
#include <vector>

void pages_servers_install();
void pages_servers_uninstall();
// The entries as the Servers page of the open options dialog holds them,
// edits not yet saved included; null while the page is not being edited.
const std::vector<std::string>* servers_page_entries();
