// Loading and unloading a remote file as /load, /reload and /unload do (the
// script editor uses them too): the list is saved and the indexes are built
// again afterwards.
#pragma once

#include <string>

#include "script/events/remote_files.h"

struct EventContext;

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
