#include "script/events/remote_loading.h"

#include "model/connection.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "script/events/remote_files.h"
#include "script/stores/alias_files.h"

namespace {

// The running firing when `running` is one (a /load or /unload inside a
// handler), else null.
EventFireContext* running_firing(EventContext* running)
{
    if (!running)
        return nullptr;
    EventFireContext* ctx = event_current_context();
    return ctx && static_cast<EventContext*>(ctx) == running ? ctx : nullptr;
}

} // namespace

// Loads a remote file of the kind. For scripts, position N >= 1 puts it at
// place N among the scripts (0: an old copy keeps its place, a new one goes
// last), reload 1 clears its LOAD and START flags, and the running event
// (may be null) forgets the old copy. The store saves its list and the
// indexes are built again. 1 loaded, 2 the same script is being unloaded
// (end quietly), 0 failed.
int remote_load(const std::string& path, int kind, int position, int reload,
                            EventContext* running)
{
    if (kind == kRemoteScript) {
        ScriptFile* same = remote_file_find(path, kRemoteScript);
        if (same && same->unload_state)
            return 2;
    }
    // A place among the scripts: the users and variables files stand first.
    int place = 0;
    if (kind == kRemoteScript && position >= 1)
        place = position > 9000 ? 9999 : position + 2;
    ScriptFile* replaced = nullptr;
    ScriptFile* f = remote_file_load(path, kind, place, &replaced);
    if (!f)
        return 0;
    if (kind == kRemoteScript) {
        if (reload) {
            f->load_state = 0;
            f->start_state = 0;
        }
        if (EventFireContext* ctx = running_firing(running)) {
            if (replaced)
                event_ctx_forget_script(ctx, replaced);
            event_ctx_add_script(ctx, f);
        }
    }
    remote_files_save_list(0);
    alias_index_rebuild();
    return 1;
}

// Unloads the script of that path or bare file name: writes it when
// changed, fires UNLOAD unless no_event, unloads it and saves the list.
// 1 done, 2 already being unloaded, 0 no such script.
int remote_unload(const std::string& name, int no_event, EventContext* running)
{
    ScriptFile* f = remote_file_find(name, kRemoteScript);
    if (!f)
        return 0;
    if (f->unload_state)
        return 2;
    const int id = f->id;
    f->unload_state = 1;
    if (f->modified)
        remote_file_write(f);
    if (!no_event && remote_events_enabled()) {
        Connection* conn = conn_current();
        if (conn && conn_is_live(conn))
            event_fire(conn, nullptr, nullptr, "UNLOAD", kEvUnload, 0, nullptr, nullptr);
    }
    // A handler may have replaced or unloaded it meanwhile.
    if (remote_file_is_loaded(f) && f->id == id) {
        if (EventFireContext* ctx = running_firing(running))
            event_ctx_forget_script(ctx, f);
        remote_file_unload(f, 0);
        remote_files_save_list(0);
    }
    alias_index_rebuild();
    return 1;
}
