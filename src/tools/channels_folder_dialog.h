// The channels folder's dialogs: the folder dialog (a tree of the entries
// under their folders, joining, asking for nick lists, adding, editing,
// renaming and deleting), the entry dialog and the folder rename dialog.
// Opened from the Tools menu and the toolbar (142), at logon when the
// option is on, and the entry dialog from "add the active channel" (141).
#pragma once

#include <string>
#include <vector>

class QDialog;
class QWidget;
struct Connection;

// Opens the folder dialog for the connection (modeless). 1, or 0 when it is
// open already or there is no live connection (the error sound).
int chanfolder_open_dialog(int placement, Connection* conn);

// Mode 2: the entry dialog for "channel [description]" (with the
// connection's network when it is logged on); on OK the entry goes into the
// open folder dialog, or is written at once when none is open. 1 when an
// entry was added.
int chanfolder_add_from_text(const std::string& text, Connection* conn);

// The entry dialog (template 561) on an entry text; the folder names offered
// in its folder box. 1 on OK with `entry` replaced by the built entry, 0 on
// cancel. The connection's channel types decide whether the typed name is a
// channel already.
int chanfolder_entry_dialog(QWidget* owner, std::string& entry, const std::string& caption,
                            const std::vector<std::string>& folders, Connection* conn);

void channels_folder_install();
void channels_folder_uninstall();
