// The script file commands: /alias, /load and /reload, /unload, /save,
// /remote, /enable and /disable, /groups, /saveini, /flushini and /flush.
// Alias files are handled here through the alias store; the remote scripts,
// the users and variables files and the popup files are reached through the
// seams below, which their stores fill in.
#pragma once

#include "script/events/remote_files.h"
#include <string>

struct CommandCall;
struct ScriptFile;
struct EventContext;

int cmd_alias(CommandCall& call);
int cmd_load(CommandCall& call);     // /load and /reload (the word tells them apart)
int cmd_unload(CommandCall& call);
int cmd_save(CommandCall& call);
int cmd_remote(CommandCall& call);
int cmd_enable(CommandCall& call);   // /enable and /disable
int cmd_groups(CommandCall& call);
int cmd_saveini(CommandCall& call);
int cmd_flushini(CommandCall& call);
int cmd_flush(CommandCall& call);

// Remote-store kinds: kRemoteUsers, kRemoteVariables, kRemoteScript.

// Loads a remote file of the kind as /load does: for scripts, position
// N >= 1 puts it at place N among the scripts (0: an old copy keeps its
// place, a new one goes last), reload 1 clears its LOAD and START flags,
// and the running event (may be null) forgets the old copy. The list is
// saved and the indexes built again. 1 loaded, 2 the same script is being
// unloaded, 0 failed.
int remote_load(const std::string& path, int kind, int position, int reload, EventContext* running);
// Unloads the script of that path or bare file name as /unload does: writes
// it when changed, fires UNLOAD unless no_event, unloads it and saves the
// list. 1 done, 2 already being unloaded, 0 no such script.
int remote_unload(const std::string& name, int no_event, EventContext* running);

// Registers the commands with the interpreter and installs the alias store
// (alias_files_install).
void script_file_commands_register();
