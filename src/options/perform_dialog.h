// The perform dialog of the options dialog's Connection options page: the
// commands run after logon, kept per network, and the switch that turns
// them on. It works on a staging copy of the perform list that the options
// dialog takes when it opens; the options dialog's OK puts the copy in
// place and saves it, its Cancel drops it.
#pragma once

#include <string>
#include <vector>

class QWidget;

// The staging copy of the perform entries while the options dialog is
// open (null otherwise).
std::vector<std::string>* perform_staging();
void perform_staging_begin();
// The copy becomes the perform list and is saved when it differs.
void perform_staging_commit();
void perform_staging_drop();

// The networks the dialog's choice shows for the entries, each once in the
// order met (the key before the first comma, blanks trimmed and collapsed),
// between the fixed entry for every network (first) and the one for other
// networks (last), both in their shown texts.
std::vector<std::string> perform_networks_shown(const std::vector<std::string>& entries);
// Puts the commands typed for a network (shown text) into the entries: the
// network's entries go, each line that is not blank after trimming becomes
// one entry; a network other than the fixed ones left without lines keeps a
// bare entry so that it stays listed.
void perform_store_network(std::vector<std::string>& entries, const std::string& shown, const std::string& text);
// The network's commands, one per line.
std::string perform_network_text(const std::vector<std::string>& entries, const std::string& shown);

// Runs the perform dialog over the owner on the staging copy; 1 on OK.
int perform_dialog_run(QWidget* owner);

void perform_dialog_install();
void perform_dialog_uninstall();
