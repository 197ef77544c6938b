// The control words of a run: blocks opened and closed, if/elseif/else
// and while with their conditions, labels, goto and the jumps of error
// handling.
#include "script/exec/run_state.h"

#include <cstring>
#include <string>

#include "core/encodings.h"
#include "core/text_buffer.h"
#include "script/eval/conditions.h"
#include "script/exec/script_errors.h"
#include "platform/platform_utils.h"
#include "script/exec/script_hooks.h"
#include "script/stores/variables.h"

namespace script_exec {

int test_compiled_condition(Run& r, const CondPlan& cond, int which);

bool load_line(Run& r, StringNode* line)
{
    r.line = line;
    r.pieces.clear();
    r.piece = 0;
    if (!line)
        return false;
    if (line->extra[kLineComment] != 0 && line->extra[kLineComment] != 3 &&
        line->extra[kLineComment] != 2)
        return true;
    r.pieces.list = split_line(line);
    return true;
}

// Opens minus closes of the standalone braces of a text, stopping at the
// point where `count` (carried) drops to zero; *rest_out receives the text
// after that closing brace. Returns the new count.
static int walk_braces(std::string_view text, int count, bool* closed, std::string* rest_out)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && text[i] == ' ')
            ++i;
        std::size_t j = i;
        while (j < n && text[j] != ' ')
            ++j;
        std::string_view w = text.substr(i, j - i);
        if (w == "{")
            ++count;
        else if (w == "}") {
            --count;
            if (count <= 0) {
                *closed = true;
                std::size_t k = j;
                while (k < n && text[k] == ' ')
                    ++k;
                rest_out->assign(text.substr(k));
                return 0;
            }
        }
        i = j;
    }
    return count;
}

// Skips forward to the "}" that closes `count` open blocks; what follows it
// in its piece runs next. Returns false when the list ends first.
static bool skip_blocks(Run& r, int count)
{
    if (count <= 0)
        return true;
    // Commands queued in front are part of the block too.
    while (!r.queued.empty()) {
        bool closed = false;
        std::string rest;
        std::string t = std::move(r.queued.back());
        r.queued.pop_back();
        count = walk_braces(t, count, &closed, &rest);
        if (closed) {
            if (!rest.empty())
                r.queued.push_back(rest);
            return true;
        }
    }
    for (;;) {
        while (r.piece < static_cast<int>(r.pieces.size())) {
            const ScriptPiece& p = r.pieces[static_cast<std::size_t>(r.piece++)];
            if (p.comment != 0)
                continue;
            bool closed = false;
            std::string rest;
            count = walk_braces(p.text, count, &closed, &rest);
            if (closed) {
                if (!rest.empty())
                    r.queued.push_back(rest);
                return true;
            }
        }
        StringNode* next = r.line ? r.line->next : nullptr;
        if (!next || next->extra[kLineKind] != 0)
            return false;
        load_line(r, next);
    }
}

// skip_blocks for the blocks a false test of the piece's condition leaves
// open, when the run stands right after that piece of its line with
// nothing queued: the same walk, made once and kept with the plan. False
// when the run stands elsewhere or the blocks end past the line.
static bool skip_in_line(Run& r, const PiecePlan& plan, int count)
{
    const SplitPieces* sp = r.pieces.list.get();
    if (!sp || !r.queued.empty() || sp->plans.empty() || &plan < sp->plans.data() ||
        &plan >= sp->plans.data() + sp->plans.size())
        return false;
    const std::size_t at = static_cast<std::size_t>(&plan - sp->plans.data());
    if (r.piece != static_cast<int>(at + 1))
        return false;
    if (!plan.skip_known) {
        plan.skip_known = true;
        plan.skip_to = 0;
        for (std::size_t j = at + 1; j < sp->pieces.size(); ++j) {
            const ScriptPiece& p = sp->pieces[j];
            if (p.comment != 0)
                continue;
            bool closed = false;
            count = walk_braces(p.text, count, &closed, &plan.skip_rest);
            if (closed) {
                plan.skip_to = j + 1;
                break;
            }
        }
    }
    if (plan.skip_to == 0)
        return false;
    r.piece = static_cast<int>(plan.skip_to);
    if (!plan.skip_rest.empty())
        r.queued.push_back(plan.skip_rest);
    return true;
}

// Moves to a piece of a line (for loop re-tests and backward jumps).
static void goto_piece(Run& r, StringNode* line, int piece)
{
    r.queued.clear();
    if (line != r.line)
        load_line(r, line);
    r.piece = piece;
}

// The text of a label, a "%" label being that variable's value; cut at the
// first blank.
std::string label_value(Run& r, std::string_view text)
{
    std::string v;
    if (!text.empty() && text[0] == '%') {
        var_find(text.substr(1), &v, r.a.locals ? *r.a.locals : nullptr);
    } else {
        v.assign(text);
    }
    std::size_t b = v.find(' ');
    if (b != std::string::npos)
        v.resize(b);
    return v;
}

// Start of the error search: place the pending error and scan for "error".
void start_error_search(Run& r)
{
    script_error_locate(r.a.window, ScriptLineLocator{r.line, r.first, r.a.definition}, 0,
                        r.a.depth, r.a.conn);
    r.jump = kJumpError;
    r.jump_label = "error";
}

// Handles a result 0 that did not come from a built-in handler. Returns true
// when the run goes on (searching for "error"), false when it stops.
static bool fail_elsewhere(Run& r)
{
    if (!script_error_pending())
        return false;
    if (r.error_entered || r.jump == kJumpError)
        return false;
    r.error_entered = 1;
    r.error_mode = 1;
    start_error_search(r);
    return true;
}

// /goto: backward jumps to labels seen so far; 4 for a forward jump.
int do_goto(Run& r, const std::string& line)
{
    std::vector<std::string> t = tok_split(line, ' ');
    if (key_break_pressed()) {
        script_beep_error(1);
        return script_error_set(script_text(2803));
    }
    if (t.size() < 2) {
        script_error(nullptr, "goto", {}, 0);
        return 0;
    }
    std::string want = label_value(r, t[1]);
    for (const Label& l : r.labels) {
        if (text_equal_nocase(label_value(r, l.text), want)) {
            goto_piece(r, l.line, l.piece + 1);
            if (r.blocks.size() > l.blocks)
                r.blocks.resize(l.blocks);
            return 1;
        }
    }
    r.jump_label = want;
    return kScriptJump;
}

// A variable's value as a condition sees it: at most a line long, its last
// character whole.
static std::string_view cut_long(std::string_view value)
{
    return value.substr(0, utf8_cut_length(value, kLongText));
}

// The messages of a condition failure for if (0), elseif (1), while (2).
static void condition_error(int which, int code, const std::string& op)
{
    static const int invalid[3] = {3404, 3411, 3420};
    static const int unknown[3] = {3405, 3412, 3421};
    static const int no_op[3] = {3406, 3419, 3422};
    static const int ambiguous[3] = {3408, 3408, 3424};
    std::string msg;
    if (code == kCondInvalid)
        msg = script_text(invalid[which]);
    else if (code == kCondUnknownOperator)
        msg = op.empty() ? script_text(no_op[which]) : script_text(unknown[which], op);
    else if (code == kCondAmbiguous)
        msg = script_text(ambiguous[which]);
    else
        return;
    script_error_set(msg);
}

// Copies a short text (mostly a number) with a few fixed-size moves.
[[gnu::always_inline]] static inline void copy_text(char* d, std::string_view v)
{
    const std::size_t n = v.size();
    const char* s = v.data();
    if (n >= 8 && n <= 16) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        std::memcpy(d, s, n);
    }
}

// The values an operator compared, "v1\0v2", where $v1 and $v2 read them.
[[gnu::always_inline]] static inline void store_compared(std::string& slot, std::string_view v1,
                                                         std::string_view v2)
{
    const std::size_t size = v1.size() + 1 + v2.size();
    if (slot.size() != size)
        slot.resize(size);
    char* d = slot.data();
    copy_text(d, v1);
    d[v1.size()] = '\0';
    copy_text(d + v1.size() + 1, v2);
}

// Takes and tests the condition at the front of r.toks (the control word
// already removed). Returns 1 true, 0 false, -1 failed (error pending or
// evaluation failed).
static int test_condition(Run& r, int which)
{
    if (!r.toks.head) {
        static const int missing[3] = {3407, 3413, 3423};
        script_error_set(script_text(missing[which]));
        return -1;
    }
    int failed = 0;
    CondTokenEvaluator evaluate = [&r, &failed](TokenList& group) {
        int res = eval_tokens_into(r, group, 1, nullptr);
        if (res == 0)
            failed = 1;
        return res == 0 ? 0 : 1;
    };
    std::string v1, v2, op;
    int used = 0;
    int res = cond_run_chain_tokens(r.toks, evaluate, r.a.conn, v1, v2, &used, &op);
    if (failed || res == kCondEvalFailed)
        return -1;
    if (res < 0) {
        condition_error(which, res, op);
        return -1;
    }
    if (used && r.a.cond_slot)
        store_compared(*r.a.cond_slot, v1, v2);
    return res == kCondTrue ? 1 : 0;
}

// Skips the command or block that follows a false condition (what is left
// in r.toks). Returns false when a block is not closed.
static bool skip_rest(Run& r)
{
    if (!r.toks.head)
        return true;
    if (std::string_view(r.toks.head->text) != "{")
        return true;  // a single command: nothing more to skip
    int count = 0;
    for (EvalToken* t = r.toks.head; t; t = t->next) {
        if (std::string_view(t->text) == "{")
            ++count;
        else if (std::string_view(t->text) == "}") {
            if (--count <= 0) {
                // Closed inside the piece: the rest after it runs next.
                std::string rest;
                for (EvalToken* u = t->next; u; u = u->next) {
                    if (!rest.empty())
                        rest.push_back(' ');
                    rest += u->text;
                }
                if (!rest.empty())
                    r.queued.push_back(rest);
                return true;
            }
        }
    }
    return skip_blocks(r, count);
}

// Whether a command starts with a lone "{".
static bool opens_block(std::string_view text)
{
    const std::size_t i = text.find_first_not_of(' ');
    return i != std::string_view::npos && text[i] == '{' && (i + 1 == text.size() || text[i + 1] == ' ');
}

// A control word with nothing after its condition in its piece takes its
// block from the command that follows when that one opens with a lone "{"
// (the "{" of "if (x)" or "while (x)" on the line below): its words join
// the tokens as if they stood at the end of the piece, and the run moves
// past it. Comment lines between are passed over. False, with the run
// where it stood, when the next command opens no block.
static bool take_block_from_next(Run& r)
{
    if (!r.queued.empty()) {
        if (!opens_block(r.queued.back()))
            return false;
        toklist_split(r.toks, r.queued.back());
        r.queued.pop_back();
        return true;
    }
    StringNode* const line = r.line;
    const PieceList pieces = r.pieces;
    const int piece = r.piece;
    for (;;) {
        while (r.piece < static_cast<int>(r.pieces.size())) {
            const ScriptPiece& p = r.pieces[static_cast<std::size_t>(r.piece)];
            if (p.comment != 0) {
                ++r.piece;
                continue;
            }
            if (!opens_block(p.text))
                break;
            toklist_split(r.toks, p.text);
            ++r.piece;
            return true;
        }
        StringNode* next = r.line ? r.line->next : nullptr;
        if (r.piece < static_cast<int>(r.pieces.size()) || !next || next->extra[kLineKind] != 0)
            break;
        load_line(r, next);
    }
    r.line = line;
    r.pieces = pieces;
    r.piece = piece;
    return false;
}

// Pops the blocks closed by leading "}" tokens; a closed while loop goes
// back to its test. A block that ran to its "}" ends the if chain it
// belongs to: a false test inside it leaves no else after it to run.
// Returns true when the run jumped.
static bool close_blocks(Run& r)
{
    while (r.toks.head && std::string_view(r.toks.head->text) == "}") {
        toklist_remove(r.toks, r.toks.head);
        r.if_state = 0;
        if (r.blocks.empty())
            continue;
        Block b = r.blocks.back();
        r.blocks.pop_back();
        if (b.kind == 2) {
            goto_piece(r, b.line, b.piece);
            return true;
        }
    }
    return false;
}

static void open_blocks(Run& r, int kind)
{
    while (r.toks.head && std::string_view(r.toks.head->text) == "{") {
        toklist_remove(r.toks, r.toks.head);
        Block b;
        b.kind = kind;
        r.blocks.push_back(b);
        kind = 0;
    }
}

// The error return of a step: the run goes on at an error handler when the
// script has one, else it stops with a zero result.
int step_failed(Run& r, int* result)
{
    *result = 0;
    return fail_elsewhere(r) ? kStepNext : kStepStop;
}

// Joins the lines a command continues with "$&" at its end: the next queued
// command, the next piece of the line or the first piece of the next line.
// The joined text is kept in joined and text points at it.
int join_continued_lines(Run& r, std::string_view& text, const PiecePlan*& plan, std::string& joined,
                         int* result)
{
    for (;;) {
        std::size_t e = text.find_last_not_of(' ');
        if (e == std::string::npos || e < 1 || text[e] != '&' || text[e - 1] != '$')
            break;
        plan = nullptr;
        if (text.data() == joined.data())
            joined.resize(e - 1);
        else
            joined.assign(text.substr(0, e - 1));
        text = joined;
        std::string next;
        if (!r.queued.empty()) {
            next = std::move(r.queued.back());
            r.queued.pop_back();
        } else if (r.piece < static_cast<int>(r.pieces.size())) {
            next = r.pieces[static_cast<std::size_t>(r.piece++)].text;
        } else if (r.line && r.line->next && r.line->next->extra[kLineKind] == 0) {
            load_line(r, r.line->next);
            if (r.piece < static_cast<int>(r.pieces.size())) {
                // Split again, "text } cmd" is the command, the closing
                // brace, then cmd: a line that starts with "}" adds nothing
                // and its pieces run as they stand after this command.
                const std::string& first = r.pieces[static_cast<std::size_t>(r.piece)].text;
                std::size_t b = first.find_first_not_of(' ');
                if (b != std::string::npos && first[b] == '}' && (b + 1 == first.size() || first[b + 1] == ' '))
                    break;
                next = r.pieces[static_cast<std::size_t>(r.piece++)].text;
            }
        } else {
            break;
        }
        joined += next;
        text = joined;
        if (text.size() > kLongText) {
            script_error(nullptr, {}, "$&", 10);
            return step_failed(r, result);
        }
    }
    return kStepGoOn;
}

// A ":label" command: records the label (a label met twice at two places is
// an error) and ends a pending jump to it.
int take_label(Run& r, std::string_view text, int* result)
{
    std::size_t lb = 0;
    while (lb < text.size() && text[lb] == ' ')
        ++lb;
    if (lb >= text.size() || text[lb] != ':')
        return kStepGoOn;
    std::string_view lt = text.substr(lb + 1);
    std::size_t sp = lt.find(' ');
    std::string name(lt.substr(0, sp));
    bool seen = false;
    for (const Label& l : r.labels)
        if (text_equal_nocase(l.text, name)) {
            if (l.line != r.line || l.piece != r.cur_piece) {
                script_error_set(script_text(2801, name));
                *result = 0;
                return kStepStop;
            }
            seen = true;
        }
    if (!seen)
        r.labels.push_back({name, r.line, r.cur_piece, r.blocks.size()});
    if (r.jump != kJumpNone && text_equal_nocase(label_value(r, name), r.jump_label))
        r.jump = kJumpNone;
    return kStepNext;
}

// A command passed over while a /goto looks for its label: only its braces
// count, to keep the block structure in step.
void skip_while_jumping(Run& r, std::string_view t)
{
    r.toks.count = r.toks.count;
    std::size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && t[i] == ' ')
            ++i;
        std::size_t j = t.find(' ', i);
        if (j == std::string_view::npos)
            j = t.size();
        std::string_view w = t.substr(i, j - i);
        if (w == "{")
            r.blocks.push_back(Block{});
        else if (w == "}" && !r.blocks.empty())
            r.blocks.pop_back();
        i = j;
    }
}

// A piece that only closes a block (the end of every loop pass): what the
// control words do with a lone "}".
int close_piece(Run& r)
{
    r.if_state = 0;
    if (!r.blocks.empty()) {
        Block b = r.blocks.back();
        r.blocks.pop_back();
        if (b.kind == 2)
            goto_piece(r, b.line, b.piece);
    }
    return kStepNext;
}

// The braces, if, elseif, else, while and var at the head of the tokens:
// opens and closes blocks, tests conditions and skips what a false test
// skips. kStepGoOn leaves the command that follows them in the tokens.
int run_control_words(Run& r, int* result)
{
    for (;;) {
        if (close_blocks(r))
            return kStepNext;
        EvalToken* first = r.toks.head;
        while (first && std::string_view(first->text) == "{")
            first = first->next;
        if (!first)
            break;
        const std::string& w = first->text;
        const int word = control_word(w);
        const int which = word <= 2 ? word : -1;
        // Only the piece's first word can have its condition compiled.
        const CondPlan* compiled = r.cond_plan;
        r.cond_plan = nullptr;
        if (word == kControlVar) {
            std::string cmd = tokens_text(r.toks);
            std::size_t k = cmd.find(first->text);
            rewrite_var(r, std::string_view(cmd).substr(k));
            return kStepNext;
        }
        if (word == kControlElse) {
            while (r.toks.head != first)
                toklist_remove(r.toks, r.toks.head);
            toklist_remove(r.toks, first);
            if (!r.toks.head)
                take_block_from_next(r);
            if (r.if_state == 2) {
                r.if_state = 0;
                if (!r.toks.head) {
                    script_error_set(script_text(3413));
                    return step_failed(r, result);
                }
                open_blocks(r, 1);
                continue;
            }
            if (!skip_rest(r)) {
                script_error_set(script_text(3410));
                return step_failed(r, result);
            }
            return kStepNext;
        }
        if (which < 0) {
            r.if_state = 0;
            break;
        }
        while (r.toks.head != first)
            toklist_remove(r.toks, r.toks.head);
        toklist_remove(r.toks, first);
        if (which == 1 && r.if_state != 2) {
            // Not after a false test: skip the condition and its command.
            while (!compiled && r.toks.head && cond_take_condition_tokens(r.toks, nullptr)) {
                const std::string_view word =
                    r.toks.head ? std::string_view(r.toks.head->text) : std::string_view();
                if (word == "&&" || word == "||")
                    toklist_remove(r.toks, r.toks.head);
                else
                    break;
            }
            if (!r.toks.head)
                take_block_from_next(r);
            if (!skip_rest(r)) {
                script_error_set(script_text(3410));
                return step_failed(r, result);
            }
            return kStepNext;
        }
        int res = compiled ? test_compiled_condition(r, *compiled, which) : test_condition(r, which);
        if (res < 0)
            return step_failed(r, result);
        r.plain_ready = compiled && res == 1;
        if (res == 0) {
            if (which != 2)
                r.if_state = 2;
            if (!r.toks.head && !take_block_from_next(r)) {
                // Nothing to pass over: the block this test should skip
                // does not open.
                script_error_set(script_text(which == 2 ? 3425 : 3409));
                return step_failed(r, result);
            }
            if (!skip_rest(r)) {
                script_error_set(script_text(which == 2 ? 3426 : 3410));
                return step_failed(r, result);
            }
            return kStepNext;
        }
        r.if_state = 0;
        if (which == 2) {
            Block b;
            b.kind = 2;
            b.line = r.line;
            b.piece = r.cur_piece;
            if (!r.toks.head)
                take_block_from_next(r);
            b.single = !(r.toks.head && std::string_view(r.toks.head->text) == "{");
            if (b.single) {
                r.blocks.push_back(b);
                r.single_while_pending = true;
            } else {
                toklist_remove(r.toks, r.toks.head);
                r.blocks.push_back(b);
                open_blocks(r, 0);
            }
        } else {
            if (!r.toks.head)
                take_block_from_next(r);
            open_blocks(r, 1);
        }
        if (!r.toks.head)
            return kStepNext;
    }
    open_blocks(r, 0);
    if (!r.toks.head)
        return kStepNext;
    return kStepGoOn;
}

// The comparison of two whole numbers (both sides held exactly, as the
// chain holds them): 1 true, 0 false.
static bool compare_wholes(char op, long long a, long long b)
{
    switch (op) {
    case '=': return a == b;
    case '<': return a < b;
    case '>': return a > b;
    case 'l': return a <= b;
    default: return a >= b;
    }
}

// One group of a compiled condition, its words read from the plan
// (variables looked up, negated ones negated) and tested as the chain tests
// them: kCondTrue, kCondFalse or a negative code. With an operator, *used
// is set and its values are left in the run's cond_v1 and cond_v2, or,
// for a group that is the whole condition (alone), in the $v1 $v2 slot.
[[gnu::always_inline]] static inline int test_group(Run& r, const CondGroup& g, bool alone, bool& used)
{
    StringNode* locals = r.a.locals ? *r.a.locals : nullptr;
    const std::size_t n = g.words.size();
    // The group's words count as the evaluator's visits: an empty loop
    // still sees Ctrl+Break and termination signals.
    if (!ident_count_visits(static_cast<int>(n)))
        return kCondEvalFailed;
    if (g.sides_only) {
        // Two whole numbers (the usual loop test): compared as they stand.
        std::string_view v[2];
        long long x[2] = {g.value[0], g.value[1]};
        bool whole = true;
        for (int side = 0; side < 2 && whole; ++side) {
            const PieceWord& w = g.words[side == 0 ? 0 : 2];
            if (g.whole[side]) {
                v[side] = w.text;
            } else {
                bool known = false;
                // The node read on the last pass, while no local went since.
                StringNode* local = w.local_list == locals && w.local_seen == var_locals_generation
                                        ? w.local
                                        : nullptr;
                v[side] = cut_long(var_find_view_whole(variable_name(w.text), locals, x[side], known, &local));
                w.local = local;
                w.local_list = locals;
                w.local_seen = var_locals_generation;
                whole = known || compare_whole(v[side], x[side]);
            }
        }
        if (whole) {
            used = true;
            if (!alone) {
                r.cond_v1.assign(v[0]);
                r.cond_v2.assign(v[1]);
            } else if (r.a.cond_slot) {
                store_compared(*r.a.cond_slot, v[0], v[1]);
            }
            return compare_wholes(g.compare, x[0], x[1]) ? kCondTrue : kCondFalse;
        }
    }
    if (r.cond_values.size() < n)
        r.cond_values.resize(n);
    r.cond_views.resize(n);
    // Values are seen where they are stored: nothing changes the store
    // before two whole numbers have been compared; a test that goes the
    // general way takes copies.
    for (std::size_t i = 0; i < n; ++i) {
        const PieceWord& w = g.words[i];
        if (w.cond_kind == kWordPlain) {
            r.cond_views[i] = w.text;
        } else if (w.cond_kind == kWordVariable) {
            r.cond_views[i] = cut_long(var_find_view(variable_name(w.text), locals));
        } else {
            // The word without its "!", seen where it stands.
            const std::string_view name = variable_name(std::string_view(w.text).substr(1));
            r.cond_values[i] = ident_negate(cut_long(var_find_view(name, locals)));
            r.cond_views[i] = r.cond_values[i];
        }
    }
    long long a = g.value[0], b = g.value[1];
    if (g.compare && (g.whole[0] || compare_whole(r.cond_views[0], a)) &&
        (g.whole[1] || compare_whole(r.cond_views[2], b))) {
        const std::string_view v1 = r.cond_views[0], v2 = r.cond_views[2];
        used = true;
        if (!alone) {
            r.cond_v1.assign(v1);
            r.cond_v2.assign(v2);
        } else if (r.a.cond_slot) {
            store_compared(*r.a.cond_slot, v1, v2);
        }
        return compare_wholes(g.compare, a, b) ? kCondTrue : kCondFalse;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (g.words[i].cond_kind == kWordVariable) {
            r.cond_values[i].assign(r.cond_views[i]);
            r.cond_views[i] = r.cond_values[i];
        }
    int group_used = 0;
    const int res = cond_test_values(r.cond_views.data(), n, r.a.conn, r.cond_v1, r.cond_v2,
                                     &group_used, &r.cond_op);
    if (res >= 0 && group_used) {
        used = true;
        if (alone && r.a.cond_slot)
            store_compared(*r.a.cond_slot, r.cond_v1, r.cond_v2);
    }
    return res;
}

// test_condition for a compiled condition: its groups tested from the left,
// each "&&" or "||" testing the next group or passing over it as the
// result so far asks, as the chain walk does.
int test_compiled_condition(Run& r, const CondPlan& cond, int which)
{
    const bool alone = cond.alone;
    bool used = false;
    int res = test_group(r, cond.groups[0], alone, used);
    int step = alone ? 0 : cond.after[0];
    while (res >= 0 && !alone) {
        const CondStep& s = cond.steps[static_cast<std::size_t>(step)];
        if (s.kind == 0)
            break;
        if (s.kind == 'a' || ((s.kind == '&') == (res == kCondTrue) && s.take < 0)) {
            res = kCondAmbiguous;
        } else if ((s.kind == '&') == (res == kCondTrue)) {
            res = test_group(r, cond.groups[static_cast<std::size_t>(s.take)], false, used);
            step = cond.after[static_cast<std::size_t>(s.take)];
        } else {
            step = s.skip;
        }
    }
    if (res == kCondEvalFailed)
        return -1;
    if (res < 0) {
        condition_error(which, res, r.cond_op);
        return -1;
    }
    if (used && !alone && r.a.cond_slot)
        store_compared(*r.a.cond_slot, r.cond_v1, r.cond_v2);
    return res == kCondTrue ? 1 : 0;
}

// run_control_words for a piece whose control word has a compiled condition
// and whose command is plain: tests the condition, and on a true test opens
// the blocks of the "{" words before the command as the token walk opens
// them. kStepGoOn leaves the command (words[plan.command] on) to run.
int run_compiled_control(Run& r, const PiecePlan& plan, int* result)
{
    const int which = plan.control;
    const std::vector<PieceWord>& words = plan.words;
    int res = test_compiled_condition(r, plan.cond, which);
    if (res < 0)
        return step_failed(r, result);
    std::size_t i = plan.cond.rest;
    if (res == 0) {
        if (which != 2)
            r.if_state = 2;
        // What follows the condition is skipped: a single command needs
        // nothing more; blocks opened and not closed in the piece are
        // skipped to their end without cutting the words again.
        const int opens = plan.rest_opens;
        if (!plan.rest_closes) {
            if (i < words.size() && is_char_word(words[i].text, '{') && !skip_in_line(r, plan, opens) &&
                !skip_blocks(r, opens)) {
                script_error_set(script_text(which == 2 ? 3426 : 3410));
                return step_failed(r, result);
            }
            return kStepNext;
        }
        toklist_clear(r.toks);
        for (; i < words.size(); ++i) {
            EvalToken* t = toklist_new_token(r.toks, words[i].text);
            t->blanks = words[i].blanks;
            toklist_append(r.toks, t);
        }
        if (!skip_rest(r)) {
            script_error_set(script_text(which == 2 ? 3426 : 3410));
            return step_failed(r, result);
        }
        return kStepNext;
    }
    int kind = 1;
    if (which == 2) {
        Block b;
        b.kind = 2;
        b.line = r.line;
        b.piece = r.cur_piece;
        b.single = !(i < words.size() && is_char_word(words[i].text, '{'));
        r.blocks.push_back(b);
        if (b.single)
            r.single_while_pending = true;
        else
            ++i;
        kind = 0;
    }
    for (; i < words.size() && is_char_word(words[i].text, '{'); ++i) {
        Block b;
        b.kind = kind;
        r.blocks.push_back(b);
        kind = 0;
    }
    // The command's word is no control word.
    r.if_state = 0;
    return kStepGoOn;
}

// /break and /continue: leave or restart the innermost loop.
int leave_loop(Run& r, int res, int* result)
{
    int w = -1;
    for (int i = static_cast<int>(r.blocks.size()) - 1; i >= 0; --i)
        if (r.blocks[static_cast<std::size_t>(i)].kind == 2) {
            w = i;
            break;
        }
    if (w < 0)
        return kStepNext;
    Block loop = r.blocks[static_cast<std::size_t>(w)];
    int open = 0;
    for (std::size_t i = static_cast<std::size_t>(w); i < r.blocks.size(); ++i)
        if (!(r.blocks[i].kind == 2 && r.blocks[i].single))
            ++open;
    r.blocks.resize(static_cast<std::size_t>(w));
    r.single_while_pending = false;
    if (!skip_blocks(r, open)) {
        *result = 0;
        return kStepStop;
    }
    if (res == -11)
        goto_piece(r, loop.line, loop.piece);
    return kStepNext;
}

// After the command of a while loop without braces: back to its test.
void end_single_while(Run& r)
{
    if (!r.single_while_pending)
        return;
    r.single_while_pending = false;
    if (!r.blocks.empty() && r.blocks.back().kind == 2 && r.blocks.back().single) {
        Block b = r.blocks.back();
        r.blocks.pop_back();
        goto_piece(r, b.line, b.piece);
    }
}

}  // namespace script_exec
