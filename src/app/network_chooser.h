// The networks chooser (template 647): the network names of the server
// list, several to choose at once. The perform dialog and the channels
// folder's entry dialog add networks to their own lists through it.
#pragma once

#include <string>
#include <vector>

class QWidget;

// Runs the chooser over the owner. It offers the groups of `entries` (the
// server list as the options dialog's Servers page holds it while it is
// being edited), or, when that is null, of the server list file. The chosen
// names not in `have` (case ignored) go to `added`, in list order. 1 on OK
// (or a double click) with at least one added, else 0.
int networks_dialog_run(QWidget* owner, const std::vector<std::string>& have, std::vector<std::string>* added,
                        const std::vector<std::string>* entries = nullptr);

void network_chooser_install();
