/*
 * Holds the built-in identifier vocabulary as a mutable array of entries, with a hash index over
 * their names that is built on first use and a separate list of prefix entries that is scanned in
 * order. ident_lookup resolves a token's name to an entry. ident_register and
 * ident_register_family write handlers into entries, and ident_register also adds names the array
 * lacks. The argument helpers split a call's "(...)" text into tokens inserted after the
 * identifier token and wait until those tokens are final. ident_finish then removes them and
 * bounds the value. Each public function that reads the index calls ensure_table first.
 */
#include "script/eval/identifier_table.h"

#include "script/eval/identifier_values.h"


#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/hash_table.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "script/eval/evaluate.h"
#include "script/exec/script_errors.h"

namespace {



// The entries stay writable because registration stores handlers and variants in them, and both
// the hash table and prefix_entries hold pointers into this array.
IdentEntry ident_entries[] = {
#include "script/eval/identifier_table.inc"
};
constexpr int kEntryCount = static_cast<int>(sizeof ident_entries / sizeof ident_entries[0]);

// Call forms are keyed with their "(" included, so "calc(2,3)" is found by its text up to and
// including the paren, "calc(".
HashTable name_table;     // whole names and "name(" forms
// Array entries come in array order, followed by registered ones in registration order;
// ident_lookup returns the first whose name begins the looked-up name.
std::vector<IdentEntry*> prefix_entries;
bool table_ready = false;

void ensure_table()
{
    if (table_ready)
        return;
    // The flag is set before the table is filled, so the fill runs at most once per program.
    table_ready = true;
    hash_init(&name_table, 1021);
    for (IdentEntry& e : ident_entries) {
        if (e.flags & kIdentPrefix) {
            prefix_entries.push_back(&e);
            // A prefix name also matches itself whole.
        }
        // For a duplicated name only the first array entry is hashed; later ones are reached only
        // by index through ident_table_entry.
        if (!hash_find(e.name, nullptr, &name_table))
            hash_set(e.name, &e, 0, &name_table);
    }
}

// Extra names registered by families that the vocabulary does not list.
std::vector<IdentEntry*> extra_entries;

} // namespace

// The order is call form, then whole name, then prefixes, then the dotted-capital fold. "calc(1)"
// tries only the "calc(" key before the prefix list. "me" is accepted from the hash only when the
// found entry's name does not end in "(", so a bare word never answers with a call form.
const IdentEntry* ident_lookup(std::string_view name)
{
    ensure_table();
    // An empty name returns null without touching the prefix list.
    if (name.empty())
        return nullptr;
    std::size_t paren = name.find('(');
    if (paren != std::string_view::npos) {
        auto* e = static_cast<IdentEntry*>(hash_find(name.substr(0, paren + 1), nullptr, &name_table));
        if (e)
            return e;
    } else {
        auto* e = static_cast<IdentEntry*>(hash_find(name, nullptr, &name_table));
        if (e && !(e->name[0] && std::string_view(e->name).back() == '('))
            return e;
    }
    // This is reached after any hash miss, so a call whose "name(" key is absent can still match a
    // prefix entry.
    for (IdentEntry* e : prefix_entries)
        if (text_starts_with_nocase(name, e->name))
            return e;
    // A name typed with Turkish Caps Lock ($TİCKS) is the name of its
    // ASCII letters.
    if (name.find('\xC4') != std::string_view::npos) {
        // The view is read-only, so folding works on a copy; the lookup recurses only when
        // text_fold_dotted_capital_i reports that it changed the copy.
        std::string folded(name);
        if (text_fold_dotted_capital_i(folded))
            return ident_lookup(folded);
    }
    return nullptr;
}

// Counts only the array entries; names added by ident_register are not included.
int ident_table_size()
{
    return kEntryCount;
}

const IdentEntry* ident_table_entry(int index)
{
    ensure_table();
    // Out-of-range indexes, negative ones included, give null, and registered extra entries are
    // never returned here.
    return index >= 0 && index < kEntryCount ? &ident_entries[index] : nullptr;
}

// A known name gets its handler and variant replaced, while its flags and argument counts stay as
// they were. An unknown name gets a new entry with an empty family and zero argument counts, so
// ident_call never splits its arguments beforehand. Either way the result is 1.
int ident_register(std::string_view name, IdentHandler handler, int variant, int flags)
{
    ensure_table();
    auto* e = static_cast<IdentEntry*>(hash_find(name, nullptr, &name_table));
    if (e) {
        e->handler = handler;
        e->variant = variant;
        return 1;
    }
    // A name the vocabulary does not hold.
    std::string* keep = new std::string(name);
    // The name string is heap-allocated and never freed, so the entry's name pointer and its hash
    // key stay valid for the rest of the run.
    auto* ne = new IdentEntry{keep->c_str(), "", variant, flags, handler, 0, 0};
    extra_entries.push_back(ne);
    hash_set(*keep, ne, 0, &name_table);
    // A prefix entry added here is appended to the list, so it is tried after every prefix entry
    // from the array.
    if (flags & kIdentPrefix)
        prefix_entries.push_back(ne);
    return 1;
}

// Arguments are split beforehand only when the handler passed is the one registered on the entry
// and min_args is positive. A result of 0 or more means the argument step still owns the call: 1
// after a first split or while arguments are pending, otherwise the error's result. The handler
// runs once the step gives -1, meaning every argument token is final.
int ident_call(const IdentEntry* entry, IdentHandler handler, IdentCall& call)
{
    if (entry && handler == entry->handler && entry->min_args > 0) {
        const int r = ident_args_range(call, entry->min_args, entry->max_args);
        if (r >= 0)
            return r;
    }
    return handler(call);
}

// Only array entries are compared, so entries added by ident_register, whose family is empty, are
// never updated here. The variant is left alone, and the count of entries set is returned (0 for
// an unknown family).
int ident_register_family(std::string_view family, IdentHandler handler)
{
    ensure_table();
    int count = 0;
    for (IdentEntry& e : ident_entries)
        if (family == e.family) {
            e.handler = handler;
            ++count;
        }
    return count;
}

// ---------------------------------------------------------------------------
// Arguments of identifier calls.

int ident_split_args(IdentCall& call, int expected)
{
    TokenList& list = *call.list;
    EvalToken* id = call.token;
    std::string& text = id->text;
    // Without "(" the token is no call, and error 0 is reported.
    std::size_t paren = text.find('(');
    if (paren == std::string::npos)
        return ident_error(id, call.work, 0);
    // Join the text after "(" with the following tokens up to the balancing
    // ")". The buffers are kept between calls (nothing in here evaluates, so
    // no call can come in between).
    static std::string joined;
    // These buffers are static; the views in args point into joined, so joined must not change
    // until the argument tokens have been created from them.
    static std::vector<std::string_view> args;
    static std::vector<std::size_t> commas;   // the commas outside inner parentheses
    joined.assign(text, paren + 1);
    commas.clear();
    // Level 1 accounts for the "(" already consumed. level, close and commas persist across scan
    // calls while further tokens are appended.
    int level = 1;
    std::size_t close = std::string::npos;
    EvalToken* last_used = id;
    // Each scan resumes at the start of newly appended text, so characters already counted are not
    // counted again.
    auto scan = [&](std::size_t from) {
        const char* p = joined.data();
        for (std::size_t i = from; i < joined.size(); ++i) {
            const char c = p[i];
            // Fast skip: every byte above ',' is none of "(),", and a high byte read as a negative
            // char fails the second test and is skipped too.
            if (c > ',' || (c != '(' && c != ')' && c != ','))
                continue;
            if (c == '(') {
                ++level;
            } else if (c == ')') {
                if (--level == 0) {
                    close = i;
                    return;
                }
            } else if (level == 1) {
                // Only commas at depth 1 separate arguments; "a, f(b,c), d" records two commas and
                // gives three arguments.
                commas.push_back(i);
            }
        }
    };
    scan(0);
    // While no balancing ")" has been seen, the following tokens are appended one at a time, each
    // after a single blank. Running out of tokens reports error 0.
    while (close == std::string::npos) {
        EvalToken* n = last_used->next;
        if (!n)
            return ident_error(id, call.work, 0);
        std::size_t from = joined.size() + 1;
        joined.push_back(' ');
        joined += n->text;
        last_used = n;
        if (joined.size() > kLongText + 2)
            return ident_error(id, call.work, 3);
        scan(from);
    }
    // after holds whatever follows the ")", such as ".x" in "name(a).x"; inner holds the text
    // between the parens.
    const std::string_view after = std::string_view(joined).substr(close + 1);
    const std::string_view inner = std::string_view(joined).substr(0, close);
    if (inner.size() > kLongText)
        return ident_error(id, call.work, 3);
    // The arguments between the top-level commas, trimmed of blanks.
    args.clear();
    {
        std::size_t start = 0;
        // n commas give n+1 arguments, so "()" gives a single empty argument and count 1.
        for (std::size_t k = 0; k <= commas.size(); ++k) {
            const std::size_t end = k < commas.size() ? commas[k] : inner.size();
            std::size_t a = start, b = end;
            // Only blanks are trimmed, at both ends of each argument.
            while (a < b && inner[a] == ' ')
                ++a;
            while (b > a && inner[b - 1] == ' ')
                --b;
            args.push_back(inner.substr(a, b - a));
            start = end + 1;
        }
    }
    int count = static_cast<int>(args.size());
    // For example, expecting 2 with "a,b,c" gives count 3 and error 5; kIdentAnyArgs skips both
    // checks.
    if (expected != kIdentAnyArgs) {
        if (count < expected)
            return ident_error(id, call.work, 4);
        if (count > expected)
            return ident_error(id, call.work, 5);
    }
    // Remove the consumed tokens.
    while (id->next && last_used != id) {
        EvalToken* n = id->next;
        bool done = (n == last_used);
        toklist_remove(list, n);
        if (done)
            break;
    }
    // The token keeps its name: "name(", or "name()" and the property.
    if (!after.empty() && after[0] == '.') {
        text.resize(paren);
        text += "()";
        text += after;
        id->flags |= kTokProperty;
    } else {
        text.resize(paren + 1);
        id->flags &= ~kTokProperty;
    }
    EvalToken* pos = id;
    // The arguments are inserted in order directly after id, and the last one is flagged
    // kTokLastArg.
    for (int k = 0; k < count; ++k) {
        EvalToken* t = toklist_new_token(list, args[static_cast<std::size_t>(k)]);
        if (k == count - 1)
            t->flags |= kTokLastArg;
        toklist_insert_after(list, pos, t);
        pos = t;
    }
    // A nonzero argc marks the split as done; ident_args_step and ident_args_range split only
    // while argc is 0.
    id->argc = count;
    // One very long call does not leave a large buffer held between calls.
    if (joined.capacity() > 2 * kLongText)
        std::string().swap(joined);
    return 1;
}

// Returns 0 when all argc following tokens are final, 1 when one is still pending, and 2 when the
// list ends before argc tokens.
int ident_args_ready(const EvalToken* token)
{
    const EvalToken* t = token->next;
    for (int k = 0; k < token->argc; ++k) {
        if (!t)
            return 2;
        if (t->state != kTokFinal)
            return 1;
        t = t->next;
    }
    return 0;
}

// The first call splits and gives 1, or 0 on failure. Later calls give 1 while waiting, an error
// for missing tokens, and -1 when the handler may run.
int ident_args_step(IdentCall& call, int expected)
{
    if (call.token->argc == 0)
        return ident_split_args(call, expected) ? 1 : 0;
    int r = ident_args_ready(call.token);
    if (r == 1)
        return 1;
    if (r == 2)
        return ident_error(call.token, call.work, 0);
    return -1;
}

int ident_args_range(IdentCall& call, int min, int max, bool as_set)
{
    // An exact count is checked only for a fixed count that is not a set. Otherwise any count is
    // split and the range is checked afterwards: min 1, max 3 with "a,b,c,d" gives 4 and error 6.
    const int expected = (min == max && !as_set) ? min : kIdentAnyArgs;
    if (call.token && call.token->argc == 0) {
        if (!ident_split_args(call, expected))
            return 0;
        if (expected == kIdentAnyArgs) {
            const int n = ident_arg_count(call);
            if (n < min || n > max)
                return ident_error(call.token, call.work, 6);
        }
        return 1;
    }
    return ident_args_step(call, expected);
}

int ident_arg_count(const IdentCall& call)
{
    return call.token ? call.token->argc : 0;
}

namespace {
// Walks i links from the identifier token; an index outside 0 .. argc-1 gives null.
const EvalToken* arg_token(const IdentCall& call, int i)
{
    if (!call.token || i < 0 || i >= call.token->argc)
        return nullptr;
    const EvalToken* t = call.token->next;
    for (int k = 0; k < i && t; ++k)
        t = t->next;
    return t;
}
// Has static storage, so ident_arg can return it by reference.
const std::string empty_text;
} // namespace

const std::string& ident_arg(const IdentCall& call, int i)
{
    const EvalToken* t = arg_token(call, i);
    // A token flagged kTokEmpty reads as empty whatever its text holds.
    if (!t || (t->flags & kTokEmpty))
        return empty_text;
    return t->text;
}

std::string_view ident_property(const IdentCall& call)
{
    if (!call.token || !(call.token->flags & kTokProperty))
        return {};
    std::string_view t = call.token->text;
    // The text after the first "()." is returned, so "len().x" gives "x"; an unflagged token gives
    // an empty view.
    std::size_t p = t.find("().");
    if (p == std::string_view::npos)
        return {};
    return t.substr(p + 3);
}

int ident_finish(IdentCall& call)
{
    EvalToken* id = call.token;
    // Removes the argc argument tokens after id and resets argc. The value is then cut to
    // kLongText, which utf8_cut applies to the UTF-8 text.
    for (int k = 0; k < id->argc && id->next; ++k)
        toklist_remove(*call.list, id->next);
    id->argc = 0;
    if (call.value)
        utf8_cut(*call.value, kLongText);
    return 2;
}

// ---------------------------------------------------------------------------
// Handlers of the table itself.

int ident_result(IdentCall& call, std::string& value)
{
    *call.value = std::move(value);
    // The caller's string has been moved from; finishing removes the argument tokens and bounds
    // the stored value.
    return ident_finish(call);
}

int ident_result(IdentCall& call, int code, std::string& value)
{
    // A nonzero code goes to ident_error and leaves both value and the stored result untouched.
    if (code != 0)
        return ident_error(call.token, call.work, code);
    return ident_result(call, value);
}

const char* ident_truth(bool b)
{
    return b ? "$true" : "$false";
}

std::string_view ident_word(const IdentCall& call)
{
    // The name up to its "(", e.g. "calc(" gives "calc"; a name without a paren is returned whole.
    std::string_view w = call.name;
    const std::size_t p = w.find('(');
    return p == std::string_view::npos ? w : w.substr(0, p);
}

int id_absent(IdentCall& call)
{
    // A call form still takes its arguments so their tokens are removed: the value is cleared only
    // once they are all final. A bare name is cleared and returns 2 at once, since there are no
    // tokens to remove.
    if (call.token->text.find('(') != std::string::npos) {
        int r = ident_args_step(call, kIdentAnyArgs);
        if (r >= 0)
            return r;
        call.value->clear();
        return ident_finish(call);
    }
    call.value->clear();
    return 2;
}

int id_not_available(IdentCall& call)
{
    return script_error_not_available('$', call.name);
}
