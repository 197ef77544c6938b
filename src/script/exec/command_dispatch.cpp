// The calls a run makes: aliases with their parameters, built-in commands
// with their words, and the variable commands it rewrites.
#include "script/exec/run_state.h"

#include <string>
#include <vector>

#include "script/exec/executor.h"
#include "core/text_buffer.h"
#include "script/events/remote_files.h"
#include "script/exec/alias_lookup.h"
#include "script/stores/alias_files.h"
#include "script/exec/script_errors.h"

namespace script_exec {

int child_depth(const Run& r)
{
    int d = r.a.depth + 1;
    if (r.error_mode && d > 256)
        d = 156;
    return d;
}

// Appends the words of the text at the separator (runs count once), as
// tok_split cuts them, straight into the parameter array.
static void split_params_into(std::string_view text, char separator, std::vector<std::string>& out)
{
    out.reserve(out.size() + static_cast<std::size_t>(tok_count(text, separator)));
    tok_split_into(text, separator, out);
}

// Builds the parameter array once per run.
void build_params(Run& r)
{
    if (r.params_built)
        return;
    r.params_built = true;
    r.params.clear();
    r.params.emplace_back();
    if (r.a.param_list) {
        for (StringNode* n = r.a.param_list; n; n = n->next)
            r.params.push_back(n->text);
    } else if (r.a.params) {
        split_params_into(r.a.params, r.tokenize_sep, r.params);
    }
}

// Cuts a command into out, reusing its strings: runs of blanks count once,
// or, with keep_runs, every blank after the first word cuts.
static void cut_tokens(std::string_view text, bool keep_runs, std::vector<std::string>& out)
{
    std::size_t used = 0;
    auto put = [&out, &used](std::string_view piece) {
        if (used < out.size())
            out[used].assign(piece);
        else
            out.emplace_back(piece);
        ++used;
    };
    if (!keep_runs) {
        std::size_t i = 0;
        const std::size_t n = text.size();
        while (i < n) {
            while (i < n && text[i] == ' ')
                ++i;
            if (i >= n)
                break;
            std::size_t j = i;
            while (j < n && text[j] != ' ')
                ++j;
            put(text.substr(i, j - i));
            i = j;
        }
        out.resize(used);
        return;
    }
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::size_t j = text.find(' ', i);
    put(text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j != std::string_view::npos) {
        std::size_t start = j + 1;
        for (;;) {
            std::size_t k = text.find(' ', start);
            put(text.substr(start, k == std::string_view::npos ? std::string_view::npos : k - start));
            if (k == std::string_view::npos)
                break;
            start = k + 1;
        }
    }
    out.resize(used);
}

static int run_alias(Run& r, StringNode* def, std::string_view command)
{
    ScriptFile* script = reinterpret_cast<ScriptFile*>(def->extra[kLineScript]);
    if (!script)
        script = r.a.script;
    else if (!remote_script_file_is_live(script))
        return 0;
    // The first line of the body when it stands on the definition line; it
    // lives for the call.
    StringNode temp_line;
    StringNode* lines = alias_body_lines(def, temp_line);
    if (!lines)
        return 1;
    // Parameters: the text after the command word.
    std::size_t i = script_line_skip_prefix(command, nullptr, nullptr);
    while (i < command.size() && command[i] != ' ')
        ++i;
    while (i < command.size() && command[i] == ' ')
        ++i;
    std::string params(command.substr(i));

    ExecArgs b = r.a;
    b.lines = lines;
    b.params = params.empty() ? nullptr : params.c_str();
    b.param_list = nullptr;
    b.mode = r.a.mode == 0 ? 1 : r.a.mode;
    b.depth = child_depth(r);
    b.running_alias = def;
    b.definition = def;
    b.show = r.show;
    b.ident_call = 0;
    b.eval_extra = nullptr;
    b.locals = nullptr;
    b.owns_locals = 1;
    b.script = script;
    int result = script_exec_block(b);
    temp_line.next = nullptr;
    return result;
}

// The fields of a command call that come from the run.
static void fill_call(Run& r, CommandCall& call, std::string_view cmd)
{
    call.line = cmd;
    call.window = r.a.window;
    call.conn = r.a.conn;
    call.eval_buf = r.a.eval_buf;
    call.work_buf = r.a.work_buf;
    call.line_buf = r.a.line_buf;
    call.origin = r.origin;
    call.show = r.show;
    call.script = r.a.script;
    call.halt = r.a.halt;
    call.locals = r.a.locals;
    call.scope = r.a.scope;
    call.run = &r.a;
    call.depth = r.a.depth + 1;
}

// The command's tokens go back to the run for the next command.
struct GiveBack {
    Run& r;
    CommandCall& call;
    ~GiveBack() { r.cmd_tokens = std::move(call.tokens); }
};

// The built-in table's entry of a direct plan's word (null: none), looked
// up again after every registration.
const void* plan_entry(const PiecePlan& plan)
{
    if (plan.entry_seen != command_table_generation) {
        plan.entry = builtin_entry_of(plan.const_tokens[0]);
        plan.entry_seen = command_table_generation;
    }
    return plan.entry;
}

// The built-in path of one evaluated command. With a direct plan, whose
// words are in the run's tokens already, the table entry the plan keeps is
// called.
static int run_builtin(Run& r, const std::string& line, bool tokens_ready, const PiecePlan* direct)
{
    if (direct && tokens_ready) {
        if (plan_entry(*direct) && !r.cmd_tokens.empty()) {
            // The run's own call record, every field set afresh (a record
            // made new each time costs more than the command).
            if (!r.direct_call)
                r.direct_call.emplace();
            CommandCall& call = *r.direct_call;
            call.tokens = std::move(r.cmd_tokens);
            call.variant = 0;
            GiveBack give_back{r, call};
            fill_call(r, call, line);
            return builtin_dispatch_entry(direct->entry, call);
        }
    }
    // returnex keeps its value as it stands.
    std::size_t p = script_line_skip_prefix(line, nullptr, nullptr);
    std::string_view cmd = std::string_view(line).substr(p);
    if (text_starts_with_nocase(cmd, "returnex")) {
        std::string_view v = cmd.substr(8);
        if (!v.empty() && v[0] == ' ')
            v.remove_prefix(1);
        *r.a.line_buf = std::string(v);
        return kScriptReturn;
    }
    std::size_t blank = cmd.find(' ');
    const bool is_set = text_equal_nocase(cmd.substr(0, blank), "set");
    CommandCall call;
    // The token strings of the last command are reused for this one.
    call.tokens = std::move(r.cmd_tokens);
    if (!tokens_ready || p != 0)
        cut_tokens(cmd, is_set, call.tokens);
    GiveBack give_back{r, call};
    if (call.tokens.empty())
        return 1;
    text_lower(call.tokens[0]);
    const std::string& word_lower = call.tokens[0];
    fill_call(r, call, cmd);
    // Words the executor serves itself.
    switch (word_lower.empty() ? 0 : word_lower[0]) {
    case 'b':
        if (word_lower == "break")
            return -10;
        break;
    case 'c':
        if (word_lower == "continue")
            return -11;
        break;
    case 'g':
        if (word_lower == "goto")
            return -12;
        break;
    case 'h':
        if (word_lower == "halt") {
            r.a.line_buf->clear();
            if (r.a.halt)
                r.a.halt->halt = 1;
            return kScriptHalted;
        }
        if (word_lower == "haltdef") {
            if (r.a.halt)
                r.a.halt->halt = 1;
            return 1;
        }
        break;
    case 'n':
        if (word_lower == "noop")
            return 1;
        break;
    case 'r':
        if (word_lower == "reseterror") {
            script_error_clear();
            script_nesting_reset_trip();
            r.error_mode = 0;
            r.error_entered = 0;
            return 1;
        }
        if (word_lower == "return")
            return cmd_return(call);
        break;
    case 't':
        if (word_lower == "tokenize") {
            int c = call.tokens.size() > 1 ? std::atoi(call.tokens[1].c_str()) : 0;
            if (c >= 1 && c <= 255 && call.tokens.size() > 2) {
                std::string text;
                arg_join_from(2, text, call.tokens);
                r.tokenize_sep = static_cast<char>(c);
                r.params.clear();
                r.params.emplace_back();
                split_params_into(text, r.tokenize_sep, r.params);
                r.params_built = true;
            }
            return 1;
        }
        break;
    default:
        break;
    }
    return builtin_dispatch(call);
}

// The command of a control word: runs the "var" rewriting; returns true when
// it consumed the command.
bool rewrite_var(Run& r, std::string_view cmd)
{
    std::string_view rest = cmd.substr(3);
    while (!rest.empty() && rest[0] == ' ')
        rest.remove_prefix(1);
    bool global = false, shown = false;
    if (!rest.empty() && rest[0] == '-') {
        std::size_t e = rest.find(' ');
        std::string_view sw = rest.substr(1, e == std::string_view::npos ? std::string_view::npos : e - 1);
        for (char c : sw) {
            if (c == 's')
                shown = true;
            else if (c == 'g')
                global = true;
        }
        rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 1);
    }
    std::string prefix = "/";
    if (r.no_alias)
        prefix += "!";
    if (!r.show)
        prefix += ".";
    prefix += global ? (shown ? "set -s " : "set ") : (shown ? "set -ls " : "set -l ");
    std::vector<std::string> items;
    std::size_t i = 0, start = 0;
    while (i < rest.size()) {
        char c = rest[i];
        if (c == '$') {
            i = ident_skip_token(rest, i);
            continue;
        }
        if (c == ',' && var_decl_comma_ends(rest.substr(i))) {
            items.emplace_back(rest.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    items.emplace_back(rest.substr(start));
    std::vector<std::string> cmds;
    for (std::string& it : items) {
        std::size_t a = 0;
        while (a < it.size() && it[a] == ' ')
            ++a;
        std::string_view item = std::string_view(it).substr(a);
        if (item.empty())
            continue;
        std::size_t b = item.find(' ');
        std::string name(item.substr(0, b));
        std::string_view value = b == std::string_view::npos ? std::string_view() : item.substr(b + 1);
        while (!value.empty() && value[0] == ' ')
            value.remove_prefix(1);
        if (value.size() >= 2 && value[0] == '=' && value[1] == ' ')
            value.remove_prefix(2);
        else if (value == "=")
            value = {};
        while (!value.empty() && value[0] == ' ')
            value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ')
            value.remove_suffix(1);
        std::string c = prefix + name;
        if (!value.empty()) {
            c.push_back(' ');
            c += value;
        }
        cmds.push_back(std::move(c));
    }
    for (auto it = cmds.rbegin(); it != cmds.rend(); ++it)
        r.queued.push_back(*it);
    return true;
}

// The line with "$*" put back for one parameter (the k-th pass).
void fill_star(const Run& r, const std::string& saved, std::size_t k, std::string& line)
{
    line.clear();
    for (const std::string& w : tok_split(saved, ' ')) {
        if (!line.empty())
            line.push_back(' ');
        if (w.compare(0, 4, "`~$*") == 0)
            line += r.params[k + 1] + w.substr(4);
        else
            line += w;
    }
}

// The alias the command calls, or null: none when the command came with "."
// or names the alias running it (a command of that name runs instead).
StringNode* find_alias_call(const Run& r, const std::string& line, const PiecePlan* plan)
{
    if (r.no_alias)
        return nullptr;
    StringNode* def;
    // A line that begins with its word (no prefix left to skip) looks up
    // that word alone.
    const char c0 = line.empty() ? 0 : line[0];
    if (plan && ((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z'))) {
        auto word = [&line] { return std::string_view(line).substr(0, line.find(' ')); };
        // A constant command's line is the same every time: so is its word.
        if (plan->alias_seen == alias_generation && plan->alias_script == r.a.script &&
            (plan->constant || plan->alias_word == word())) {
            def = plan->alias_def;
        } else {
            def = alias_find(line, nullptr, r.a.script);
            plan->alias_word.assign(word());
            plan->alias_seen = alias_generation;
            plan->alias_script = r.a.script;
            plan->alias_def = def;
        }
    } else {
        def = alias_find(line, nullptr, r.a.script);
    }
    if (def && def == r.a.running_alias)
        def = nullptr;
    if (def && text_equal_nocase(alias_body_text(def), "/part # | /join #$$1"))
        def = nullptr;
    return def;
}

// Runs an alias as the command; *res receives its result.
int call_alias(Run& r, StringNode* def, const std::string& line, int& res, int* result)
{
    const ExecArgs& a = r.a;
    res = run_alias(r, def, line);
    if (res == kScriptReturn) {
        if (a.result_slot)
            *a.result_slot = *a.line_buf;
        res = 1;
    }
    if (res == 0)
        return step_failed(r, result);
    if (res == kScriptHalted) {
        *result = res;
        return kStepStop;
    }
    return kStepGoOn;
}

// Runs a built-in command (the server gets what no command claims) and acts
// on what it asks of the run: a loop left, a jump, an error handler sought,
// a halt or a return. *res receives its result.

int dispatch_builtin(Run& r, const std::string& line, int& res, int* result, bool tokens_ready,
                     const PiecePlan* direct)
{
    *r.a.line_buf = line;
    res = run_builtin(r, line, tokens_ready, direct);
    return after_builtin(r, line, res, result);
}

// What a built-in command's result asks of the run.
int after_builtin(Run& r, const std::string& line, int& res, int* result)
{
    if (res == -10 || res == -11)
        return leave_loop(r, res, result);
    if (res == -12)
        res = do_goto(r, line);
    if (res == kScriptJump) {
        if (r.jump_label.empty()) {
            std::vector<std::string> t = tok_split(line, ' ');
            r.jump_label = t.size() > 1 ? label_value(r, t[1]) : std::string();
        }
        r.jump = kJumpPending;
        return kStepNext;
    }
    if (res == 0) {
        start_error_search(r);
        return kStepNext;
    }
    if (res == kScriptHalted || res == kScriptReturn) {
        *result = res;
        return kStepStop;
    }
    return kStepGoOn;
}

}  // namespace script_exec
