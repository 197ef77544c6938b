// The debug copy of a connection's IRC traffic.
#include "irc/link/traffic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/file_append.h"
#include "core/files.h"
#include "core/ini.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "script/exec/script_types.h"

// Fired for a target that starts with "@": the connection, the target without its "@", the
// finished text and the settings it was made from.
Signal<void(Connection*, const std::string&, const std::string&, const DebugSettings&)> debug_window_line;

namespace {

// Evaluates text in place (identifiers and variables) with params as $1-, as
// the connection's status window would; a positive result on success.
int filter_evaluate(std::string& text, const std::string& params, Connection* conn)
{
    // With no status window on the connection, the text is evaluated with no window handle.
    WindowRecord* status = win_find_by_type(kWinStatus, conn);
    std::string* r = ident_eval_text(status ? status->hwnd.get() : nullptr, &text, params.c_str(),
                                     nullptr, 0, -1, -1, nullptr, conn);
    return r ? 1 : 0;
}

} // namespace

int debug_conn_settings(Connection* conn, DebugSettings& out)
{
    // Gives 0 and leaves out as it was when the connection is gone or has no debug target; only
    // the two low bits of the flags are copied.
    if (!conn_is_live(conn) || conn->debug_target.empty())
        return 0;
    out.target = conn->debug_target;
    out.filter = conn->debug_filter;
    out.flags = conn->debug_flags & 3;
    out.colour = conn->debug_colour;
    out.server = conn->server_name;
    return 1;
}

void debug_log_line(const std::string& line, int incoming, Connection* conn)
{
    // A line logged while another is being logged (from the filter or a window handler) is dropped
    // rather than nested; Release clears the flag on every return below.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    struct Release {
        ~Release() { busy = false; }
    } release;

    DebugSettings settings;
    bool live = conn && debug_conn_settings(conn, settings);
    std::string text;
    std::string target;
    if (live && !settings.target.empty()) {
        if (incoming) {
            text = "<- " + line;
        } else {
            // An outgoing line that is only CR LF is not logged.
            if (line == "\r\n")
                return;
            std::string body = line;
            while (!body.empty() && (body.back() == '\r' || body.back() == '\n'))
                body.pop_back();
            text = "-> " + settings.server + " " + body;
        }
        if (!settings.filter.empty()) {
            // With filter "f" the text is passed as $1- to "$f($1-)"; a failed or empty result
            // drops the line, and any other result replaces the text.
            std::string expr = "$" + settings.filter + "($1-)";
            if (filter_evaluate(expr, text, conn) <= 0 || expr.empty())
                return;
            text = expr;
        }
        if (settings.target[0] == '@') {
            debug_window_line.fire(conn, settings.target.substr(1), text, settings);
            return;
        }
        target = settings.target;
    } else {
        // With no live settings or no target, the raw line goes to debug.log in the settings
        // directory.
        text = line;
        target = settings_dir + "debug.log";
    }
    if (text.empty() || text.back() != '\n')
        text += '\n';
    std::string path;
    // A target that does not resolve, or that resolves to a device, gets nothing.
    if (!file_resolve_file_path(target, path) || file_is_device(path))
        return;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return;
    // A full disk takes the whole line or none of it.
    file_append_whole(fd, text.data(), text.size());
    ::close(fd);
}
