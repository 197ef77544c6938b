// /scid and /scon: the switches, the connection chosen by id or position,
// the line run there or the running line moved there, and the way home.
#include "commands/connection_switch_commands.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/connection.h"
#include "model/connection_windows.h"
#include "model/window_record.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"

namespace {

// A message of /scid in the line's window.
void info(QWidget* window, const std::string& text)
{
    // Shown in the info colour with no check of the call's show setting; each caller tests the -s
    // switch itself.
    echo_line(window, text, kColorInfoText);
}

// Runs a command line on a connection with that window, one nesting level
// deeper and in the scope of the run that asked: the binary variables it
// makes end with that run. The interpreter's result.
int run_line(Connection* conn, QWidget* window, const std::string& line, int depth, int scope)
{
    // An empty line runs nothing and returns 0, which an -a walk reads as failure and stops on.
    if (line.empty())
        return 0;
    // The whole line goes as the single node of the block.
    StringNode node;
    node.text = line;
    ExecArgs a;
    a.window = window;
    a.lines = &node;
    a.mode = 1;
    a.depth = depth;
    a.show = 1;
    a.owns_locals = 1;
    a.conn = conn;
    a.scope = scope;
    return script_exec_block(a);
}

// Switches of the first token: r returns home or runs there, s echoes where the line is, a runs on
// every connection, t<number> limits by state as passes_filter reads it, with 0 for no limit.
struct ScidSwitches {
    bool reset = false;
    bool show = false;
    bool all = false;
    int filter = 0;
};

// Letters after the leading '-' are read case-insensitively, and unknown ones are skipped. For t,
// the digits that follow, with an optional sign, are its value: "-st3" sets show, reads "3" as
// filter 3 and resumes after it; a negative value becomes 0.
ScidSwitches parse_switches(const std::string& token)
{
    ScidSwitches s;
    for (std::size_t i = 1; i < token.size(); ++i) {
        char ch = text_lower_char(token[i]);
        if (ch == 'r')
            s.reset = true;
        else if (ch == 's')
            s.show = true;
        else if (ch == 'a')
            s.all = true;
        else if (ch == 't') {
            std::size_t j = i + 1;
            if (j < token.size() && (token[j] == '-' || token[j] == '+'))
                ++j;
            while (j < token.size() && std::isdigit(static_cast<unsigned char>(token[j])))
                ++j;
            s.filter = text_to_int_clamped(token.substr(i + 1, j - i - 1));
            if (s.filter < 0)
                s.filter = 0;
            // j - 1 because the loop's ++i then lands on the first character after the number.
            i = j - 1;
        }
    }
    return s;
}

// The filter's bits are alternatives, and a connection passes when any set bit matches: filter 6
// passes one that is not connected or is connecting.
bool passes_filter(Connection* c, int filter)
{
    if (filter == 0)
        return true;
    bool connected = conn_is_connected(c) != 0;
    bool connecting = conn_is_connecting(c) != 0;
    if ((filter & 1) && connected)
        return true;
    if ((filter & 2) && !connected)
        return true;
    if ((filter & 4) && connecting)
        return true;
    if ((filter & 8) && !connected && !connecting)
        return true;
    return false;
}

// Tokens from `from` on with one blank between each, cut to kLongText characters.
std::string join_from(const std::vector<std::string>& tokens, std::size_t from)
{
    std::string line;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (i > from)
            line += ' ';
        line += tokens[i];
    }
    return line.substr(0, kLongText);
}

// conn_text(number) gives a printf form taking one int; the result is cut to the buffer's size.
std::string format_number(int number, int value)
{
    std::string form = conn_text(number);
    char buf[kShortTextSize];
    std::snprintf(buf, sizeof buf, form.c_str(), value);
    return buf;
}

// The line's own connection when live, else the current one; 0 when there is neither.
int line_id(const ScidContext& ctx)
{
    Connection* c = conn_is_live(ctx.conn) ? ctx.conn : conn_current();
    return c ? c->id : 0;
}

// Back to the saved home connection; 1 when there was one.
bool return_home(ScidContext& ctx, bool show)
{
    // The home connection may have closed since it was saved; then nothing moves.
    if (!conn_is_live(ctx.home_conn))
        return false;
    Connection* home = ctx.home_conn;
    if (show)
        info(ctx.window, format_number(4151, home->id));
    QWidget* w = ctx.home_window;
    ctx.conn = home;
    // The saved window when it is still a window record, else the home connection's status window.
    ctx.window = win_record_of(w) ? w : conn_status_window(home);
    // Clearing the slots lets the next switch save a fresh home.
    ctx.home_conn = nullptr;
    ctx.home_window = nullptr;
    return true;
}

} // namespace

int cmd_scid(ScidContext& ctx, const std::vector<std::string>& tokens, int is_scon)
{
    const std::string name = is_scon ? "scon" : "scid";
    std::size_t idx = 0;
    ScidSwitches sw;
    // Only a first token of two or more characters that starts with '-' and is not an integer
    // counts as switches, so "-1" stays a connection number.
    if (!tokens.empty() && tokens[0].size() > 1 && tokens[0][0] == '-' && !text_is_integer(tokens[0])) {
        sw = parse_switches(tokens[0]);
        idx = 1;
    }

    if (sw.all) {
        // -a needs a command line; without one it is an error with a 0 result.
        if (idx >= tokens.size()) {
            script_error(nullptr, name, {}, 0);
            return 0;
        }
        const std::string line = join_from(tokens, idx);
        // The walk serves the connections there are now: a command that
        // opens connections would otherwise give the walk a new successor
        // each time and never let it end.
        std::vector<std::pair<const Connection*, int>> walked;
        // Pointer and id are kept together, so a connection made later at a freed address does not
        // count as walked.
        for (Connection* c = conn_list; c; c = c->next)
            walked.emplace_back(c, c->id);
        auto of_walk = [&walked](const Connection* c) {
            return std::find(walked.begin(), walked.end(), std::make_pair(c, c->id)) != walked.end();
        };
        int result = 1;
        Connection* c = conn_list;
        while (c) {
            // The one after it, taken before the command runs: the walk
            // goes on with it while it is still there, whatever else went.
            Connection* next = c->next;
            while (next && !of_walk(next))
                next = next->next;
            const int next_id = next ? next->id : 0;
            if (passes_filter(c, sw.filter)) {
                result = run_line(c, conn_status_window(c), line, ctx.depth + 1, ctx.scope);
                // The first command that fails ends the walk, and its 0 is returned.
                if (!result)
                    break;
            }
            // The walk ends at the end of the list, when the saved successor has closed, or when
            // its place now holds another id.
            if (!next || !conn_is_live(next) || next->id != next_id)
                break;
            c = next;
        }
        return result;
    }

    if (sw.reset) {
        if (idx >= tokens.size()) {
            // -r alone goes home; with no home, -s still reports the connection the line is on.
            if (!return_home(ctx, sw.show) && sw.show)
                info(ctx.window, format_number(4152, line_id(ctx)));
            return 1;
        }
        // -r with a line runs it on the home connection, else the line's, else the current one,
        // without moving the context.
        Connection* target = conn_is_live(ctx.home_conn) ? ctx.home_conn
                             : conn_is_live(ctx.conn)    ? ctx.conn
                                                         : conn_current();
        if (!target || !passes_filter(target, sw.filter))
            return 1;
        return run_line(target, conn_status_window(target), join_from(tokens, idx), ctx.depth + 1, ctx.scope);
    }

    if (idx >= tokens.size()) {
        if (sw.show)
            info(ctx.window, format_number(4152, line_id(ctx)));
        return 1;
    }
    int n = text_to_int_clamped(tokens[idx]);
    ++idx;
    Connection* chosen = nullptr;
    // Zero or a negative number picks the first connection in the list.
    if (n <= 0)
        chosen = conn_list;
    else
        chosen = is_scon ? conn_by_position(n) : conn_by_id(n);
    if (!chosen) {
        if (sw.show)
            info(ctx.window, format_number(is_scon ? 4154 : 4153, n));
        // An unknown connection is a failure (0); the message appears only with -s.
        return 0;
    }
    if (!passes_filter(chosen, sw.filter))
        return 1;
    // A command after the number runs on that connection while the context stays where it was.
    if (idx < tokens.size())
        return run_line(chosen, conn_status_window(chosen), join_from(tokens, idx), ctx.depth + 1, ctx.scope);

    // Switching to the home connection goes home and restores the saved window.
    if (chosen == ctx.home_conn && return_home(ctx, sw.show))
        return 1;
    if (chosen == ctx.conn) {
        if (sw.show)
            info(ctx.window, format_number(4152, chosen->id));
        return 1;
    }
    // Home is saved only when none is live, so after several switches -r returns to where the
    // first one started.
    if (!conn_is_live(ctx.home_conn)) {
        ctx.home_conn = conn_is_live(ctx.conn) ? ctx.conn : conn_current();
        ctx.home_window = ctx.window;
    }
    if (sw.show)
        info(ctx.window, format_number(4155, chosen->id));
    ctx.conn = chosen;
    // Later lines of the run go to the chosen connection's status window.
    ctx.window = conn_status_window(chosen);
    return 1;
}

int cmd_scid(CommandCall& call)
{
    const int is_scon = call.variant;
    ExecArgs* run = call.run;
    ScidContext ctx;
    // Inside a running block the context comes from the run, so a switch made by an earlier line
    // holds; otherwise it comes from the call, with no home.
    ctx.conn = run ? run->conn : call.conn;
    ctx.window = run ? run->window : call.window;
    ctx.home_conn = run ? run->home_conn : nullptr;
    ctx.home_window = run ? run->home_window : nullptr;
    ctx.depth = run ? run->depth : call.depth - 1;
    ctx.scope = call.scope;
    // The first token is the command word; the rest are the parameters.
    std::vector<std::string> params(call.tokens.begin() + (call.tokens.empty() ? 0 : 1), call.tokens.end());
    int result = cmd_scid(ctx, params, is_scon);
    // The moved context is written back only into a run, where later lines of the block see it.
    if (run) {
        run->conn = ctx.conn;
        run->window = ctx.window;
        run->home_conn = ctx.home_conn;
        run->home_window = ctx.home_window;
    }
    return result;
}

void connection_switch_register()
{
    // One handler serves both commands; the variant 0 or 1 becomes is_scon.
    script_register_command("scid", cmd_scid, 0);
    script_register_command("scon", cmd_scid, 1);
}
