/*
 * Evaluates script lines. A line is split into a doubly linked list of word tokens. Bracket groups
 * "[ ... ]" are evaluated first, innermost first. A plain walk then turns each raw token into its
 * final value (variables, $N parameters, built-in identifiers, event identifiers and aliases),
 * "$+" joins its neighbours, and the final tokens are joined back into one line. Evaluator carries
 * one walk's arguments, token list and visit count: eval_range drives the passes, eval_one
 * dispatches on a token's first characters, and eval_dollar with call_handler run identifiers and
 * re-walk their argument tokens while a handler asks for them. The code shares a nesting depth
 * (entered and left around each ident_eval_tokens), a break-key counter, a global pool of spare
 * tokens and a queue of frees deferred while a script is nested.
 */
#include "script/eval/evaluate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/number_text.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "script/events/remote_files.h"
#include "script/eval/alias_calls.h"
#include "script/eval/identifier_table.h"
#include "script/exec/script_errors.h"
#include "platform/platform_utils.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_text.h"
#include "script/stores/variables.h"

// Depth of evaluations now running: script_nesting_enter_eval raises it, and ident_eval_tokens
// pairs that with script_nesting_leave on every return through its Leave guard.
int script_nesting = 0;

// Set while g_frees_waiting holds entries, so callers can test cheaply whether script_free_waiting
// has anything to do.
bool script_frees_waiting = false;

namespace {
std::vector<std::pair<void (*)(void*), void*>> g_frees_waiting;
}

// Frees at once when no evaluation is nested (script_nesting <= 0); otherwise the pair is queued
// so the object is not freed under a running script, and script_free_waiting frees it later.
void script_free_when_idle(void (*free_it)(void*), void* what)
{
    if (script_nesting <= 0) {
        free_it(what);
        return;
    }
    g_frees_waiting.emplace_back(free_it, what);
    script_frees_waiting = true;
}

void script_free_waiting()
{
    // A free runs no script, so nothing is added meanwhile.
    std::vector<std::pair<void (*)(void*), void*>> frees;
    // The queue is swapped into a local vector first, so the loop walks a vector that no free can
    // change, and the global is already empty and the flag already cleared when the frees run.
    frees.swap(g_frees_waiting);
    script_frees_waiting = false;
    for (const auto& [free_it, what] : frees)
        free_it(what);
}

namespace {

// Caps the visits counted in one pass of eval_range; past it, count_visit reports
// script_text(2302) and the walk fails.
constexpr int kMaxVisits = 100000;
// Bound for every retry loop here: passes of eval_range, re-evaluations of one argument, handler
// re-calls, restarts of bracket_pass and the retries of ident_eval_tokens while it returns -1.
constexpr int kMaxPasses = 200;
// Shared by every Evaluator and by ident_count_visits, so the break key is polled about once per
// 26 counted visits, whichever evaluation counts them.
int break_counter = 0;

// Only "$+" followed by something other than "(" or a blank counts as the join operator: "$+" and
// "$+x" count, while "$+(a)" and "$+ b" do not.
inline bool is_plus_token(const EvalToken* t)
{
    const std::string& s = t->text;
    return s.size() >= 2 && s[0] == '$' && s[1] == '+' && !(s.size() >= 3 && s[2] == '(') &&
           !(s.size() >= 3 && s[2] == ' ');
}

// Resolves the connection when it is no longer live: the window's
// connection, else the current one (and its status window).
bool resolve_conn(EvalArgs& a)
{
    if (conn_is_live(a.conn))
        return true;
    // When the connection is gone, the window's own connection is tried first. Only when that
    // gives none does the current connection take over, and the window then becomes that
    // connection's status window (null if it has none).
    Connection* c = a.window ? conn_of_window(a.window) : nullptr;
    if (!c) {
        c = conn_current();
        if (c) {
            WindowRecord* status = win_find_by_type(kWinStatus, c);
            a.window = status ? status->hwnd.get() : nullptr;
        }
    }
    a.conn = c;
    // False leaves a.conn null, and ident_eval_tokens then fails.
    return c != nullptr;
}

// The running event's own identifier, when an event runs and its
// identifiers are there to answer.
bool event_value(EventContext* ctx, std::string_view name, std::string* out)
{
    // Needs both an event context and a registered script_event_ident_value hook; in every other
    // case it is false, and callers fall back to their other sources.
    return ctx && script_event_ident_value && script_event_ident_value(ctx, name, out);
}

// Break check every 26 visits (counter shared by every evaluation).
bool break_pressed()
{
    // A pressed break key beeps, reports script_text(2301) and returns true, which stops the
    // evaluation.
    if (key_break_pressed()) {
        script_beep_error(1);
        script_error(nullptr, script_text(2301), {}, 6);
        return true;
    }
    return false;
}

inline bool break_check()
{
    // Example: the 26th call raises the counter to 26, resets it to 0 and polls the key; the 25
    // calls before it return true without polling.
    if (++break_counter > 25) {
        break_counter = 0;
        return !break_pressed();
    }
    return true;
}

}  // namespace

// Counts `visits` at once against the same shared counter; the key is polled only when the total
// passes 25. Returns false when break was pressed.
bool ident_count_visits(int visits)
{
    break_counter += visits;
    if (break_counter <= 25)
        return true;
    break_counter = 0;
    return !break_pressed();
}

namespace {

// One walk over args.tokens: `list` refers to that same list, and `visits` counts the tokens
// visited in the current pass of eval_range.
struct Evaluator {
    EvalArgs& a;
    TokenList& list;
    int visits = 0;

    Evaluator(EvalArgs& args) : a(args), list(*args.tokens) {}

    int eval_one(EvalToken* t, EvalToken** next_out);
    int eval_dollar(EvalToken* t, std::string_view name, int must_not_empty, int no_alias,
                    int channel_prefix, EvalToken** next_out);
    int call_handler(IdentHandler h, const IdentEntry* entry, EvalToken* t, std::string& value);
    int eval_args(EvalToken* id);
    int finish_value(EvalToken* t, std::string& value, int result, int must_not_empty,
                     int channel_prefix);
    int eval_range(EvalToken* first, EvalToken* stop, bool group);
    int bracket_pass();
    bool resolve_plus();
    // Fails with script_text(2302) after kMaxVisits visits; otherwise the visit goes on to the
    // shared break check.
    bool count_visit()
    {
        if (++visits > kMaxVisits) {
            script_beep_error(1);
            script_error(nullptr, script_text(2302), {}, 6);
            return false;
        }
        return break_check();
    }
};

// Whether a token's text holds a blank (most are short words).
inline bool has_blank(const std::string& s)
{
    // Both branches give the same answer: short texts are scanned inline and longer ones with
    // find.
    if (s.size() > 32)
        return s.find(' ') != std::string::npos;
    for (char c : s)
        if (c == ' ')
            return true;
    return false;
}

// Marks the token final with its text as it stands. kTokEmpty mirrors an empty text, and
// kTokBlankBefore is set on every token but the head; ident_eval_join uses that flag to put a
// blank before the token.
void set_final_literal(TokenList& list, EvalToken* t)
{
    t->state = kTokFinal;
    if (t->text.empty())
        t->flags |= kTokEmpty;
    else
        t->flags &= ~kTokEmpty;
    if (t != list.head)
        t->flags |= kTokBlankBefore;
    else
        t->flags &= ~kTokBlankBefore;
}

} // namespace

// ---------------------------------------------------------------------------
// Token lists.

namespace {

// Tokens of lists that ended, kept for the lists that follow: every alias
// call, event line and nested evaluation makes a list of its own, and would
// otherwise go back to the allocator for each of its tokens. Bounded; the
// interpreter runs on the user-interface thread only.
EvalToken* spare_tokens = nullptr;
// Number of tokens on spare_tokens, kept beside the list so the cap can be tested without walking
// it.
std::size_t spare_count = 0;
constexpr std::size_t kMaxSpareTokens = 4096;

} // namespace

// toklist_clear first moves every live token into the list's own pool; the pool's tokens then go
// to the global spares while fewer than kMaxSpareTokens are kept there, and the rest are deleted.
TokenList::~TokenList()
{
    toklist_clear(*this);
    while (pool) {
        EvalToken* n = pool->next;
        if (spare_count < kMaxSpareTokens) {
            pool->next = spare_tokens;
            spare_tokens = pool;
            ++spare_count;
        } else {
            delete pool;
        }
        pool = n;
    }
}

EvalToken* toklist_new_token(TokenList& list, std::string_view text)
{
    EvalToken* t;
    // A list takes one spare token from the global pool, and only when its own pool is empty; each
    // later call takes another in the same way.
    if (!list.pool && spare_tokens) {
        list.pool = spare_tokens;
        spare_tokens = spare_tokens->next;
        list.pool->next = nullptr;
        --spare_count;
    }
    if (list.pool) {
        t = list.pool;
        list.pool = t->next;
        // A pooled token keeps its text's storage: emptied and refilled
        // (cheaper than a general assignment, which allows overlap).
        t->text.clear();
        t->text.append(text);
        // A reused token is reset to raw with no arguments, no flags and a single blank before it.
        t->state = kTokRaw;
        t->argc = 0;
        t->flags = 0;
        t->blanks = 1;
    } else {
        t = new EvalToken;
        t->text.assign(text);
    }
    // Both paths hand back an unlinked token; the caller must append it or insert it.
    t->next = t->prev = nullptr;
    return t;
}

void toklist_append(TokenList& list, EvalToken* tok)
{
    tok->next = nullptr;
    tok->prev = list.tail;
    if (list.tail)
        list.tail->next = tok;
    else
        list.head = tok;
    list.tail = tok;
    ++list.count;
}

// A null pos inserts at the head. Both branches update tail when the new token ends up last.
void toklist_insert_after(TokenList& list, EvalToken* pos, EvalToken* tok)
{
    if (!pos) {
        tok->prev = nullptr;
        tok->next = list.head;
        if (list.head)
            list.head->prev = tok;
        else
            list.tail = tok;
        list.head = tok;
    } else {
        tok->prev = pos;
        tok->next = pos->next;
        if (pos->next)
            pos->next->prev = tok;
        else
            list.tail = tok;
        pos->next = tok;
    }
    ++list.count;
}

// Fixes the neighbours (or head and tail), lowers count and clears the token's links; the token is
// neither freed nor pooled here.
void toklist_unlink(TokenList& list, EvalToken* tok)
{
    if (tok->prev)
        tok->prev->next = tok->next;
    else
        list.head = tok->next;
    if (tok->next)
        tok->next->prev = tok->prev;
    else
        list.tail = tok->prev;
    --list.count;
    tok->next = tok->prev = nullptr;
}

// Returns the token that followed, so a walk can go on from it. The removed token goes to the
// list's pool, and a text whose capacity passed 512 bytes releases its storage, so pooled tokens
// hold no large buffers.
EvalToken* toklist_remove(TokenList& list, EvalToken* tok)
{
    EvalToken* next = tok->next;
    toklist_unlink(list, tok);
    tok->next = list.pool;
    if (tok->text.capacity() > 512)
        std::string().swap(tok->text);
    list.pool = tok;
    return next;
}

void toklist_clear(TokenList& list)
{
    while (list.head)
        toklist_remove(list, list.head);
}

// Splits on spaces only, so runs of blanks make no empty tokens. blanks records the run before
// each token (leading blanks included) when it is longer than one, capped at kLongText: "a   b"
// gives "b" blanks 3, and "a b" gives 1.
void toklist_split(TokenList& list, std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const std::size_t run = i;
        while (i < n && text[i] == ' ')
            ++i;
        if (i >= n)
            break;
        std::size_t j = i;
        while (j < n && text[j] != ' ')
            ++j;
        EvalToken* t = toklist_new_token(list, text.substr(i, j - i));
        t->blanks = i - run > 1 ? static_cast<int>(std::min<std::size_t>(i - run, kLongText)) : 1;
        toklist_append(list, t);
        i = j;
    }
}

// ---------------------------------------------------------------------------

int script_nesting_tripped = 0;
// How often script_nesting_reset_trip has cleared a trip; once it reaches kScriptNestingClears, a
// trip is no longer cleared.
int script_nesting_clears = 0;

// Clears a trip, so script_nesting_enter works again, but only kScriptNestingClears times in all.
void script_nesting_reset_trip()
{
    if (!script_nesting_tripped || script_nesting_clears >= kScriptNestingClears)
        return;
    script_nesting_tripped = 0;
    ++script_nesting_clears;
}

// Keeps the highest kind value seen and sets script_text(2234) as the error unless another error
// is already pending. Always returns 0, so callers can return its result directly.
int script_nesting_trip(int kind)
{
    if (script_nesting_tripped < kind)
        script_nesting_tripped = kind;
    if (!script_error_pending())
        script_error_set(script_text(2234));
    return 0;
}

// Once tripped, every enter fails and reports the trip again, until script_nesting_reset_trip
// clears it.
int script_nesting_enter()
{
    if (script_nesting_tripped)
        return script_nesting_trip(script_nesting_tripped);
    return script_nesting_enter_eval();
}

// Fails with the hard kind at kScriptHardNesting levels; otherwise it counts one more level.
int script_nesting_enter_eval()
{
    if (script_nesting >= kScriptHardNesting)
        return script_nesting_trip(kScriptNestingHard);
    ++script_nesting;
    return 1;
}

// The value is cut to kLongText on a UTF-8 character boundary before it is stored, then the token
// is marked final.
void arg_node_set_value(TokenList& list, EvalToken* tok, std::string_view value)
{
    tok->text.assign(value.substr(0, utf8_cut_length(value, kLongText)));
    set_final_literal(list, tok);
}

// Only final, non-empty tokens contribute. A blank goes before each token flagged kTokBlankBefore
// unless the output is still empty; with keep_runs, a recorded run is kept, so blanks 3 gives
// three spaces. The first token that would pass kLongText ends the join, and it and every token
// after it are dropped.
void ident_eval_join(const TokenList& list, std::string& out, bool keep_runs)
{
    out.clear();
    for (const EvalToken* t = list.head; t; t = t->next) {
        if (t->state != kTokFinal || (t->flags & kTokEmpty) || t->text.empty())
            continue;
        std::size_t gap = 0;
        if (!out.empty() && (t->flags & kTokBlankBefore))
            gap = keep_runs && t->blanks > 1 ? static_cast<std::size_t>(t->blanks) : 1;
        if (out.size() + gap + t->text.size() > kLongText)
            break;
        out.append(gap, ' ');
        out += t->text;
    }
}

// Numbers negate by value: "0" gives "1", and "2.5" gives "0". The empty text or "$false" gives
// "$true", and "$true" gives "$false" (any case). Any other text gives the empty text.
std::string ident_negate(std::string_view v)
{
    if (arg_is_number(v))
        return number_read(v) == 0.0 ? "1" : "0";
    if (v.empty() || text_equal_nocase(v, "$false"))
        return "$true";
    if (text_equal_nocase(v, "$true"))
        return "$false";
    return std::string();
}

// Evaluates `text` as a line of its own in a fresh token list at `depth`. The outer arguments are
// copied, but command-line and channel-prefix handling are off. Leading "{" tokens are dropped, so
// a text of only braces and blanks gives an empty `out` and 1. A result of -1 is retried up to
// kMaxPasses times; 0 or a final -1 return 0.
int ident_eval_line(EvalArgs& args, std::string_view text, std::string& out, int depth)
{
    out.clear();
    TokenList sub;
    toklist_split(sub, text);
    while (sub.head && (std::string_view(sub.head->text) == "{"))
        toklist_remove(sub, sub.head);
    if (!sub.head)
        return 1;
    EvalArgs nested = args;
    nested.tokens = &sub;
    nested.depth = depth;
    nested.command_line = 0;
    nested.channel_prefix = 0;
    int r;
    int guard = 0;
    do {
        r = ident_eval_tokens(nested);
    } while (r == -1 && ++guard < kMaxPasses);
    if (r == 0 || r == -1)
        return 0;
    ident_eval_join(sub, out);
    return 1;
}

// ---------------------------------------------------------------------------
// The walk.

int Evaluator::finish_value(EvalToken* t, std::string& value, int result, int must_not_empty,
                            int channel_prefix)
{
    // Result 3 means the handler's value is itself a line to evaluate, one level deeper; 2 means
    // the value is plain text.
    if (result == 3 && !value.empty()) {
        std::string line;
        line.swap(value);
        if (!ident_eval_line(a, line, value, a.depth + 1))
            return 0;
    }
    // The channel types come from the connection, else "#&". With "#&", "foo" becomes "#foo" and
    // "&foo" stays as it is.
    if (channel_prefix && !value.empty()) {
        std::string types = (a.conn && !a.conn->chan_types.empty()) ? a.conn->chan_types : "#&";
        if (types.find(value[0]) == std::string::npos)
            value.insert(value.begin(), '#');
    }
    // An empty value where one is required fails the token and leaves its text untouched.
    if (must_not_empty && value.empty())
        return 0;
    arg_node_set_value(list, t, value);
    return 1;
}

// Walks the argument tokens of an identifier until every one is final.
int Evaluator::eval_args(EvalToken* id)
{
    // An identifier's arguments are the argc tokens right after its own token.
    EvalToken* arg = id->next;
    for (int k = 0; k < id->argc && arg; ++k) {
        int guard = 0;
        while (arg->state != kTokFinal) {
            if (!count_visit())
                return 0;
            if (++guard > kMaxPasses) {
                script_error(nullptr, script_text(2302), {}, 6);
                return 0;
            }
            EvalToken* next = nullptr;
            EvalToken* before = arg->prev;
            int r = eval_one(arg, &next);
            if (r <= 0)
                return r;
            // The token may have been replaced; find it again from its place.
            arg = before ? before->next : list.head;
            if (!arg)
                return 1;
            if (arg->state == kTokPlusWait) {
                // A lone $+ as an argument has nothing to join: it is empty.
                arg->text.clear();
                set_final_literal(list, arg);
            }
        }
        arg = arg->next;
    }
    return 1;
}

// A handler answer of 1 asks for its argument tokens to be evaluated: the loop evaluates them with
// eval_args and calls the handler again, up to kMaxPasses times. Any other answer is returned.
// scratch and work use the args' buffers when present, else locals of this call.
int Evaluator::call_handler(IdentHandler h, const IdentEntry* entry, EvalToken* t,
                            std::string& value)
{
    std::string scratch_local, work_local;
    IdentCall call;
    call.args = &a;
    call.list = &list;
    call.token = t;
    call.value = &value;
    call.scratch = a.scratch_buf ? a.scratch_buf : &scratch_local;
    call.work = a.error_buf ? a.error_buf : &work_local;
    call.name = entry ? std::string_view(entry->name) : std::string_view();
    call.variant = entry ? entry->variant : 0;
    int guard = 0;
    for (;;) {
        value.clear();
        int r = ident_call(entry, h, call);
        if (r != 1)
            return r;
        if (++guard > kMaxPasses) {
            script_error(nullptr, script_text(2302), {}, 6);
            return 0;
        }
        if (t->argc > 0) {
            int e = eval_args(t);
            if (e <= 0)
                return e;
        }
    }
}

int Evaluator::eval_dollar(EvalToken* t, std::string_view name, int must_not_empty, int no_alias,
                           int channel_prefix, EvalToken** next_out)
{
    std::string value;
    // $N parameters.
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
        if (a.params)
            arg_param_range(name, value, *a.params, channel_prefix ? '#' : 0, a.conn);
        else {
            static const std::vector<std::string> none;
            arg_param_range(name, value, none, channel_prefix ? '#' : 0, a.conn);
        }
        if (must_not_empty && value.empty())
            return 0;
        arg_node_set_value(list, t, value);
        *next_out = t->next;
        return 1;
    }
    // $( is $eval(.
    if (!name.empty() && name[0] == '(') {
        std::string text = "eval" + std::string(name);
        // The token's text is rewritten so that `name` views the new text: "$(%x)" becomes
        // "$eval(%x)" and is looked up as eval.
        t->text = "$" + text;
        name = std::string_view(t->text).substr(1);
    }
    char first = name.empty() ? 0 : text_lower_char(name[0]);
    // A lone "$!" takes the last input (empty when there is none). "$!name" is not evaluated: it
    // becomes the literal text "$name", or "$$name" in the form that must not be empty.
    if (first == '!') {
        if (name.size() == 1) {
            value = a.last_input ? *a.last_input : std::string();
        } else {
            value = (must_not_empty ? "$$" : "$") + std::string(name.substr(1));
            arg_node_set_value(list, t, value);
            *next_out = t->next;
            return 1;
        }
        int r = finish_value(t, value, 2, must_not_empty, 0);
        *next_out = t->next;
        return r;
    }
    // "$*" becomes the marker "`~$*" and sets *has_star; ident_eval_text empties a result that
    // starts with the marker.
    if (first == '*' && name.size() == 1) {
        if (a.has_star)
            *a.has_star = 1;
        arg_node_set_value(list, t, "`~$*");
        *next_out = t->next;
        return 1;
    }
    // Bare $chan, $nick and $address give way to the event's own.
    if (a.event_ctx && (text_equal_nocase(name, "chan") || text_equal_nocase(name, "nick") ||
                        text_equal_nocase(name, "address"))) {
        if (event_value(a.event_ctx, name, &value)) {
            int r = finish_value(t, value, 2, must_not_empty, channel_prefix);
            *next_out = t->next;
            return r;
        }
    }
    // Built-ins come first; an entry without a handler answers through id_not_available.
    const IdentEntry* entry = ident_lookup(name);
    int r;
    if (entry) {
        IdentHandler h = entry->handler ? entry->handler : id_not_available;
        r = call_handler(h, entry, t, value);
    } else {
        // Not a built-in: the event's identifiers, then an alias.
        std::string_view bare = name.substr(0, name.find('('));
        if (a.event_ctx && bare.size() == name.size() &&
            event_value(a.event_ctx, bare, &value)) {
            r = 2;
        } else if (no_alias) {
            value.clear();
            r = call_handler(id_absent, nullptr, t, value);
        } else {
            r = call_handler(ident_call_alias, nullptr, t, value);
        }
    }
    // 0 and -1 pass up unchanged. Every other answer except 3 counts as 2, a plain value.
    if (r == 0 || r == -1)
        return r;
    if (r != 2 && r != 3)
        r = 2;
    int ok = finish_value(t, value, r, must_not_empty, channel_prefix);
    *next_out = t->next;
    return ok;
}

int Evaluator::eval_one(EvalToken* t, EvalToken** next_out)
{
    *next_out = t->next;
    std::string& s = t->text;
    if (s.empty()) {
        set_final_literal(list, t);
        return 1;
    }
    // A substituted text holding blanks.
    if (has_blank(s)) {
        // A substituted "$+ " at the front is stripped and the rest evaluated again: "$+ %a b" is
        // walked as "%a b".
        if (s.size() > 3 && s[0] == '$' && s[1] == '+' && s[2] == ' ') {
            s.erase(0, 3);
            return eval_one(t, next_out);
        }
        // Only texts that tok_needs_eval flags are evaluated, as a line of their own at the same
        // depth; the rest stay as literal text.
        if (tok_needs_eval(s, ' ')) {
            std::string value;
            std::string line = s;
            if (!ident_eval_line(a, line, value, a.depth))
                return 0;
            arg_node_set_value(list, t, value);
        } else {
            set_final_literal(list, t);
        }
        return 1;
    }
    char c0 = s[0];
    if (c0 == '#') {
        // A lone "#" is the event's channel when that is non-empty, else the channel name of the
        // window.
        if (s.size() == 1) {
            std::string value;
            if (!(a.event_ctx && event_value(a.event_ctx, "chan", &value) &&
                  !value.empty())) {
                value.clear();
                win_channel_name_append(a.window, value);
            }
            arg_node_set_value(list, t, value);
            return 1;
        }
        // "#$name" evaluates name and puts a channel prefix in front when needed; "#$$name" also
        // requires a non-empty value. Any other "#..." word is literal.
        if (s[1] == '$' && s.size() > 2) {
            std::string name = s.substr(2);
            int must = 0;
            std::string_view nv = name;
            if (nv.size() > 1 && nv[0] == '$') {
                must = 1;
                nv.remove_prefix(1);
            }
            return eval_dollar(t, nv, must, 0, 1, next_out);
        }
        set_final_literal(list, t);
        return 1;
    }
    // Only in conditions: "!$x" or "!%x" evaluates the rest and negates the result with
    // ident_negate, so %x holding 0 gives "1" and %x holding "abc" gives the empty text. A result
    // that is not final (a waiting $+) gets its "!" back instead.
    if (a.in_condition && c0 == '!' && s.size() > 1 && (s[1] == '$' || s[1] == '%')) {
        std::string inner = s.substr(1);
        EvalToken* before = t->prev;
        s = inner;
        int r = eval_one(t, next_out);
        if (r <= 0)
            return r;
        // t may have been replaced during evaluation, so the token is found again from its left
        // neighbour.
        EvalToken* cur = before ? before->next : list.head;
        if (cur && cur->state == kTokFinal) {
            std::string neg = ident_negate(cur->text);
            arg_node_set_value(list, cur, neg);
        } else if (cur) {
            cur->text.insert(cur->text.begin(), '!');
        }
        return 1;
    }
    if (c0 == '%' && s.size() == 1) {
        // A lone "%" (the remainder operator, a percent sign) is text.
        set_final_literal(list, t);
        return 1;
    }
    if (c0 == '%') {
        // "%name = value" as a command is a /set of that variable.
        if (a.command_line && t == list.head && t->next && t->next->text == "=") {
            EvalToken* eq = t->next;
            eq->text = s;
            eq->flags |= kTokKeepName | kTokBlankBefore;
            eq->flags &= ~static_cast<unsigned>(kTokEmpty);
            set_final_literal(list, eq);
            t->flags &= ~static_cast<unsigned>(kTokEmpty);
            arg_node_set_value(list, t, "set");
            set_final_literal(list, t);
            *next_out = eq->next;
            return 1;
        }
        // position counts the tokens after the command name, up to this one, that do not start
        // with "-": in "inc -c %x", %x is at position 1, with before "-c" and before2 empty.
        // var_keep_name then decides whether the name stays unevaluated.
        if (a.command_line && t != list.head && list.head) {
            int position = 0;
            std::string_view before, before2;
            for (EvalToken* p = list.head->next; p && p != t->next; p = p->next) {
                if (p->text.empty() || p->text[0] != '-')
                    ++position;
                if (p != t) {
                    before2 = before;
                    before = p->text;
                }
            }
            if (var_keep_name(list.head->text, position, s, t->next == nullptr, before, before2)) {
                t->flags |= kTokKeepName;
                set_final_literal(list, t);
                return 1;
            }
        }
        // The value goes straight into the token; the name is copied out
        // of it first.
        char short_name[32];
        std::string long_name;
        std::string_view name = std::string_view(s).substr(1);
        if (name.size() <= sizeof short_name) {
            std::copy(name.begin(), name.end(), short_name);
            name = std::string_view(short_name, name.size());
        } else {
            long_name.assign(name);
            name = long_name;
        }
        // var_find writes the value into t->text, which is why the name was copied out first; the
        // result is then cut to kLongText.
        var_find(name, &t->text, a.locals ? *a.locals : nullptr);
        utf8_cut(t->text, kLongText);
        set_final_literal(list, t);
        return 1;
    }
    // A lone "{" or "}" is dropped from the list, and the walk goes on with the token after it.
    if ((c0 == '{' || c0 == '}') && s.size() == 1) {
        *next_out = toklist_remove(list, t);
        return 1;
    }
    if (c0 != '$') {
        // Of the plain words only "=$nick" is an event identifier: "chan"
        // or "nick" written as words stay words.
        if (a.event_ctx && c0 == '=' && s.size() > 1 && s[1] == '$') {
            std::string value;
            if (event_value(a.event_ctx, s, &value)) {
                arg_node_set_value(list, t, value);
                return 1;
            }
        }
        // Outside an event "=$nick" names the DCC chat of the window: "="
        // and the partner's nick, which the bare $nick gives there.
        if (c0 == '=' && text_equal_nocase(std::string_view(s).substr(1), "$nick")) {
            const IdentEntry* entry = ident_lookup("nick");
            std::string value;
            // The DCC form is used only when the nick handler answers 2 with a non-empty value;
            // otherwise the word stays literal.
            if (entry && entry->handler && call_handler(entry->handler, entry, t, value) == 2 && !value.empty()) {
                arg_node_set_value(list, t, "=" + value);
                return 1;
            }
        }
        set_final_literal(list, t);
        return 1;
    }
    // "$..."
    if (s.size() == 1) {
        set_final_literal(list, t);
        return 1;
    }
    // "$$name" must not be empty: an empty value fails the token, and the failure ends the walk. A
    // lone "$$" stays literal, and "$$!name" becomes the literal "$$name".
    if (s[1] == '$') {
        if (s.size() == 2) {
            set_final_literal(list, t);
            return 1;
        }
        std::string name = s.substr(2);
        if (name[0] == '!' && name.size() > 1) {
            arg_node_set_value(list, t, "$$" + name.substr(1));
            return 1;
        }
        return eval_dollar(t, name, 1, 0, 0, next_out);
    }
    // "$~name" is evaluated without alias lookup; a lone "$~" stays literal.
    if (s[1] == '~') {
        if (s.size() == 2) {
            set_final_literal(list, t);
            return 1;
        }
        std::string name = s.substr(2);
        return eval_dollar(t, name, 0, 1, 0, next_out);
    }
    // In the plain walk a join waits for resolve_plus, which runs once its neighbours are final.
    if (s[1] == '+' && is_plus_token(t)) {
        t->state = kTokPlusWait;
        return 1;
    }
    std::string name = s.substr(1);
    return eval_dollar(t, name, 0, 0, 0, next_out);
}

// Evaluates the tokens from first up to (not including) stop until all are
// final. In group mode a $+ joins its left neighbour's value with the right
// neighbour's raw text, which is then evaluated as a token of its own.
int Evaluator::eval_range(EvalToken* first, EvalToken* stop, bool group)
{
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // visits is reset on each pass, so kMaxVisits bounds a single pass, not the whole
        // evaluation.
        visits = 0;
        bool again = false;
        EvalToken* t = first;
        while (t && t != stop) {
            if (!count_visit())
                return 0;
            // kTokAgain asks for a final token to be evaluated once more; it is turned raw again
            // here.
            if (t->state == kTokFinal && !(t->flags & kTokAgain)) {
                t = t->next;
                continue;
            }
            if (t->flags & kTokAgain) {
                t->flags &= ~kTokAgain;
                t->state = kTokRaw;
            }
            // Inside a group, "[ $ $+ nick ]" joins the literal "$" with the raw "nick" into
            // "$nick". That token is raw and is evaluated next as an identifier.
            if (group && is_plus_token(t)) {
                EvalToken* left = t->prev;
                EvalToken* right = t->next;
                bool left_in = left && t != first;
                if (left_in && right && right != stop) {
                    std::string joined = (left->flags & kTokEmpty) ? std::string() : left->text;
                    joined += right->text;
                    if (joined.size() > kLongText) {
                        ident_error(t, nullptr, 9);
                        return 0;
                    }
                    // When left was the group's first token, the group now starts at right.
                    if (left == first)
                        first = right;
                    toklist_remove(list, left);
                    toklist_remove(list, t);
                    right->text = std::move(joined);
                    right->state = kTokRaw;
                    right->flags &= ~(kTokEmpty);
                    t = right;
                    continue;
                }
                // A "$+" that opens its group joins the token before the group
                // with the right neighbour's raw text ("%v. [ $+ [ $nick ] ]"),
                // and the joined token waits there for the plain walk, which
                // evaluates it as the name it now spells.
                if (left && t == first && right && right != stop &&
                    !(left->state == kTokRaw && left->text == "[")) {
                    std::string joined = (left->flags & kTokEmpty) ? std::string() : left->text;
                    joined += right->text;
                    if (joined.size() > kLongText) {
                        ident_error(t, nullptr, 9);
                        return 0;
                    }
                    left->text = std::move(joined);
                    left->state = kTokRaw;
                    left->flags &= ~(kTokEmpty);
                    toklist_remove(list, t);
                    // The group now starts after right, or is empty (first = stop) when right was
                    // its last token.
                    first = toklist_remove(list, right);
                    if (!first)
                        first = stop;
                    t = first;
                    continue;
                }
                // A "$+" that lacks a neighbour inside the group waits; resolve_plus handles it in
                // the plain walk.
                t->state = kTokPlusWait;
                t = t->next;
                continue;
            }
            EvalToken* before = t->prev;
            bool was_first = (t == first);
            EvalToken* next = nullptr;
            int r = eval_one(t, &next);
            if (r <= 0)
                return r;
            // eval_one may replace the first token, so first is found again from its left
            // neighbour.
            if (was_first)
                first = before ? before->next : list.head;
            t = next;
        }
        if (!group) {
            // A plain walk covers the whole list; the joins may have dropped
            // its first token (a "$+" at the head).
            if (!resolve_plus())
                return 0;
            first = list.head;
        }
        // Another pass runs while any token in range is raw or marked again, or, in the plain
        // walk, a "$+" still waits; a join that made a raw text is one such case.
        for (EvalToken* u = first; u && u != stop; u = u->next)
            if ((u->state == kTokRaw) || (u->flags & kTokAgain) ||
                (!group && u->state == kTokPlusWait)) {
                again = true;
                break;
            }
        if (!again)
            return 1;
    }
    // After kMaxPasses passes without settling, script_text(2302) is echoed to the window in the
    // info colour and the walk fails.
    if (a.window || true)
        script_echo_line(a.window, script_text(2302), kColourInfo);
    return 0;
}

// Joins "a $+ b" once both neighbours are final. False, with the error
// recorded, when a joined text would pass 4,150 characters.
bool Evaluator::resolve_plus()
{
    EvalToken* t = list.head;
    while (t) {
        if (t->state != kTokPlusWait) {
            t = t->next;
            continue;
        }
        EvalToken* left = t->prev;
        EvalToken* right = t->next;
        // A "$+" at either end of the list has nothing to join and is dropped.
        if (!left || !right) {
            t = toklist_remove(list, t);
            continue;
        }
        // Of "$+ $+", the first is dropped, and the second then joins the neighbours.
        if (right->state == kTokPlusWait || is_plus_token(right)) {
            t = toklist_remove(list, t);
            continue;
        }
        // The neighbours are not final yet; the join is tried again on a later pass.
        if (left->state != kTokFinal || right->state != kTokFinal) {
            t = t->next;
            continue;
        }
        std::string joined;
        if (!(left->flags & kTokEmpty))
            joined = left->text;
        if (!(right->flags & kTokEmpty))
            joined += right->text;
        if (joined.size() > kLongText) {
            ident_error(t, nullptr, 9);
            return false;
        }
        // The joined token keeps left's blank flag, and right's is dropped: "x a $+ b" joins to "x
        // ab".
        bool blank = (left->flags & kTokBlankBefore) != 0;
        left->text = std::move(joined);
        left->state = kTokFinal;
        if (left->text.empty())
            left->flags |= kTokEmpty;
        else
            left->flags &= ~kTokEmpty;
        if (blank)
            left->flags |= kTokBlankBefore;
        toklist_remove(list, t);
        // The walk goes on after right, which has been merged into left.
        t = toklist_remove(list, right);
    }
    return true;
}

// Each "]" closes the last "[" still open, so inner groups are evaluated before the groups that
// hold them.
int Evaluator::bracket_pass()
{
    std::vector<EvalToken*> open;
    int restarts = 0;
restart:
    open.clear();
    for (EvalToken* t = list.head; t;) {
        if (!count_visit())
            return 0;
        if (t->state != kTokRaw) {
            t = t->next;
            continue;
        }
        const std::string& s = t->text;
        if (s.empty() || (s[0] != '[' && s[0] != ']')) {
            t = t->next;
            continue;
        }
        // "[[" and "]]" are escapes for literal brackets.
        if (s == "[[") {
            arg_node_set_value(list, t, "[");
            t = t->next;
            continue;
        }
        if (s == "]]") {
            arg_node_set_value(list, t, "]");
            t = t->next;
            continue;
        }
        if (s == "[") {
            open.push_back(t);
            t = t->next;
            continue;
        }
        // A "]" with no "[" open stays as literal text.
        if (s != "]" || open.empty()) {
            set_final_literal(list, t);
            t = t->next;
            continue;
        }
        EvalToken* o = open.back();
        open.pop_back();
        // An empty group "[ ]" is removed with both of its brackets, and the scan starts again
        // from the head with no "[" open, at most kMaxPasses times.
        if (o->next == t) {
            toklist_remove(list, o);
            toklist_remove(list, t);
            if (++restarts > kMaxPasses)
                return 0;
            goto restart;
        }
        EvalToken* first = o->next;
        EvalToken* last = t->prev;
        EvalToken* stop = t->next;
        toklist_remove(list, o);
        toklist_remove(list, t);
        // A group of one token is made raw again even when an inner group already made it final,
        // so "[ [ %x ] ]" evaluates the value of %x once more.
        if (first == last) {
            first->state = kTokRaw;
            first->flags &= ~kTokEmpty;
        }
        int r = eval_range(first, stop, true);
        if (r <= 0)
            return r;
        // The scan goes on after the closed group.
        t = stop;
    }
    // Unmatched "[" stay as literal text.
    for (EvalToken* o : open)
        if (o->state == kTokRaw)
            set_final_literal(list, o);
    return 1;
}

// ---------------------------------------------------------------------------

int ident_eval_tokens(EvalArgs& args)
{
    if (!args.tokens)
        return 0;
    // Evaluation fails once the script file it came from is no longer live.
    if (args.script && !remote_script_file_is_live(args.script))
        return 0;
    // Past depth 256 the soft kind of nesting trip is recorded, and the evaluation fails.
    if (args.depth > 256)
        return script_nesting_trip(kScriptNestingSoft);
    if (!script_nesting_enter_eval())
        return 0;
    // Every return after a successful enter leaves the nesting level through this guard's
    // destructor.
    struct Leave {
        ~Leave() { script_nesting_leave(); }
    } leave;
    if (!resolve_conn(args))
        return 0;
    Evaluator ev(args);
    bool has_brackets = false;
    // bracket_pass runs only when some raw token starts with "[" or "]".
    for (EvalToken* t = args.tokens->head; t; t = t->next)
        if (t->state == kTokRaw && !t->text.empty() && (t->text[0] == '[' || t->text[0] == ']')) {
            has_brackets = true;
            break;
        }
    if (has_brackets) {
        int r = ev.bracket_pass();
        if (r <= 0)
            return r;
    }
    // The plain walk covers the whole list, from the head to the end.
    int r = ev.eval_range(args.tokens->head, nullptr, false);
    if (r <= 0)
        return r;
    if (script_error_pending() && !script_error_state.placed && args.tokens->head == nullptr)
        return 1;
    return 1;
}

// Evaluates *text in place and returns it. It returns nullptr, with the text emptied, when the
// evaluation fails or a pending error applies at this depth. depth <= 0 makes it a top-level run,
// and -1 also clears the error instead of reporting it.
std::string* ident_eval_text(QWidget* window, std::string* text, const char* param1,
                             const char* param2, int event, int depth, int scope,
                             ScriptFile* script, Connection* conn)
{
    if (!text)
        return nullptr;
    if (!conn_is_live(conn))
        return nullptr;
    bool top = depth <= 0;
    bool suppress = depth == -1;
    if (top) {
        script_error_clear();
        depth = 0;
    }
    // A window that has no record is replaced by the connection's status window, or null when
    // there is none.
    if (window && !win_record_of(window)) {
        WindowRecord* status = win_find_by_type(kWinStatus, conn);
        window = status ? status->hwnd.get() : nullptr;
    }
    std::size_t lead = 0;
    while (lead < text->size() && (*text)[lead] == ' ')
        ++lead;
    // A text of only blanks is emptied and returned as a success.
    if (lead >= text->size()) {
        text->clear();
        return text;
    }
    std::vector<std::string> params;
    // The parameter list holds an empty first slot, then param1 and param2; without param1 there
    // is no list at all.
    if (param1) {
        params.emplace_back();
        params.emplace_back(param1);
        if (param2)
            params.emplace_back(param2);
    }
    // A scope >= 0 gets a fresh scope id; a negative scope is passed on unchanged.
    int new_scope = scope >= 0 ? var_next_scope() : scope;
    // A top-level evaluation is a run of its own: its scope id is held until
    // it ends.
    const VarScopeHold hold(new_scope, top && scope >= 0);
    std::string value_buf, scratch_buf, error_buf, last_input, result, cond;
    int has_star = 0, filtered = 0, findn = 0;
    TokenList list;
    const std::string_view body = std::string_view(*text).substr(lead);
    // The text after the leading blanks is cut to kLongText on a UTF-8 boundary before it is
    // split.
    toklist_split(list, body.substr(0, utf8_cut_length(body, kLongText)));
    while (list.head && std::string_view(list.head->text) == "{")
        toklist_remove(list, list.head);
    EvalArgs a;
    a.window = window;
    a.tokens = &list;
    a.value_buf = &value_buf;
    a.scratch_buf = &scratch_buf;
    a.error_buf = &error_buf;
    a.params = param1 ? &params : nullptr;
    a.has_star = &has_star;
    a.last_input = &last_input;
    a.event = event;
    a.depth = depth;
    a.show = 1;
    a.result_slot = &result;
    a.cond_slot = &cond;
    a.filtered = &filtered;
    a.findfilen = &findn;
    a.scope = new_scope;
    a.script = script;
    a.conn = conn;
    int r;
    int guard = 0;
    // A result of -1 means the line is evaluated again, up to kMaxPasses times in all.
    do {
        r = ident_eval_tokens(a);
    } while (r == -1 && ++guard < kMaxPasses);
    std::string* out = text;
    if (r == 0 || r == -1) {
        text->clear();
        out = nullptr;
    } else {
        std::string joined;
        ident_eval_join(list, joined);
        // A result that starts with the "$*" marker becomes the empty text.
        if (has_star && joined.compare(0, 4, "`~$*") == 0)
            joined.clear();
        *text = std::move(joined);
    }
    // A top-level run ends the scope it opened.
    if (top && scope >= 0)
        var_scope_end(window, new_scope);
    if (script_error_pending()) {
        // A pending error that is not placed, or is placed at this depth or deeper, discards the
        // result.
        if (!script_error_state.placed || script_error_state.depth >= depth) {
            out = nullptr;
            text->clear();
        }
        // At top level, depth -1 clears the error silently; otherwise script_error_locate reports
        // it.
        if (top) {
            if (suppress)
                script_error_clear();
            else
                script_error_locate(window, ScriptLineLocator{}, 1, depth, conn);
        }
    }
    return out;
}
