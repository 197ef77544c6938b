#include "script/exec/executor.h"

#include <string>
#include <vector>

#include "script/exec/run_state.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/text_buffer.h"
#include "script/events/event_fire.h"
#include "script/events/remote_files.h"
#include "script/exec/script_errors.h"
#include "platform/platform_utils.h"
#include "script/exec/script_hooks.h"
#include "script/stores/variables.h"

namespace script_exec {

static bool plain_evaluation_ok(const Run& r);
static int finish_command(Run& r, std::string& line, int* result);
static int run_command(Run& r, std::string_view text, const PiecePlan* plan, int* result);
static int run_loop(Run& r, const SplitPieces& sp, std::size_t k, int* result);

// Plain text typed in a window goes out as a message through the messaging
// commands; 0 when nothing was sent.
static int send_plain_text(QWidget* window, Connection* conn, const std::string& text, int origin)
{
    return script_send_text && script_send_text(window, text, origin, conn) ? 1 : 0;
}

// Text vectors of runs that ended, for the runs that follow: every event
// line and alias call is a run of its own, whose command words and
// parameters would otherwise be allocated afresh each time.
std::vector<std::vector<std::string>> spare_vectors;
constexpr std::size_t kMaxSpareVectors = 64;

std::vector<std::string> take_vector()
{
    if (spare_vectors.empty())
        return {};
    std::vector<std::string> v = std::move(spare_vectors.back());
    spare_vectors.pop_back();
    return v;
}

void give_vector(std::vector<std::string>& v)
{
    if (v.capacity() == 0 || v.capacity() > 256 || spare_vectors.size() >= kMaxSpareVectors)
        return;
    v.clear();   // the texts go; the vector keeps its room
    spare_vectors.push_back(std::move(v));
}

// The evaluated command of run_command, in a buffer of a stack kept
// between commands (commands nest through alias calls), so that it keeps
// its storage from one command to the next.
constexpr int kLineBufferDepth = 64;
std::string line_buffers[kLineBufferDepth];
int line_buffer_depth = 0;

struct LineBuffer {
    std::string own;
    std::string* text;
    LineBuffer()
        : text(line_buffer_depth < kLineBufferDepth ? &line_buffers[line_buffer_depth] : &own)
    {
        ++line_buffer_depth;
        text->clear();
    }
    ~LineBuffer()
    {
        --line_buffer_depth;
        if (text->capacity() > 2 * kLongText)
            std::string().swap(*text);
    }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
};

// ---------------------------------------------------------------------------

static void resolve_window_conn(Run& r)
{
    ExecArgs& a = r.a;
    if (!conn_is_live(a.conn)) {
        Connection* c = a.window ? conn_of_window(a.window) : nullptr;
        a.conn = c ? c : conn_current();
    }
    if (a.window && !win_record_of(a.window) && a.conn) {
        WindowRecord* status = win_find_by_type(kWinStatus, a.conn);
        if (status && status->hwnd.get())
            a.window = status->hwnd.get();
    }
}

int eval_tokens_into(Run& r, TokenList& list, int in_condition, int* has_star)
{
    EvalArgs e;
    e.window = r.a.window;
    e.tokens = &list;
    e.value_buf = r.a.eval_buf;
    e.scratch_buf = r.a.work_buf;
    e.error_buf = &r.own_work;
    e.params = &r.params;
    e.has_star = has_star;
    e.last_input = r.a.slot_a;
    e.event = r.a.halt ? 1 : 0;
    e.event_ctx = r.a.halt;
    e.in_condition = in_condition;
    e.depth = child_depth(r);
    e.show = r.show;
    e.ident_call = r.a.ident_call;
    e.no_alias = r.no_alias;
    e.command_line = in_condition ? 0 : 1;
    e.result_slot = r.a.result_slot;
    e.prop = r.a.eval_extra;
    e.cond_slot = r.a.cond_slot;
    e.filtered = r.a.slot_c;
    e.findfilen = r.a.slot_d;
    e.queued = &r.queued;
    e.scope = r.a.scope;
    e.locals = r.a.locals;
    e.running_alias = r.a.running_alias;
    e.script = r.a.script;
    e.conn = r.a.conn;
    e.running_line = r.line;
    e.running_first = r.first;
    e.running_definition = r.a.definition;
    int res;
    int guard = 0;
    do {
        res = ident_eval_tokens(e);
    } while (res == -1 && ++guard < 200);
    if (e.conn != r.a.conn && conn_is_live(e.conn))
        r.a.conn = e.conn;
    return res == -1 ? 0 : res;
}

std::string tokens_text(const TokenList& list)
{
    std::string out;
    for (const EvalToken* t = list.head; t; t = t->next) {
        if (!out.empty())
            out.push_back(' ');
        out += t->text;
    }
    return out;
}

// Splits the command (after its prefix at p) into the run's tokens, from the
// piece's plan when there is one. A piece that is a lone "}" (the end of
// every loop pass) only closes its block: kStepNext.
static int split_words(Run& r, std::string_view text, std::size_t p, const PiecePlan* plan)
{
    toklist_clear(r.toks);
    if (plan && plan->close_only)
        return close_piece(r);
    r.cond_plan = nullptr;
    r.plain_ready = false;
    if (plan) {
        // A compiled condition is tested from the plan: its words stay out.
        const bool compiled = plan->has_cond && plain_evaluation_ok(r);
        for (std::size_t i = 0; i < plan->words.size(); ++i) {
            if (compiled && i == 1)
                i = plan->cond.rest;
            if (i >= plan->words.size())
                break;
            const PieceWord& w = plan->words[i];
            EvalToken* t = toklist_new_token(r.toks, w.text);
            t->blanks = w.blanks;
            toklist_append(r.toks, t);
        }
        if (compiled)
            r.cond_plan = &plan->cond;
    } else {
        toklist_split(r.toks, text.substr(p));
    }
    return kStepGoOn;
}

// Evaluates the command's tokens into line (its identifiers and variables
// replaced), checks its length and takes its prefix off again.
static int evaluate_command(Run& r, std::string& line, int* has_star, int* result)
{
    if (key_break_pressed()) {
        script_beep_error(1);
        script_error_set(script_text(2803));
        *result = 0;
        return kStepStop;
    }
    // returnex and set keep the blank runs of their text.
    const std::string& word0 = r.toks.head->text;
    const bool keep_runs = text_starts_with_nocase(word0, "returnex") || text_equal_nocase(word0, "set");
    int res = eval_tokens_into(r, r.toks, 0, has_star);
    if (res == 0)
        return step_failed(r, result);
    ident_eval_join(r.toks, line, keep_runs);
    return finish_command(r, line, result);
}

// The evaluated command: checks its length and takes its prefix off again.
static int finish_command(Run& r, std::string& line, int* result)
{
    const ExecArgs& a = r.a;
    if (line.size() > kLongText) {
        std::string word = line.substr(0, line.find(' '));
        if (word.size() > kShortText)
            word = word.substr(0, kShortText) + "...";
        script_error(nullptr, word, {}, 10);
        return step_failed(r, result);
    }
    std::size_t p2 = script_line_skip_prefix(line, &r.no_alias, &r.show);
    if (p2 >= line.size())
        return kStepNext;
    if ((a.mode == 0 || a.mode == 5) && (line[p2] == '$' || line[p2] == '%')) {
        *result = 0;
        return kStepStop;
    }
    line.erase(0, p2);
    return kStepGoOn;
}

// The name a %variable word looks up, as var_find takes it: the word as it
// stands, or without its "%" when another follows ("%%x" names "%x").
std::string_view variable_name(std::string_view word)
{
    return word.size() > 1 && word[1] == '%' ? word.substr(1) : word;
}

// Whether a command may be evaluated from its plan: the evaluator would
// refuse to run past the nesting bounds, and that refusal is its to give.
static bool plain_evaluation_ok(const Run& r)
{
    return child_depth(r) <= 256 && script_nesting < kScriptHardNesting;
}

// The piece's command of plain words and variables, evaluated from its plan
// as the evaluator does it: a variable's value read (cut at 4,150), or its
// name kept where the command takes a name (/set %name ...); empty values
// left out, one blank between values (the written run of blanks for a
// command that keeps them), and the join stopping before a value that
// would take it past 4,150 characters.
static int evaluate_plain_command(Run& r, const PiecePlan& plan, std::string& line, int* result)
{
    if (key_break_pressed()) {
        script_beep_error(1);
        script_error_set(script_text(2803));
        *result = 0;
        return kStepStop;
    }
    if (plan.constant) {
        line = plan.const_line;
        r.tokens_ready = !plan.keep_runs;
        // Assignment reuses the strings' room from the last pass.
        if (r.tokens_ready)
            r.cmd_tokens = plan.const_tokens;
        return kStepGoOn;
    }
    const std::vector<PieceWord>& words = plan.words;
    const std::size_t from = plan.command;
    StringNode* locals = r.a.locals ? *r.a.locals : nullptr;
    line.clear();
    std::vector<std::string>& tokens = r.cmd_tokens;
    std::size_t used = 0;
    bool ready = !plan.keep_runs;
    int position = 0;  // words after the command word that are not switches
    for (std::size_t i = from; i < words.size(); ++i) {
        const PieceWord& w = words[i];
        std::string_view v;
        if (w.kind == kWordPlain) {
            v = w.text;
        } else if (i != from && (position == 0 ? w.keep_first : w.keep_later)) {
            v = w.text;
        } else {
            var_find(variable_name(w.text), &r.plain_value, locals);
            utf8_cut(r.plain_value, kLongText);
            v = r.plain_value;
        }
        const int joined = join_word(line, v, w, plan, i == from, position);
        if (joined < 0)
            break;
        if (joined == 0)
            continue;
        if (ready) {
            if (v.find(' ') != std::string_view::npos) {
                ready = false;
            } else {
                if (used < tokens.size())
                    tokens[used].assign(v);
                else
                    tokens.emplace_back(v);
                ++used;
            }
        }
    }
    if (ready)
        tokens.resize(used);
    const std::size_t length = line.size();
    const int step = finish_command(r, line, result);
    // Ready unless a prefix came off the first word.
    r.tokens_ready = ready && step == kStepGoOn && line.size() == length;
    return step;
}

// What every command begins with: the window and connection looked up
// again, and the run stopped (false, *result 0) when its connection or
// script file is gone.
[[gnu::noinline]] static bool command_preamble_look(Run& r, int* result)
{
    r.live_known = false;
    // A live connection and a window that still has its record: nothing to
    // look up again.
    const WindowRecord* record = r.a.window ? win_record_of(r.a.window) : nullptr;
    if (!conn_is_live(r.a.conn) || (r.a.window && !record)) {
        resolve_window_conn(r);
        if (!conn_is_live(r.a.conn)) {
            *result = 0;
            return false;
        }
        record = r.a.window ? win_record_of(r.a.window) : nullptr;
    }
    if (r.a.script && !remote_script_file_is_live(r.a.script)) {
        *result = 0;
        return false;
    }
    if (!r.a.window || record) {
        r.live_known = true;
        r.live_seen = live_generation;
        r.live_conn = r.a.conn;
        r.live_window = r.a.window;
        r.live_record = record;
        r.live_script = r.a.script;
    }
    return true;
}

static inline bool command_preamble(Run& r, int* result)
{
    // Nothing has gone since the same window, connection and script were
    // found live: the record still holds the window unless it was destroyed.
    if (r.live_known && r.live_seen == live_generation && r.live_conn == r.a.conn &&
        r.live_window == r.a.window && r.live_script == r.a.script &&
        (!r.live_record || r.live_record->hwnd.get() == r.a.window)) [[likely]]
        return true;
    return command_preamble_look(r, result);
}

// The prefix flags of a piece's command.
static void take_prefix(Run& r, const PiecePlan& plan)
{
    r.show = plan.show ? r.a.show : 0;
    r.no_alias = plan.no_alias ? 1 : 0;
}

// A direct command (PiecePlan::direct) once its control words are through:
// what run_command does with a command of plain words, without building
// its text: the words are the plan's. kStepNext or kStepStop.
static int run_direct(Run& r, const PiecePlan& plan, int* result)
{
    if (key_break_pressed()) {
        script_beep_error(1);
        script_error_set(script_text(2803));
        *result = 0;
        return kStepStop;
    }
    if (!r.error_mode && r.a.depth > 256) {
        script_nesting_trip();
        *result = 0;
        return kStepStop;
    }
    r.tokens_ready = false;
    const std::string& line = plan.const_line;
    int res = 1;
    int step;
    if (StringNode* def = find_alias_call(r, line, &plan)) {
        step = call_alias(r, def, line, res, result);
    } else if (const void* entry = plan_entry(plan);
               entry && (res = builtin_short_way(entry, plan.const_tokens, r.a.locals)) >= 0) {
        // The family's short way took the command as its handler would.
        *r.a.line_buf = line;
        step = after_builtin(r, line, res, result);
    } else {
        res = 1;
        r.cmd_tokens = plan.const_tokens;
        step = dispatch_builtin(r, line, res, result, true, &plan);
    }
    if (step != kStepGoOn)
        return step;
    end_single_while(r);
    return kStepNext;
}

// Whether the run stands inside the body of the loop held at piece k of
// the line (up to its closing piece end), going on as the run's loop would:
// nothing queued, no jump, no single-command while waiting for its end.
static bool in_body(const Run& r, const SplitPieces& sp, const StringNode* line, std::size_t k,
                    std::size_t end)
{
    return r.queued.empty() && r.jump == kJumpNone && r.line == line &&
           r.pieces.list.get() == &sp && r.piece > static_cast<int>(k) &&
           r.piece <= static_cast<int>(end) && !r.single_while_pending;
}

// One piece of a held loop's body, the run standing at it: what the run's
// loop does with it, the commonest kinds without the general steps of
// run_command.
static int run_body_piece(Run& r, const SplitPieces& sp, std::size_t i, int* result)
{
    const PiecePlan& plan = sp.plans[i];
    if (plan.loop_end)
        return run_loop(r, sp, i, result);
    if (!command_preamble(r, result))
        return kStepStop;
    if (plan.close_only)
        return close_piece(r);
    if (plan.direct && plain_evaluation_ok(r)) {
        if (plan.control < 0 && plan.command == 0) {
            take_prefix(r, plan);
            r.if_state = 0;
            return run_direct(r, plan, result);
        }
        if (plan.has_cond && !(plan.control == 1 && r.if_state != 2)) {
            take_prefix(r, plan);
            const int step = run_compiled_control(r, plan, result);
            return step == kStepGoOn ? run_direct(r, plan, result) : step;
        }
    }
    return run_command(r, sp.pieces[i].text, &plan, result);
}

// Runs the while loop at piece k of the line (PiecePlan::loop_end), the run
// standing at that piece: every pass does what the run's loop would do
// piece by piece, and as soon as a command takes the run anywhere else
// (a false test, /break, a jump, an error, an alias that queued commands)
// the run's loop takes over from where it stands.
static int run_loop(Run& r, const SplitPieces& sp, std::size_t k, int* result)
{
    const PiecePlan& head = sp.plans[k];
    const std::size_t end = head.loop_end;
    const StringNode* const line = r.line;
    const std::size_t blocks = r.blocks.size();
    for (;;) {
        if (!command_preamble(r, result))
            return kStepStop;
        if (!plain_evaluation_ok(r))
            return run_command(r, sp.pieces[k].text, &head, result);
        take_prefix(r, head);
        build_params(r);
        int step = run_compiled_control(r, head, result);
        if (step != kStepGoOn)
            return step;
        step = run_direct(r, head, result);
        if (step != kStepNext || !in_body(r, sp, line, k, end))
            return step;
        // The body from where the run stands, until its closing "}" takes
        // the run back to the test.
        for (;;) {
            const std::size_t i = static_cast<std::size_t>(r.piece);
            r.cur_piece = r.piece++;
            if (i == end) {
                if (!command_preamble(r, result))
                    return kStepStop;
                close_piece(r);
                if (r.line != line || r.piece != static_cast<int>(k) || r.blocks.size() != blocks)
                    return kStepNext;
                break;
            }
            step = run_body_piece(r, sp, i, result);
            if (step != kStepNext || !in_body(r, sp, line, k, end))
                return step;
        }
        r.cur_piece = static_cast<int>(k);
        r.piece = static_cast<int>(k + 1);
    }
}

// Runs one command. Returns kStepNext to go on or kStepStop with *result.
// The text is the command as taken from the line (or the queue); a plan is
// given when it is a piece of the line exactly as split.
static int run_command(Run& r, std::string_view text, const PiecePlan* plan, int* result)
{
    ExecArgs& a = r.a;
    if (!command_preamble(r, result))
        return kStepStop;
    r.show = a.show;
    r.no_alias = 0;
    const bool typed = (a.mode == 0);
    int step;

    std::string joined;  // the command once "$&" has joined lines to it
    if (!typed) {
        // A piece's plan says whether it is joined to what follows or is a
        // label; a queued command is looked at.
        if ((!plan || plan->continued) &&
            (step = join_continued_lines(r, text, plan, joined, result)) != kStepGoOn)
            return step;
        if ((!plan || plan->label) && (step = take_label(r, text, result)) != kStepGoOn)
            return step;
        if (r.jump != kJumpNone) {
            skip_while_jumping(r, text);
            return kStepNext;
        }
        if (plan && plan->close_only)
            return close_piece(r);
    }
    std::size_t p;
    if (plan) {
        p = plan->prefix;
        if (plan->no_alias)
            r.no_alias = 1;
        if (!plan->show)
            r.show = 0;
    } else {
        p = script_line_skip_prefix(text, &r.no_alias, &r.show);
    }
    if (p >= text.size())
        return kStepNext;
    if ((a.mode == 0 || a.mode == 5) && (text[p] == '$' || text[p] == '%')) {
        *result = 0;
        return kStepStop;
    }
    LineBuffer line_holder;
    std::string& line = *line_holder.text;
    int has_star = 0;
    const PiecePlan* plain_plan = nullptr;  // the plan the command was evaluated from
    if (typed) {
        line = text.substr(p);
    } else {
        build_params(r);
        if (plan && plan->control < 0 && plan->command == 0 && plain_evaluation_ok(r)) {
            // No control words: what run_control_words does for a command.
            r.if_state = 0;
            if (plan->direct)
                return run_direct(r, *plan, result);
            step = evaluate_plain_command(r, *plan, line, result);
            plain_plan = plan;
        } else if (plan && plan->has_cond && plan->command != std::string::npos &&
                   !(plan->control == 1 && r.if_state != 2) && plain_evaluation_ok(r)) {
            step = run_compiled_control(r, *plan, result);
            if (step == kStepGoOn && plan->direct)
                return run_direct(r, *plan, result);
            if (step == kStepGoOn)
                step = evaluate_plain_command(r, *plan, line, result);
            plain_plan = plan;
        } else {
            if ((step = split_words(r, text, p, plan)) != kStepGoOn)
                return step;
            if ((step = run_control_words(r, result)) != kStepGoOn)
                return step;
            if (r.plain_ready && plan->command != std::string::npos &&
                static_cast<std::size_t>(r.toks.count) == plan->words.size() - plan->command) {
                step = evaluate_plain_command(r, *plan, line, result);
                plain_plan = plan;
            } else
                step = evaluate_command(r, line, &has_star, result);
        }
        if (step != kStepGoOn)
            return step;
    }
    if (!r.error_mode && a.depth > 256) {
        script_nesting_trip();
        *result = 0;
        return kStepStop;
    }

    // Whether the plan's evaluation left the command's words cut already.
    const bool tokens_ready = plain_plan && r.tokens_ready && !has_star;
    r.tokens_ready = false;

    // Once per parameter when the line holds $*.
    std::size_t runs = 1;
    std::string saved;
    if (has_star) {
        saved = line;
        runs = r.params.size() > 1 ? r.params.size() - 1 : 0;
    }
    int res = 1;
    for (std::size_t k = 0; k < runs; ++k) {
        if (has_star)
            fill_star(r, saved, k, line);
        if (StringNode* def = find_alias_call(r, line, plain_plan))
            step = call_alias(r, def, line, res, result);
        else
            step = dispatch_builtin(r, line, res, result, tokens_ready && k == 0,
                                    plain_plan && plain_plan->direct ? plain_plan : nullptr);
        if (step != kStepGoOn)
            return step;
        if (res != 1)
            break;
    }
    end_single_while(r);
    return kStepNext;
}

}  // namespace script_exec

using namespace script_exec;

// ---------------------------------------------------------------------------

int script_exec_block(ExecArgs args)
{
    if (!script_nesting_enter())
        return 0;
    struct Leave {
        ~Leave() { script_nesting_leave(); }
    } leave;
    Run r;
    ExecArgs& a = r.a;
    a = args;
    if (!a.slot_a)
        a.slot_a = &r.own_a;
    if (!a.cond_slot)
        a.cond_slot = &r.own_cond;
    if (!a.slot_c)
        a.slot_c = &r.own_c;
    if (!a.result_slot)
        a.result_slot = &r.own_result;
    if (!a.slot_d)
        a.slot_d = &r.own_d;
    if (a.depth < 1)
        script_error_clear();
    // An outermost run prints the error left pending at its end. It counts
    // as running and holds its scope id until it ends, so that no run
    // started meanwhile is given the same id.
    struct Outermost {
        bool counted;
        explicit Outermost(bool outermost) : counted(outermost)
        {
            if (counted)
                ++script_error_state.runs;
        }
        ~Outermost()
        {
            if (counted)
                --script_error_state.runs;
        }
    } outermost(a.depth < 1);
    const VarScopeHold scope_hold(a.scope, a.depth < 1);
    if (a.script && !remote_script_file_is_live(a.script))
        return 0;
    resolve_window_conn(r);
    if (!conn_is_live(a.conn))
        return 0;
    if (!a.script && a.lines)
        a.script = event_script_of_line(a.lines);
    if (!a.lines)
        return 1;
    bool owns_locals = a.owns_locals != 0;
    if (!a.locals) {
        r.own_locals = var_locals_new();
        if (!r.own_locals) {
            script_error(nullptr, {}, "variable", 2);
            return 0;
        }
        a.locals = &r.own_locals;
        owns_locals = true;
    }
    if (!a.eval_buf)
        a.eval_buf = &r.own_eval;
    if (!a.work_buf)
        a.work_buf = &r.own_work;
    if (!a.line_buf)
        a.line_buf = &r.own_line;
    a.eval_buf->clear();
    a.work_buf->clear();
    a.line_buf->clear();

    int result = 1;
    bool done = false;
    // Modes.
    switch (a.mode) {
    case 2: r.origin = 1; break;
    case 5: r.origin = 2; a.mode = 0; break;
    case 6: r.origin = 2; a.mode = 1; break;
    case 7: r.origin = 2; a.mode = 3; break;
    default: r.origin = 0; break;
    }
    std::string first_text = a.lines->text;
    if (a.mode == 3) {
        result = send_plain_text(a.window, a.conn, first_text, r.origin);
        done = true;
    } else if (a.mode == 0 || a.mode == 4) {
        std::size_t i = 0;
        while (i < first_text.size() && first_text[i] == ' ')
            ++i;
        first_text.erase(0, i);
        if (first_text.empty()) {
            done = true;
        } else {
            const char command_char = script_command_char();
            if (first_text[0] == command_char) {
                first_text[0] = '/';
                if (first_text.size() > 1 && first_text[1] == command_char)
                    first_text[1] = '/';
            }
            if (first_text[0] != '/') {
                result = send_plain_text(a.window, a.conn, first_text, r.origin);
                done = true;
            } else if (a.mode == 4) {
                a.mode = 1;
            } else if (first_text.size() > 2 && first_text[1] == '/') {
                a.mode = 1;
            }
        }
    }
    if (!done) {
        r.first = a.lines;
        if (a.mode == 0) {
            // A typed command with a single "/": taken whole, unevaluated.
            int res = 1;
            r.line = a.lines;
            if (run_command(r, first_text, nullptr, &res) == kStepStop)
                result = res;
        } else {
            load_line(r, a.lines);
            if (first_text != a.lines->text) {
                // The typed line with its command characters normalised.
                r.pieces.list = make_split(first_text, 0);
            }
            std::string queued_text;
            // The pieces of the current line stay alive while their
            // command runs, even when the run moves to other lines.
            std::shared_ptr<const SplitPieces> holder;
            for (;;) {
                std::string_view text;
                const PiecePlan* plan = nullptr;
                if (!r.queued.empty()) {
                    queued_text = std::move(r.queued.back());
                    r.queued.pop_back();
                    text = queued_text;
                } else if (r.piece < static_cast<int>(r.pieces.size())) {
                    r.cur_piece = r.piece;
                    const std::size_t i = static_cast<std::size_t>(r.piece++);
                    if (holder != r.pieces.list)
                        holder = r.pieces.list;
                    const ScriptPiece& p = holder->pieces[i];
                    if (p.comment != 0)
                        continue;
                    text = p.text;
                    plan = &holder->plans[i];
                } else {
                    StringNode* next = r.line ? r.line->next : nullptr;
                    if (!next || next->extra[kLineKind] != 0)
                        break;
                    load_line(r, next);
                    continue;
                }
                int res = 1;
                const int step = plan && plan->loop_end && r.queued.empty() && r.jump == kJumpNone
                                     ? run_loop(r, *holder, static_cast<std::size_t>(r.cur_piece), &res)
                                     : run_command(r, text, plan, &res);
                if (step == kStepStop) {
                    result = res;
                    break;
                }
            }
            if (result == 1 && r.jump == kJumpPending) {
                script_error_set(script_text(3403, r.jump_label));
                result = 0;
            } else if (result == 1 && r.jump == kJumpError) {
                result = 0;
            }
        }
    }
    if (result == 0 && script_error_pending() && !script_error_state.placed)
        script_error_locate(a.window, ScriptLineLocator{r.line, r.first, a.definition}, 0, a.depth,
                            a.conn);
    if (script_error_pending() && script_error_state.placed && script_error_state.depth >= a.depth)
        result = 0;
    if (a.depth < 1) {
        var_scope_end(a.window, a.scope);
        script_error_show(a.window, a.conn);
        script_error_clear();
    }
    if (owns_locals && a.locals == &r.own_locals)
        var_locals_free(&r.own_locals);
    else if (owns_locals && a.locals && *a.locals)
        var_locals_free(a.locals);
    return result;
}

int script_exec_line(QWidget* window, const char* text, const char* params, int mode,
                     EventContext* halt, ScriptFile* script, Connection* conn, int depth)
{
    if (!text || !*text)
        return 0;
    StringNode* list = strlist_append(nullptr, text, 0);
    if (!list) {
        script_error(nullptr, {}, "command", 2);
        return 0;
    }
    ExecArgs a;
    a.window = window;
    a.lines = list;
    a.params = params;
    a.mode = mode;
    a.depth = depth;
    a.show = 1;
    a.halt = halt;
    a.owns_locals = 1;
    a.script = script;
    a.conn = conn;
    a.scope = var_next_scope();
    int r = script_exec_block(a);
    strlist_free(&list);
    return r;
}

int script_exec_command(QWidget* window, StringNode* line, const char* text, const char* params,
                        int mode, ScriptFile* script, Connection* conn)
{
    if (!conn)
        conn = window ? conn_of_window(window) : conn_current();
    if (!conn_is_live(conn))
        return 0;
    if (!script && line)
        for (StringNode* n = line; n && !script; n = n->next)
            script = reinterpret_cast<ScriptFile*>(n->extra[kLineScript]);
    std::string p = params ? params : "";
    if (line && text) {
        std::string_view t = text;
        std::size_t i = 0;
        while (i < t.size() && t[i] == ' ')
            ++i;
        if (i < t.size() && t[i] == '{') {
            std::string_view after = t.substr(i + 1);
            while (!after.empty() && after[0] == ' ')
                after.remove_prefix(1);
            StringNode* temp = nullptr;
            StringNode* lines = line->next;
            if (!after.empty()) {
                temp = new StringNode;
                temp->text.assign(after.substr(0, utf8_cut_length(after, kLongText)));
                temp->next = line->next;
                lines = temp;
            }
            ExecArgs a;
            a.window = window;
            a.lines = lines;
            a.params = params ? p.c_str() : nullptr;
            a.mode = mode;
            a.show = 1;
            a.owns_locals = 1;
            a.script = script;
            a.conn = conn;
            a.scope = var_next_scope();
            int r = lines ? script_exec_block(a) : 1;
            if (temp) {
                temp->next = nullptr;
                delete temp;
            }
            return r;
        }
    }
    return script_exec_line(window, text, params ? p.c_str() : nullptr, mode, nullptr, script, conn);
}

int script_exec_plain_command(QWidget* window, std::string_view command, Connection* conn,
                              int origin)
{
    std::string text = "/";
    const char command_char = script_command_char();
    std::size_t i = 0;
    while (i < command.size() && (command[i] == ' ' || command[i] == '/' || command[i] == command_char))
        ++i;
    command.remove_prefix(std::min(i, command.size()));
    text += command.substr(0, utf8_cut_length(command, kLongText));
    return script_exec_line(window, text.c_str(), nullptr, origin == 2 ? 5 : 0,
                            nullptr, nullptr, conn);
}
