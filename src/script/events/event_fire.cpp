// Event firing: the causing user, the walk over the loaded scripts through
// the per-event index, level and field matching, and running the chosen
// line of each script.
#include "script/events/event_fire.h"

#include <cstdlib>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/main_settings.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "core/options.h"
#include "script/eval/evaluate.h"
#include "script/events/event_index.h"
#include "script/events/remote_files.h"
#include "script/events/users.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_hooks.h"
#include "script/stores/regex.h"
#include "script/stores/variables.h"

// Set from the options by event_switches_follow_options: 1 on, 0 off.
int event_switch_events = 1;
int event_switch_raw = 1;
int event_switch_ctcps = 1;
// While nonzero, event_fire returns its default result without walking any script.
int event_startup_hold = 0;

namespace {

// An event line marked "$": its match text is a regular expression when it
// is delimited as one (1 hit, 0 none); -1 sends it to the wildcard match.
int event_regex_match(std::string_view pattern, std::string_view text)
{
    // -1 tells the caller to use the wildcard match, because the text is not delimited as a
    // regular expression.
    if (!regex_is_delimited(pattern))
        return -1;
    return regex_match_text(text, pattern) > 0 ? 1 : 0;
}

// Holds the contexts of the event_fire calls in progress, innermost last. Each entry points to a
// local of event_fire and is popped before that call returns.
std::vector<EventFireContext*> g_stack;

std::string_view trim_right(std::string_view t)
{
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads leading digits only, so "" or "x5" gives 0. Accumulation stops at the first value above
// 1000000000: "12345678901" gives 1234567890.
long parse_number(std::string_view t)
{
    long v = 0;
    for (std::size_t i = 0; i < t.size() && is_digit(t[i]); ++i) {
        v = v * 10 + (t[i] - '0');
        if (v > 1000000000L)
            break;
    }
    return v;
}

// Parameters are joined with single blanks from index from. A parameter that would push the length
// past kLongText ends the join, so it and all later ones are left out rather than cut. A null line
// gives "".
std::string join_params(const EventLine* line, std::size_t from)
{
    std::string out;
    if (!line)
        return out;
    for (std::size_t i = from; i < line->params.size(); ++i) {
        std::size_t extra = line->params[i].size() + (out.empty() ? 0 : 1);
        if (out.size() + extra > kLongText)
            break;
        if (!out.empty())
            out += ' ';
        out += line->params[i];
    }
    return out;
}

bool is_channel(const EventFireContext& c, std::string_view t)
{
    if (t.empty())
        return false;
    // Without a connection or with empty chan_types, "#" and "&" mark channels.
    std::string types = c.conn && !c.conn->chan_types.empty() ? c.conn->chan_types : "#&";
    return types.find(t[0]) != std::string::npos;
}

// A CTCP text begins with the line's word, followed by a blank or its end;
// the case of Turkish letters is ignored as that of A to Z.
bool ctcp_word_begins(std::string_view ctext, std::string_view word)
{
    // Folding happens only when either text is non-ASCII. The word must also end at a blank or at
    // the text's end: "VERSION" matches "VERSION 1" and "VERSION" but not "VERSIONS".
    std::string folded_text, folded_word;
    if (!text_is_ascii(ctext) || !text_is_ascii(word)) {
        folded_text = text_fold_case(ctext, true);
        folded_word = text_fold_case(word, true);
        ctext = folded_text;
        word = folded_word;
    }
    return ctext.size() >= word.size() && text_equal_nocase(ctext.substr(0, word.size()), word) &&
           (ctext.size() == word.size() || ctext[word.size()] == ' ');
}

bool in_list(int id, std::initializer_list<int> ids)
{
    for (int i : ids)
        if (i == id)
            return true;
    return false;
}

// These are the per-letter events that event_fire raises for each mode change.
bool is_mode_item_event(int id)
{
    return in_list(id, {kEvBan, kEvDehelp, kEvDeop, kEvDeowner, kEvDevoice, kEvHelp, kEvOp,
                        kEvOwner, kEvServerOp, kEvUnban, kEvVoice});
}

// Events for which a "!" in the level field drops the line when the causing nick is one's own
// (checked in match_rest).
bool honours_not_me(int id)
{
    return id == kEvCtcp || is_mode_item_event(id) ||
           in_list(id, {5, 10, 11, 14, 15, 25, 26, 27, 31, 32, 35, 37, 39, 40, 41, 42, 43, 45, 47,
                        51, 52, 53, 54, 55, 58, 67, 68, 73});
}

// Events for which an "@" in the level field requires oneself to hold op.
bool honours_op(int id)
{
    return id == kEvCtcp || is_mode_item_event(id) ||
           in_list(id, {5, 32, 35, 37, 39, 42, 47, 52, 55, 67, 68});
}

// ---------------------------------------------------------------------------
// Field cutting.

// The field splitter. false when the line does not match.
bool split_field(std::string_view rest, std::string_view& field, std::string_view& after, bool regex)
{
    // Cuts the next field off the text and returns the rest. A "$(...)" field runs to its
    // balancing ")", and with regex set a "/.../" field runs to its second slash, so a ":" inside
    // either does not cut. "$(a:b):cmd" gives "$(a:b)" and "cmd"; "#chan { x" gives "#chan" and "{
    // x".
    rest = text_skip_blanks(rest);
    // An empty rest or one that begins with "{" has no field left.
    if (rest.empty() || rest[0] == '{')
        return false;
    std::size_t i = 0;
    if (rest.size() >= 2 && rest[0] == '$' && rest[1] == '(') {
        // The "(" at position 1 raises the depth to 1 on the first step of the loop.
        int depth = 0;
        std::size_t k = 1;
        for (; k < rest.size(); ++k) {
            if (rest[k] == '(')
                ++depth;
            else if (rest[k] == ')' && --depth == 0)
                break;
        }
        // Unbalanced parentheses leave the line unmatched.
        if (k >= rest.size())
            return false;
        i = k + 1;
    } else if (regex && rest[0] == '/') {
        // A regular expression's own text: "/.../flags".
        std::size_t k = rest.find('/', 1);
        // With no second slash, i stays 0 and the field is cut as plain text.
        if (k != std::string_view::npos)
            i = k + 1;
    }
    // A plain field stops at ":" or "{". After a "$(...)" or regex part, ":" is searched first and
    // "{" only when no ":" follows.
    std::size_t stop = rest.find_first_of(i == 0 ? ":{" : ":", i);
    if (i > 0 && stop == std::string_view::npos)
        stop = rest.find('{', i);
    if (stop == std::string_view::npos)
        return false;
    // The brace stays at the start of after, so the block is seen as a braced command; the field
    // is trimmed of trailing blanks.
    if (rest[stop] == '{') {
        field = trim_right(rest.substr(0, stop));
        after = rest.substr(stop);
        return true;
    }
    // A field cut at ":" keeps its trailing blanks, and an empty rest after the ":" fails the
    // line.
    field = rest.substr(0, stop);
    after = text_skip_blanks(rest.substr(stop + 1));
    return !after.empty();
}

// A plain cut at the first ":".
bool plain_cut(std::string_view rest, std::string_view& field, std::string_view& after)
{
    rest = text_skip_blanks(rest);
    std::size_t stop = rest.find(':');
    if (stop == std::string_view::npos)
        return false;
    // Unlike split_field, the first ":" cuts even inside "$(...)" or a brace: "*hi*:#:/echo" gives
    // "*hi*" and "#:/echo".
    field = rest.substr(0, stop);
    after = text_skip_blanks(rest.substr(stop + 1));
    return !after.empty();
}

// ---------------------------------------------------------------------------

struct Candidate {
    // The command part to run, or the markers "=" and "!" that walk treats as clearing the held
    // line or stopping.
    std::string command;
    std::string params;
    // Set only when the line's target or window name is a channel.
    std::string chan;
    // The mask after evaluation, for the events that record one.
    std::string matchkey;
    // The user's level entry that matched; clevel holds the line's level as written, or "*".
    std::string ulevel;
    std::string clevel;
    // run uses this node as the definition, and for a braced command it also supplies the lines
    // that follow.
    StringNode* line = nullptr;
    // The numeric level of the line; walk passes it back as the threshold a later numeric line
    // must exceed.
    long number = 0;
    // A named level, a "*" level or a raw line sets this, and walk stops scanning that script's
    // lines on it.
    bool named = false;
    bool valid = false;
};

// Walks the per-event index for one event over the loaded scripts, chooses one line in each script
// and runs it. One Walker serves a whole event_fire call, which may walk several events in turn,
// such as RAWMODE and then each mode letter.
class Walker {
public:
    explicit Walker(EventFireContext& c) : c_(c) {}
    void walk(std::string_view word, int id, int phase);

private:
    EventFireContext& c_;
    // Evaluates a field that begins with "$(" or "%"; false when the
    // evaluation gives nothing. Other fields are copied.
    bool eval_field(std::string_view field, std::string_view compared, std::string& out);
    bool match_text(std::string_view mask, std::string_view text);
    bool match_words(std::string_view mask, std::string_view text);
    bool match_name(std::string_view mask, std::string_view name);
    bool target_one(std::string_view entry, std::string_view target, bool text_form);
    bool target_list(std::string_view list, std::string_view target, bool text_form);
    bool window_spec(std::string_view spec);
    bool level_test(std::string_view level_field, long held_number, bool any_matched,
                    Candidate& cand);
    bool examine(StringNode* line, int phase, long held_number, bool any_matched, Candidate& cand);
    bool match_rest(std::string_view rest, Candidate& cand);
    void run(const Candidate& cand);
    bool handled(ScriptFile* s) const;
    // The levels of the user the walk is about, looked up in the users file
    // when a line first asks for them: a walk that tests no line's level
    // (the before pass of an event without "^" lines) reads no users file.
    void need_levels();
    bool levels_known_ = false;
    // The compared text of the firing folded for the match texts, once for
    // all the lines that compare the same text.
    const std::string& folded(std::string_view text);
    bool folded_known_ = false;
    std::string folded_of_;
    std::string folded_;
};

const std::string& Walker::folded(std::string_view text)
{
    // The cache is keyed by the text, so lines comparing the same message fold it only once.
    if (!folded_known_ || folded_of_ != text) {
        folded_of_.assign(text);
        folded_ = text_fold_case(text, true);
        folded_known_ = true;
    }
    return folded_;
}

// With no causing nick the default level is used. With a second nick (a mode's or kick's target)
// its levels are looked up without an address, and only then can relation_ref be nonzero, which
// enables the "<", ">" and "=" tests in level_test. Otherwise the causing nick and its address,
// when known, are used.
void Walker::need_levels()
{
    if (levels_known_)
        return;
    levels_known_ = true;
    c_.relation_ref = 0;
    if (c_.nick.empty()) {
        c_.level_list = std::to_string(user_default_level);
        c_.user_level = c_.level_list;
    } else if (!c_.nick2.empty()) {
        int lv = user_levels_of_address(c_.nick2, nullptr, &c_.level_list, &c_.maddress, &c_);
        c_.user_level = std::to_string(lv);
        c_.relation_ref = user_default_level > 0 ? user_default_level : 0;
    } else {
        int lv = user_levels_of_address(c_.nick, c_.has_address ? &c_.address : nullptr,
                                        &c_.level_list, &c_.maddress, &c_);
        c_.user_level = std::to_string(lv);
    }
}

bool Walker::handled(ScriptFile* s) const
{
    // A script counts as handled if it was taken this walk, or if a script with the same path
    // (compared without case) already ran, which covers a copy loaded again under that path.
    for (ScriptFile* h : c_.handled)
        if (h == s)
            return true;
    for (const std::string& p : c_.ran)
        if (text_equal_nocase(p, s->path))
            return true;
    return false;
}

bool Walker::eval_field(std::string_view field, std::string_view compared, std::string& out)
{
    // A "$(" field is evaluated with the compared text as its first parameter, both cut to
    // kLongText. A "%" field is a variable lookup. Either gives false on an empty result. Any
    // other field is copied as written and always succeeds, even when empty.
    if (field.size() >= 2 && field[0] == '$' && field[1] == '(') {
        std::string text(field.substr(0, kLongText));
        std::string p1(compared.substr(0, kLongText));
        // A field that does not evaluate only fails its own line: its error
        // is dropped, and an error pending from the run that fired the
        // event neither fails the field nor is lost.
        const ScriptErrorState outer = script_error_state;
        script_error_clear();
        const bool ok = ident_eval_text(c_.window, &text, p1.c_str(), nullptr, 1, 1, -1, c_.script, c_.conn);
        // Only these four fields of the outer state are put back after the field's own evaluation.
        script_error_state.text = outer.text;
        script_error_state.placed = outer.placed;
        script_error_state.depth = outer.depth;
        script_error_state.time = outer.time;
        if (!ok)
            return false;
        out = text;
        return !out.empty();
    }
    if (!field.empty() && field[0] == '%') {
        // The whole field, "%" included, is passed as the name.
        std::string value;
        if (!var_find(field, &value, nullptr))
            return false;
        out = value;
        return !out.empty();
    }
    out.assign(field);
    return true;
}

// A mask against a name (a channel, a nick, a window, a file): letters of A
// to Z match in either case; other letters as written, as the server tells
// "#çay" and "#ÇAY" apart.
bool Walker::match_text(std::string_view mask, std::string_view text)
{
    // The regex flag comes from "$" in the level field; a mask not delimited as a regular
    // expression falls through to the wildcard match.
    if (c_.flag_regex) {
        int r = event_regex_match(mask, text);
        if (r >= 0)
            return r > 0;
    }
    return wild_match(mask, text, 0, 1) != 0;
}

// A match text against what was said (a message, a notice, a CTCP): the
// case of Turkish letters is ignored as that of A to Z ("*çay*" hears "ÇAY").
bool Walker::match_words(std::string_view mask, std::string_view text)
{
    if (c_.flag_regex) {
        int r = event_regex_match(mask, text);
        if (r >= 0)
            return r > 0;
    }
    // A mask of stars only, such as "*" or "**", matches any text, the empty one included.
    if (mask.find_first_not_of('*') == std::string_view::npos && !mask.empty())
        return true;
    // When both texts are ASCII the plain wildcard match is used; otherwise both sides are folded,
    // the compared text through the folded() cache.
    if (text_is_ascii(mask) && text_is_ascii(text))
        return wild_match(mask, text, 0, 1) != 0;
    return wild_match(text_fold_case(mask, true), folded(text), 1, 1) != 0;
}

// A name (a signal's, a dialog's) matches in any case of its letters, Turkish ones too,
// as names of aliases, timers and variables do; the dotless ı stays apart
// from I. Names of A to Z alone and regular expressions match as text.
bool Walker::match_name(std::string_view mask, std::string_view name)
{
    // A regex line matches as text, so its pattern sees the name unfolded.
    if (c_.flag_regex)
        return match_text(mask, name);
    return wild_match_folded(mask, name, false) != 0;
}

bool Walker::target_one(std::string_view e, std::string_view target, bool)
{
    // Only the entry's first word counts. A "%" or "$(" entry is evaluated with the target as its
    // compared text, and a failed evaluation fails the entry.
    e = text_skip_blanks(e);
    e = e.substr(0, e.find(' '));
    std::string value;
    if (!e.empty() && (e[0] == '%' || (e.size() > 1 && e[0] == '$' && e[1] == '('))) {
        if (!eval_field(e, target, value))
            return false;
        e = value;
    }
    if (e.empty())
        return false;
    // Single-character classes: "*" matches anything, "#" a channel, "?", "=" or "!" a target that
    // is neither a channel nor begins with "@", and "@" one that begins with "@".
    if (e.size() == 1) {
        switch (e[0]) {
        case '*': return true;
        case '#': return is_channel(c_, target);
        case '?': case '=': case '!':
            return !target.empty() && !is_channel(c_, target) && target[0] != '@';
        case '@': return !target.empty() && target[0] == '@';
        default: break;
        }
    }
    return match_text(e, target);
}

bool Walker::target_list(std::string_view list, std::string_view target, bool text_form)
{
    list = text_skip_blanks(list);
    std::string value;
    // A list is evaluated whole only when it has no comma and begins with "%" or "$("; the result
    // is then split at its own commas.
    if (list.find(',') == std::string_view::npos && !list.empty() &&
        (list[0] == '%' || (list.size() > 1 && list[0] == '$' && list[1] == '('))) {
        if (!eval_field(list, target, value))
            return false;
        list = value;
    }
    if (list.empty())
        return false;
    // Entries are tried in order and the first hit wins: "#a,#b" against "#b" fails on "#a" and
    // matches on "#b".
    std::size_t p = 0;
    while (true) {
        std::size_t q = list.find(',', p);
        std::string_view e = list.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p);
        if (target_one(e, target, text_form))
            return true;
        if (q == std::string_view::npos)
            return false;
        p = q + 1;
    }
}

bool Walker::window_spec(std::string_view spec)
{
    // Without a window record no spec matches.
    WindowRecord* w = c_.window ? win_record_of(c_.window) : nullptr;
    if (!w || spec.empty())
        return false;
    char f = spec[0];
    if (f == '#' && w->type != kWinChannel)
        return false;
    // "?" accepts only a private or messages query window.
    if (f == '?' && !(w->type == kWinQuery && (w->subtype == kQueryPrivate || w->subtype == kQueryMessages)))
        return false;
    if (f == '@' && (w->name.empty() || w->name[0] != '@'))
        return false;
    // For a DCC chat ("=") or file-server ("!") query, the partner is the window name's text after
    // its first blank, or the whole name when there is no blank. A bare "=" or "!" accepts any
    // such window.
    if (f == '=' || f == '!') {
        int need = f == '=' ? kQueryDccChat : kQueryFserve;
        if (!(w->type == kWinQuery && w->subtype == need))
            return false;
        std::string_view rest = spec.size() > 1 ? spec.substr(1) : spec;
        std::string_view name = w->name;
        std::size_t b = name.find(' ');
        std::string_view partner = (b == std::string_view::npos || b + 1 >= name.size()) ? name : name.substr(b + 1);
        if (spec.size() == 1)
            return true;
        return match_text(rest, partner) || target_list(rest, partner, false);
    }
    // "#", "?" and "@" specs that pass the type checks are matched against the window name; "#"
    // alone fails as a mask but passes through target_list's channel class.
    return match_text(spec, w->name) || target_list(spec, w->name, false);
}

bool Walker::level_test(std::string_view lf, long held, bool any_matched, Candidate& cand)
{
    need_levels();
    // Relation characters.
    bool lt = lf.find('<') != std::string_view::npos;
    bool gt = lf.find('>') != std::string_view::npos;
    bool eq = lf.find('=') != std::string_view::npos;
    // Applies only when relation_ref is positive and the user's level is numeric. With L the
    // user's level and R the reference, ">" passes when L < R and "<" when L > R. For example, L
    // 5, R 10 and ">" passes, while "=" alone needs L == R.
    if ((lt || gt || eq) && c_.relation_ref > 0 && !c_.user_level.empty() && is_digit(c_.user_level[0])) {
        long L = parse_number(c_.user_level), R = c_.relation_ref;
        bool ok = true;
        if (gt && eq) ok = L <= R;
        else if (gt && lt) ok = L != R;
        else if (gt) ok = L < R;
        else if (lt && eq) ok = L >= R;
        else if (lt) ok = L > R;
        else ok = L == R;
        if (!ok)
            return false;
    }
    // A line marked "&" is skipped once the event is halted.
    if (lf.find('&') != std::string_view::npos && c_.halt)
        return false;
    // These flags are read from anywhere in the level field and apply to the rest of this line's
    // matching.
    c_.flag_exact = lf.find('+') != std::string_view::npos;
    c_.flag_not_me = lf.find('!') != std::string_view::npos;
    c_.flag_op = lf.find('@') != std::string_view::npos;
    c_.flag_regex = lf.find('$') != std::string_view::npos;
    std::size_t i = 0;
    // The leading flag characters are skipped, and the level name ends at its first "!", bounded
    // by kShortText.
    while (i < lf.size() && std::string_view(" !$&*+@^").find(lf[i]) != std::string_view::npos)
        ++i;
    std::string_view name = lf.substr(i).substr(0, kShortText);
    name = name.substr(0, name.find('!'));
    // A "*" level matches only while no earlier line of the script is held. It is marked named, so
    // the scan of that script stops there.
    if (!any_matched && lf.find('*') != std::string_view::npos) {
        cand.clevel = "*";
        cand.ulevel = c_.user_level;
        cand.named = true;
        return true;
    }
    if (name.empty())
        return false;
    bool numeric_line = is_digit(name[0]);
    long S = numeric_line ? parse_number(name) : 0;
    std::string_view list = c_.level_list;
    std::size_t p = 0;
    bool first = true;
    // The loop bound includes p == size, so an empty level list is tried once, as one empty entry.
    while (p <= list.size()) {
        std::size_t q = list.find(',', p);
        std::string_view e = text_skip_blanks(list.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
        // Every entry after the first needs an exact match. A leading "=" makes any entry exact,
        // and "+" requires equality even for the first entry.
        bool exact = !first;
        bool exact_flag = c_.flag_exact;
        std::size_t k = 0;
        while (k < e.size() && (e[k] == '=' || e[k] == '+' || e[k] == ' ')) {
            if (e[k] == '=')
                exact = true;
            if (e[k] == '+')
                exact_flag = true;
            ++k;
        }
        std::string_view ev = e.substr(k);
        first = false;
        if (!ev.empty()) {
            if (!numeric_line) {
                // Level names are often Turkish words: the case of their
                // Turkish letters is ignored too.
                if (text_equal_folded(ev, name, true)) {
                    cand.clevel.assign(name);
                    cand.ulevel.assign(ev);
                    cand.named = true;
                    return true;
                }
            } else if (is_digit(ev[0])) {
                long uv = parse_number(ev);
                bool pass = true;
                // A numeric line must exceed the level already held. Otherwise it passes on uv >=
                // S, or uv == S when exact. With levels "10", a line "1:" is held with 1, then a
                // line "5:" passes (5 > 1, 10 >= 5) and is held with 5.
                if (S <= held)
                    pass = false;
                else if (exact_flag && uv != S)
                    pass = false;
                else if (exact)
                    pass = uv == S;
                else
                    pass = uv >= S;
                if (pass) {
                    cand.clevel.assign(name);
                    cand.ulevel.assign(ev);
                    cand.number = S;
                    cand.named = false;
                    return true;
                }
            }
        }
        if (q == std::string_view::npos)
            break;
        p = q + 1;
    }
    return false;
}

bool Walker::examine(StringNode* node, int phase, long held, bool any_matched, Candidate& cand)
{
    // The candidate and this line's match flags are reset, so nothing carries over from the
    // previous line.
    cand = Candidate();
    cand.line = node;
    c_.flag_exact = c_.flag_not_me = c_.flag_op = c_.flag_regex = 0;
    std::string_view t = text_skip_blanks(node->text);
    int kind = static_cast<int>(node->extra[kLineClass]);
    if (kind == kLineRaw) {
        // A nonzero number stored on a raw line must equal the event word read as a number; a
        // non-numeric word reads as -1.
        long want = node->extra[kLineNumber];
        long word_number = is_digit(c_.event_word.empty() ? 'x' : c_.event_word[0]) ? parse_number(c_.event_word) : -1;
        if (want != 0 && want != word_number)
            return false;
        // The "raw" keyword is skipped.
        std::string_view rest = text_skip_blanks(t.substr(3));
        std::string_view field, after;
        if (!split_field(rest, field, after, false)) {
            // "raw 433" alone: the word field is the whole rest.
            field = trim_right(rest);
            after = "/!return";
            if (field.empty())
                return false;
        }
        std::string f(field);
        // A leading "&" skips the raw line once the event is halted.
        if (!f.empty() && f[0] == '&') {
            if (c_.halt)
                return false;
            f.erase(0, 1);
        }
        // A "$" not followed by "(" marks the field as a regular expression and is removed, so
        // "$433" is compared as "433".
        std::size_t d = f.find('$');
        if (d != std::string::npos && !(f.size() > d + 1 && f[d + 1] == '(')) {
            c_.flag_regex = 1;
            f.erase(d, 1);
        }
        std::string value;
        if (!eval_field(f, c_.event_word, value))
            return false;
        // "*" matches any word, a numeric value is compared as a number ("433" with word "433"),
        // and any other value is compared with the word without case.
        bool ok = value == "*" || (is_digit(value[0]) ? parse_number(value) == word_number
                                                        : text_equal_nocase(value, c_.event_word));
        if (!ok)
            return false;
        // Raw lines count as level "1" and as named, so the first matching raw line in a script is
        // the one that runs.
        cand.clevel = cand.ulevel = "1";
        c_.numeric = static_cast<int>(word_number);
        cand.named = true;
        return match_rest(after, cand);
    }
    bool ctcp = kind == kLineCtcp;
    // The "ctcp" or "on" keyword is skipped.
    t = text_skip_blanks(t.substr(ctcp ? 4 : 2));
    // A "me:" prefix keeps the line only when the causing nick is one's own.
    if (t.size() >= 3 && text_equal_nocase(t.substr(0, 3), "me:")) {
        if (!event_nick_is_me(&c_))
            return false;
        t = text_skip_blanks(t.substr(3));
    }
    std::size_t colon = t.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view level_field = t.substr(0, colon);
    std::string_view rest = t.substr(colon + 1);
    if (!ctcp) {
        // In phase 1 only "^" lines are examined, and in every other phase only lines without "^";
        // ctcp lines are examined in every phase.
        bool caret = level_field.find('^') != std::string_view::npos;
        if (caret != (phase == 1))
            return false;
    }
    if (!level_test(level_field, held, any_matched, cand))
        return false;
    // The event-word field is compared: "*" or the event's word, without case. "on 1:START {"
    // gives "START", and the rest then begins at the brace.
    if (!ctcp) {
        rest = text_skip_blanks(rest);
        std::size_t end = rest.find(':');
        std::string_view ev = rest.substr(0, end);
        std::size_t brace = ev.find('{');
        if (brace != std::string_view::npos) {
            end = brace;
            ev = trim_right(ev.substr(0, brace));
        }
        ev = trim_right(ev);
        // "on <level>:CTCP:<word>:..." is the ctcp line written as an on
        // line: the CTCP word follows as its own field.
        const bool ctcp_on_line = c_.event_id == kEvCtcp && text_equal_nocase(ev, "CTCP");
        if (!(ev == "*" || ctcp_on_line || text_equal_nocase(ev, c_.event_word)))
            return false;
        // A line with nothing after its word field gets "/!return" as its rest.
        if (end == std::string_view::npos)
            rest = "/!return";
        else if (rest[end] == '{')
            rest = rest.substr(end);
        else {
            rest = text_skip_blanks(rest.substr(end + 1));
            if (rest.empty())
                rest = "/!return";
        }
    }
    return match_rest(rest, cand);
}

bool Walker::match_rest(std::string_view rest, Candidate& cand)
{
    const int id = c_.event_id;
    const EventLine* line = c_.line;
    std::string_view field, after;
    std::string value;
    // The "!" and "@" flags act only for the events listed in honours_not_me and honours_op.
    if (honours_not_me(id) && c_.flag_not_me && event_nick_is_me(&c_))
        return false;
    if (honours_op(id) && c_.flag_op && !event_me_is_op(&c_))
        return false;
    auto chan_of_target = [&]() {
        if (line && is_channel(c_, line->target))
            cand.chan = line->target;
    };
    if (id == kEvCtcp) {
        if (!line)
            return false;
        // A "*" value takes any CTCP. A value with "*" or "?" is matched as a wildcard over the
        // whole text. Any other value must be the text's first word.
        if (!split_field(rest, field, after, c_.flag_regex)) {
            // "ctcp 1:VERSION" alone: the word field is the whole rest.
            field = trim_right(text_skip_blanks(rest));
            if (field.empty() || field.find_first_of(":{") != std::string_view::npos)
                return false;
            after = "/!return";
        }
        if (!eval_field(field, c_.event_word, value))
            return false;
        std::string_view ctext = c_.event_word;
        bool ok;
        if (value == "*")
            ok = true;
        else if (value.find_first_of("*?") != std::string::npos)
            ok = match_words(value, ctext);
        else
            ok = ctcp_word_begins(ctext, value);
        if (!ok)
            return false;
        rest = after;
        std::string_view f2, a2;
        // An optional target field follows when the rest begins with one of "*#?%" and splits;
        // otherwise the whole rest is the command.
        if (!rest.empty() && std::string_view("*#?%").find(rest[0]) != std::string_view::npos &&
            split_field(rest, f2, a2, c_.flag_regex)) {
            if (!target_list(f2, line->target, false))
                return false;
            rest = a2;
        }
        cand.command.assign(rest);
        cand.params.assign(text_skip_blanks(c_.event_word));
        chan_of_target();
        return true;
    }
    switch (id) {
    // on <level>:CHAT:<text mask>:<commands> (SERV alike): a line of a DCC
    // chat or file-server session.
    case kEvChat: case kEvServ: {
        // Only lines from a DCC chat or file-server session count.
        if (!line || !c_.source || !c_.source->dcc_chat || !split_field(rest, field, after, c_.flag_regex))
            return false;
        std::string mask;
        if (!eval_field(field, line->text, mask) || !match_words(mask, line->text))
            return false;
        cand.command.assign(after);
        cand.params = line->text;
        return true;
    }
    // on <level>:DCCSERVER:<word>:<commands>: a request on the own DCC
    // server; the word is matched against the request's kind (text 2:
    // CHAT, FSERVE or SEND).
    case kEvDccServer: {
        if (!c_.source || !(c_.source->dcc_chat || c_.source->dcc_get) ||
            !split_field(rest, field, after, c_.flag_regex))
            return false;
        const std::string& kind = c_.source->text2;
        std::string mask;
        if (!eval_field(field, kind, mask) || !match_text(mask, kind))
            return false;
        cand.matchkey = mask;
        cand.command.assign(after);
        return true;
    }
    case kEvAction: case kEvNotice: case kEvText: {
        // The text mask is cut at its first ":" and the target at the next field: "*hi*:#:/echo x"
        // gives mask "*hi*", target "#" and command "/echo x".
        if (!line || !plain_cut(rest, field, after))
            return false;
        std::string mask;
        if (!eval_field(field, line->text, mask))
            return false;
        if (!match_words(mask, line->text))
            return false;
        std::string_view tf, ta;
        if (!split_field(after, tf, ta, c_.flag_regex))
            return false;
        if (!target_list(tf, line->target, true))
            return false;
        cand.matchkey = mask;
        cand.command.assign(ta);
        cand.params = line->text;
        chan_of_target();
        return true;
    }
    case kEvCtcpReply: case kEvSnotice: case kEvWallops: case kEvError: case kEvRaw: {
        if (!line)
            return false;
        std::string compared;
        // WALLOPS compares its first parameter, ERROR its command followed by all parameters, RAW
        // all parameters, and the others the line's text.
        if (id == kEvWallops)
            compared = line->params.empty() ? std::string() : line->params[0];
        else if (id == kEvError)
            compared = line->command + (line->params.empty() ? "" : " " + join_params(line, 0));
        else if (id == kEvRaw)
            compared = join_params(line, 0);
        else
            compared = line->text;
        if (!split_field(rest, field, after, c_.flag_regex))
            return false;
        std::string mask;
        if (!eval_field(field, compared, mask) || !match_words(mask, compared))
            return false;
        cand.matchkey = mask;
        cand.command.assign(after);
        cand.params = compared;
        if (id == kEvCtcpReply)
            chan_of_target();
        return true;
    }
    case kEvInvite: {
        if (!line || !split_field(rest, field, after, c_.flag_regex))
            return false;
        // The invited channel is the second parameter, or empty when there is none.
        std::string chan = line->params.size() > 1 ? line->params[1] : std::string();
        if (!target_list(field, chan, false))
            return false;
        cand.command.assign(after);
        if (is_channel(c_, chan))
            cand.chan = chan;
        return true;
    }
    case kEvSignal: {
        if (!split_field(rest, field, after, c_.flag_regex))
            return false;
        // The signal's name is the first word of text1 and the rest is its parameters: "sig a b"
        // gives name "sig" and params "a b".
        std::string_view t1 = c_.text1;
        std::size_t b = t1.find(' ');
        std::string_view name = t1.substr(0, b);
        std::string mask;
        if (!eval_field(field, t1, mask) || !match_name(mask, name))
            return false;
        cand.matchkey = mask;
        cand.command.assign(after);
        cand.params.assign(b == std::string_view::npos ? std::string_view() : text_skip_blanks(t1.substr(b)));
        return true;
    }
    case kEvActive: case kEvInput: case kEvTabComp: {
        if (!split_field(rest, field, after, c_.flag_regex) || !window_spec(field))
            return false;
        cand.matchkey.assign(field);
        cand.command.assign(after);
        if (id == kEvInput || id == kEvTabComp)
            cand.params = c_.text1;
        return true;
    }
    case kEvHotlink: case kEvVcmd: {
        // HOTLINK needs a word in text2 and evaluates its field. VCMD compares text1 against the
        // field as written. A window spec field follows in both.
        if (id == kEvHotlink && c_.text2.empty())
            return false;
        if (!split_field(rest, field, after, c_.flag_regex))
            return false;
        const std::string& compared = id == kEvHotlink ? c_.text2 : c_.text1;
        std::string mask;
        if (id == kEvHotlink) {
            if (!eval_field(field, compared, mask))
                return false;
        } else {
            mask.assign(field);
        }
        if (!match_words(mask, compared))
            return false;
        std::string_view wf, wa;
        if (!split_field(after, wf, wa, c_.flag_regex) || !window_spec(wf))
            return false;
        cand.matchkey = mask;
        cand.command.assign(wa);
        cand.params = compared;
        return true;
    }
    case kEvKeyDown: case kEvKeyUp: {
        WindowRecord* w = c_.window ? win_record_of(c_.window) : nullptr;
        if (!w || !plain_cut(rest, field, after))
            return false;
        std::string wmask;
        if (!eval_field(field, {}, wmask))
            return false;
        // "@" accepts any window; otherwise the mask is matched against the window's name.
        if (wmask != "@" && !match_text(wmask, w->name))
            return false;
        std::string_view kf, ka;
        if (!split_field(after, kf, ka, false))
            return false;
        bool hit = false;
        std::size_t p = 0;
        while (!hit) {
            std::size_t q = kf.find(',', p);
            std::string_view e = text_skip_blanks(kf.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
            // A key entry matches when it is "*" or a number equal to the source's key value.
            if (!e.empty() && (e == "*" || (is_digit(e[0]) && parse_number(e) == c_.source->key_value)))
                hit = true;
            if (q == std::string_view::npos)
                break;
            p = q + 1;
        }
        if (!hit)
            return false;
        cand.command.assign(ka);
        if (is_channel(c_, w->name))
            cand.chan = w->name;
        return true;
    }
    case kEvLogon: {
        if (!split_field(rest, field, after, false))
            return false;
        std::string network;
        conn_get_network(network, c_.conn);
        if (!match_text(field, network))
            return false;
        cand.command.assign(after);
        return true;
    }
    case kEvClose: case kEvOpen: {
        rest = text_skip_blanks(rest);
        // A bare "!" or "=" is returned as the command, so walk treats it as its stop or clear
        // marker.
        if (rest == "!" || rest == "=") {
            cand.command.assign(rest);
            return true;
        }
        const bool chat = c_.source && c_.source->dcc_chat;
        WindowRecord* w = c_.window ? win_record_of(c_.window) : nullptr;
        if (!split_field(rest, field, after, false) || field.empty())
            return false;
        std::string type;
        if (!eval_field(field, c_.nick, type))
            return false;
        // In a status window only a "*" type matches.
        if (w && w->type == kWinStatus && type[0] != '*')
            return false;
        if (type[0] == '=' || type[0] == '!') {
            // "=" a chat, "!" a file server's chat; a nick after it names
            // the partner.
            const bool fserve = w && w->type == kWinQuery && w->subtype == kQueryFserve;
            if (!chat || fserve != (type[0] == '!'))
                return false;
            const std::string_view partner = std::string_view(type).substr(1);
            if (!partner.empty() && !target_list(partner, c_.nick, false))
                return false;
        } else {
            // Any other type must begin with "?", "@" or "*", and a DCC chat accepts only "*".
            if (type[0] != '?' && type[0] != '@' && type[0] != '*')
                return false;
            if (chat && type[0] != '*')
                return false;
            if (!(match_text(type, c_.nick) || target_list(type, c_.nick, false)))
                return false;
        }
        cand.matchkey = type;
        std::string_view cmd = after;
        // Without a window, a line's text may be matched by an optional mask placed before a ":"
        // in the command part, unless that part begins with a brace.
        if (!w && line && !line->text.empty()) {
            std::size_t k = cmd.find(':');
            if (k != std::string_view::npos && cmd[0] != '{') {
                std::string mask;
                if (!eval_field(cmd.substr(0, k), line->text, mask) || !match_words(mask, line->text))
                    return false;
                cmd = text_skip_blanks(cmd.substr(k + 1));
                if (cmd.empty())
                    return false;
            }
            cand.params = line->text;
        }
        cand.command.assign(cmd);
        return true;
    }
    default:
        break;
    }
    if (is_mode_item_event(id) || in_list(id, {kEvMode, kEvRawMode, kEvServerMode, kEvJoin,
                                                kEvKick, kEvPart, kEvTopic})) {
        if (!line || !split_field(rest, field, after, c_.flag_regex))
            return false;
        if (!target_list(field, line->target, false))
            return false;
        cand.command.assign(after);
        // KICK, PART and TOPIC pass the line's text. JOIN passes nothing. The others pass the
        // parameters from the second on.
        if (id == kEvKick || id == kEvPart || id == kEvTopic)
            cand.params = line->text;
        else if (id != kEvJoin)
            cand.params = join_params(line, 1);
        chan_of_target();
        return true;
    }
    if (in_list(id, {kEvAppActive, kEvAgent, kEvConnect, kEvConnectFail, kEvDisconnect, kEvDns,
                     kEvExit, kEvLoad, kEvMidiEnd, kEvNick, kEvNoSound, kEvNotify, kEvPing,
                     kEvPlayEnd, kEvPong, kEvQuit, kEvSongEnd, kEvStart, kEvUnload, kEvUnotify,
                     kEvUserMode, kEvWaveEnd})) {
        // These events need a server line, and a line whose command part is empty does not match.
        if (in_list(id, {kEvNick, kEvPing, kEvPong, kEvQuit, kEvUserMode}) && !line)
            return false;
        cand.command.assign(text_skip_blanks(rest));
        if (id == kEvConnectFail)
            cand.params = c_.text1;
        else if (id == kEvNoSound || id == kEvQuit)
            cand.params = line ? line->text : std::string();
        else if (id == kEvPong)
            cand.params = join_params(line, 0);
        else if (id == kEvUserMode)
            cand.params = join_params(line, 1);
        else if (id == kEvDisconnect)
            cand.params = c_.conn->server_name;  // the name conn_get_network falls back to
        return !cand.command.empty();
    }
    // dialog name : sub-events : control ids : commands
    if (id == kEvDialog) {
        if (!c_.source || !c_.source->dialog || !plain_cut(rest, field, after))
            return false;
        // A dialog is named in any case of its letters, as /did finds it.
        if (!match_name(field, c_.text1))
            return false;
        std::string_view events, ids, more;
        if (!plain_cut(after, events, more) || !plain_cut(more, ids, after))
            return false;
        auto any_entry = [](std::string_view list, auto hit) {
            std::size_t p = 0;
            while (true) {
                std::size_t q = list.find(',', p);
                std::string_view e = text_skip_blanks(
                    list.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p));
                if (!e.empty() && hit(e))
                    return true;
                if (q == std::string_view::npos)
                    return false;
                p = q + 1;
            }
        };
        // The sub-event list is matched against text2, and any entry may hit.
        if (!any_entry(events, [&](std::string_view e) { return match_text(e, c_.text2); }))
            return false;
        const int control = c_.source->dialog_control;
        auto id_hit = [control](std::string_view e) {
            while (!e.empty() && e.back() == ' ')
                e.remove_suffix(1);
            if (e == "*")
                return true;
            // A control entry is "*", one number, or an inclusive range: "5-10" hits control 7,
            // and an entry with a non-numeric bound is rejected.
            std::size_t dash = e.find('-');
            if (dash == std::string_view::npos)
                return is_digit(e[0]) && parse_number(e) == control;
            std::string_view lo = e.substr(0, dash), hi = text_skip_blanks(e.substr(dash + 1));
            if (lo.empty() || hi.empty() || !is_digit(lo[0]) || !is_digit(hi[0]))
                return false;
            return parse_number(lo) <= control && control <= parse_number(hi);
        };
        if (!any_entry(ids, id_hit))
            return false;
        cand.command.assign(after);
        return true;
    }
    // Socket events: the field is matched against the socket's name.
    if (in_list(id, {kEvSockClose, kEvSockListen, kEvSockOpen, kEvSockRead, kEvSockWrite,
                     kEvUdpRead, kEvUdpWrite})) {
        if (!c_.source || !c_.source->socket)
            return false;
        // "!" or "=" alone is the command part, whatever the socket.
        const std::string_view alone = text_skip_blanks(rest);
        if (alone == "!" || alone == "=") {
            cand.command.assign(alone);
            return true;
        }
        if (!split_field(rest, field, after, c_.flag_regex))
            return false;
        const std::string& name = c_.source->text1;
        if (!eval_field(field, name, value) || !match_text(value, name))
            return false;
        cand.command.assign(after);
        return true;
    }
    // DCC file events: a comma list of file masks against the record's full path.
    if (in_list(id, {kEvFileRcvd, kEvGetFail, kEvFileSent, kEvSendFail})) {
        // Receive events need a DCC get and send events a DCC send; the comma list of masks is
        // tried in order against the path in text1.
        const bool get = id == kEvFileRcvd || id == kEvGetFail;
        if (!c_.source || !(get ? c_.source->dcc_get : c_.source->dcc_send) ||
            !split_field(rest, field, after, c_.flag_regex))
            return false;
        const std::string& path = c_.source->text1;
        if (!eval_field(field, path, value))
            return false;
        std::string_view masks = value;
        bool hit = false;
        while (!hit) {
            std::size_t comma = masks.find(',');
            std::string_view mask = text_skip_blanks(masks.substr(0, comma));
            if (!mask.empty() && match_text(mask, path))
                hit = true;
            if (comma == std::string_view::npos)
                break;
            masks.remove_prefix(comma + 1);
        }
        if (!hit)
            return false;
        cand.command.assign(after);
        return true;
    }
    // Any other event has no line syntax here and never matches.
    return false;
}

void Walker::run(const Candidate& cand)
{
    need_levels();
    ScriptFile* script = c_.script;
    c_.command = cand.command;
    c_.params = cand.params;
    c_.chan = cand.chan;
    c_.matchkey = cand.matchkey;
    c_.ulevel = cand.ulevel;
    c_.clevel = cand.clevel;
    // For NICK the new nick, the first parameter, becomes the second nick.
    if (c_.event_id == kEvNick && c_.line && !c_.line->params.empty())
        c_.nick2 = c_.line->params[0];
    // Recording the path keeps a copy of this script loaded again during the run from being
    // examined again in this walk.
    c_.ran.push_back(script->path);
    QWidget* window = nullptr;
    // Events tied to a window run in that window; the others run in the connection's status
    // window, or in no window.
    if (in_list(c_.event_id, {kEvHotlink, kEvInput, kEvKeyDown, kEvKeyUp, kEvTabComp, kEvChat, kEvServ}))
        window = c_.window;
    else if (c_.conn) {
        WindowRecord* status = win_find_by_type(kWinStatus, c_.conn);
        window = status ? status->hwnd.get() : nullptr;
    }
    std::string_view command = c_.command;
    StringNode temp;
    ExecArgs args;
    args.window = window;
    args.mode = 2;
    args.halt = &c_;
    args.script = script;
    args.conn = c_.conn;
    args.definition = cand.line;
    // A local copy keeps the parameter pointer valid even if the run changes the context's params.
    std::string params = c_.params;
    args.params = params.c_str();
    // A command that opens a brace runs the lines after the definition. When text follows the
    // brace on the same line, a temporary line holding it is put in front of them.
    if (!command.empty() && command[0] == '{') {
        std::string_view first = text_skip_blanks(command.substr(1));
        if (!first.empty()) {
            temp.text.assign(first.substr(0, kLongText));
            temp.next = cand.line->next;
            args.lines = &temp;
        } else {
            args.lines = cand.line->next;
        }
    } else {
        temp.text.assign(command.substr(0, kLongText));
        args.lines = &temp;
    }
    const int tripped_before = script_nesting_tripped;
    int r = args.lines ? script_exec_block(args) : 1;
    // The temporary node is unlinked so that it no longer points into the script's lines.
    temp.next = nullptr;
    // A handler that went past the depth bound has shown its nesting error
    // (its run is an outermost one); the next script's handler still runs.
    // A trip at the hard limit stays, so that the whole nest unwinds.
    if (!tripped_before && script_nesting_tripped == kScriptNestingSoft)
        script_nesting_tripped = 0;
    // A halt, whether returned by the run or set in the context, makes the event's result 0.
    if (r == kScriptHalted || c_.halt)
        c_.result = 0;
}

void Walker::walk(std::string_view word, int id, int phase)
{
    c_.event_word.assign(word.substr(0, kLongText));
    c_.event_id = id;
    c_.phase = phase;
    c_.ulevel.clear();
    c_.clevel.clear();
    // Levels are looked up afresh on each walk, because the causing user can change between walks.
    levels_known_ = false;
    // On a hotlink's phase 1 every script's hotlink state is reset before any runs.
    if (id == kEvHotlink && phase == 1)
        for (ScriptFile* f = remote_list; f; f = f->next)
            f->hotlink_state = 0;
    ScriptFile* first = c_.source && remote_file_is_loaded(c_.source->first_script)
                            ? c_.source->first_script : nullptr;
    c_.handled.clear();
    c_.ran.clear();
    // Pass 0 takes only the source's first script when it is still loaded; pass 1 takes every
    // script. A script's entries are contiguous, and skip leads to the next script's first entry.
    for (int pass = first ? 0 : 1; pass < 2; ++pass) {
        EventIndexEntry* e = event_index.head[id];
        while (e) {
            ScriptFile* s = e->script;
            if ((pass == 0 && s != first) || handled(s)) {
                e = e->skip;
                continue;
            }
            // Leading disabled entries are passed over. If all of a script's entries are disabled,
            // e already points at the next script's entry.
            while (e && e->script == s && !e->enabled)
                e = e->next;
            if (!e || e->script != s)
                continue;
            // LOAD, START and UNLOAD run in a script only while its state is 1; it is then set to
            // 2, so each runs there at most once.
            if (id == kEvLoad && s->load_state != 1) { e = e->skip; continue; }
            if (id == kEvStart && s->start_state != 1) { e = e->skip; continue; }
            if (id == kEvUnload && s->unload_state != 1) { e = e->skip; continue; }
            if (id == kEvHotlink && phase == 0 && s->hotlink_state == 2) { e = e->skip; continue; }
            c_.handled.push_back(s);
            if (id == kEvLoad) s->load_state = 2;
            if (id == kEvStart) s->start_state = 2;
            if (id == kEvUnload) s->unload_state = 2;
            c_.script = s;
            c_.numeric = -1;
            c_.chan.clear();
            c_.matchkey.clear();
            c_.continue_in_script = 1;
            // held is the best line so far. An "=" command clears it, so no line runs unless a
            // later one matches. A "!" command clears it, stops the scan and makes the result 0.
            Candidate held, cand;
            bool stop_result = false;
            EventIndexEntry* next_script = e->skip;
            const unsigned gen = event_index_generation;
            bool rebuilt = false;
            for (EventIndexEntry* x = e; x && x->script == s; x = x->next) {
                if (!x->enabled)
                    continue;
                // The held level is passed as a threshold so that only a numeric line with a
                // higher level replaces it.
                const bool hit = examine(x->line, phase, held.valid ? held.number : 0, held.valid, cand);
                // A match field's evaluation may load or unload a script:
                // the index entries are then gone, this one too.
                rebuilt = gen != event_index_generation;
                if (hit) {
                    if (cand.command == "=") {
                        held = Candidate();
                    } else if (cand.command == "!") {
                        held = Candidate();
                        stop_result = true;
                        break;
                    } else {
                        cand.valid = true;
                        held = cand;
                        if (cand.named)
                            break;
                    }
                }
                if (rebuilt)
                    break;
            }
            if (stop_result)
                c_.result = 0;
            if (rebuilt) {
                // Its turn is taken: a copy loaded again under its path is
                // not examined again (the record stays while events run).
                c_.ran.push_back(s->path);
                if (!remote_file_is_loaded(s))
                    held = Candidate();
            }
            // When nothing is left to run after a rebuild, the walk restarts from the list head,
            // and handled and ran keep finished scripts skipped.
            if (rebuilt && !held.valid) {
                e = event_index.head[id];
                continue;
            }
            if (held.valid) {
                int halted_before = c_.halt;
                int result_before = c_.result;
                run(held);
                if (id == kEvHotlink && remote_file_is_loaded(s)) {
                    // A script that halts a hotlink in phase 1 gets state 2, its halt and result
                    // are undone, and phase 0 skips it. A script that runs otherwise gets state 1.
                    if (phase == 1 && c_.halt && !halted_before) {
                        s->hotlink_state = 2;
                        c_.halt = 0;
                        c_.result = result_before;
                    } else {
                        s->hotlink_state = 1;
                    }
                }
                if (gen != event_index_generation) {
                    // The index was rebuilt: start again, skipping what ran.
                    e = event_index.head[id];
                    continue;
                }
            }
            // Taken before the lines ran; a rebuild during the run was already caught by the
            // generation check above.
            e = next_script;
        }
    }
    c_.handled.clear();
    c_.ran.clear();
}

void set_own(EventFireContext& c)
{
    // The causing user is oneself, with no address.
    c.nick = event_own_nick(c.conn);
    c.has_address = false;
}

void set_from_line(EventFireContext& c)
{
    if (c.line) {
        // Without a nick on the line, its source stands as the causing user.
        c.nick = c.line->nick.empty() ? c.line->source : c.line->nick;
    }
}

} // namespace


std::string event_own_nick(Connection* conn)
{
    // The nick in use: the alternative one when the main one was taken.
    return conn ? conn_own_nick(conn) : std::string();
}

EventFireContext* event_current_context()
{
    // The innermost event being fired, or null when none is.
    return g_stack.empty() ? nullptr : g_stack.back();
}

bool event_context_is_live(const EventContext* ctx)
{
    // Searched from the innermost context, so a context counts only while its event_fire call is
    // still running.
    for (auto it = g_stack.rbegin(); it != g_stack.rend(); ++it)
        if (*it == ctx)
            return true;
    return false;
}

void event_ctx_add_script(EventFireContext* ctx, ScriptFile* script)
{
    // A script added here is skipped by the rest of the context's walk.
    if (ctx && script)
        ctx->handled.push_back(script);
}

void event_ctx_forget_script(EventFireContext* ctx, ScriptFile* script)
{
    if (!ctx)
        return;
    // Every occurrence is erased, so a script added twice is forgotten at once.
    for (auto it = ctx->handled.begin(); it != ctx->handled.end();)
        it = *it == script ? ctx->handled.erase(it) : it + 1;
}

int event_fire(Connection* conn, QWidget* window, const EventLine* server_line,
               std::string_view event_word, int event_id, int phase, int* halt,
               const EventSource* source)
{
    // HOTLINK answers whether a handler took the word: when none ran, none did.
    const int go_on = event_id == kEvHotlink ? 0 : 1;
    if (event_startup_hold || event_id < 0 || event_id >= kEventCount)
        return go_on;
    // An event with no handler costs a look at one list head.
    if (!event_index.head[event_id] && event_id != kEvMode && event_id != kEvServerMode)
        return go_on;
    if (!conn || !conn_is_live(conn))
        return go_on;
    // One nesting bound for events, aliases and identifiers: a handler that
    // raises its own event ends with the nesting error.
    if (!script_nesting_enter())
        return go_on;
    // Every return after a successful nesting entry leaves the nesting once, through this
    // destructor.
    struct Leave {
        ~Leave() { script_nesting_leave(); }
    } leave;

    EventFireContext c;
    // The caller's halt is read in here and written back after the walks.
    c.halt = halt ? *halt : 0;
    c.result = 1;
    c.conn = conn;
    c.source = source;
    if (source) {
        c.text1 = source->text1.substr(0, kLongText);
        c.text2 = source->text2.substr(0, kLongText);
    }
    if (window && win_record_of(window))
        c.window = window;
    // A source's own line takes the place of the server line.
    c.line = source && source->line ? source->line : server_line;
    const EventLine* line = c.line;
    if (line && !line->address.empty()) {
        c.address = line->address.substr(0, kShortText);
        c.has_address = true;
    }
    // The line's text fills text1 only when the source gave none.
    if (line && !line->text.empty() && !(source && !source->text1.empty()))
        c.text1 = line->text.substr(0, kLongText);

    g_stack.push_back(&c);
    Walker w(c);
    switch (event_id) {
    case kEvMode: case kEvServerMode: {
        if (!line)
            break;
        set_from_line(c);
        // RAWMODE is always walked; the event itself only when the line sets mode_flag; then one
        // event per b, o, v, h or q change. Each walk checks that the connection is still live.
        w.walk("RAWMODE", kEvRawMode, phase);
        if (line->mode_flag && conn_is_live(conn))
            w.walk(event_word, event_id, phase);
        std::size_t n = line->mode_changes.size();
        for (std::size_t i = 0; i < n && conn_is_live(conn); ++i) {
            const EventModeChange& m = line->mode_changes[i];
            int id = -1;
            bool plus = m.sign == '+';
            switch (m.letter) {
            case 'b': id = plus ? kEvBan : kEvUnban; break;
            // A "+o" from a line without an address counts as a server op.
            case 'o': id = plus ? (line->address.empty() ? kEvServerOp : kEvOp) : kEvDeop; break;
            case 'v': id = plus ? kEvVoice : kEvDevoice; break;
            case 'h': id = plus ? kEvHelp : kEvDehelp; break;
            case 'q': id = plus ? kEvOwner : kEvDeowner; break;
            default: break;
            }
            if (id < 0)
                continue;
            c.nick2 = m.param.substr(0, kShortText);
            // The position is 2 for a single change, and otherwise 1 for the first, 3 for a middle
            // one and 4 for the last: three changes give 1, 3, 4. Positions count all changes,
            // unmapped letters included.
            c.mode_pos = i == 0 ? (n == 1 ? 2 : 1) : (i + 1 == n ? 4 : 3);
            w.walk(event_word_of_id(id), id, phase);
        }
        c.mode_pos = 0;
        break;
    }
    case kEvHotlink:
        set_own(c);
        w.walk(event_word, event_id, phase);
        break;
    case kEvLogon: case kEvSignal:
        // Walked first with oneself as the causing user, then, when a line exists and the
        // connection is live, with the line's user.
        set_own(c);
        w.walk(event_word, event_id, phase);
        if (line && conn_is_live(conn)) {
            set_from_line(c);
            if (line && !line->address.empty())
                c.has_address = true;
            w.walk(event_word, event_id, phase);
        }
        break;
    default: {
        // These events have oneself as the causing user.
        if (in_list(event_id, {6, 7, 8, 12, 13, 21, 24, 30, 33, 34, 36, 38, 49, 64, 65, 66, 72,
                               75, 78, 20, 59, 60, 61, 62, 63, 69, 70})) {
            set_own(c);
        } else if (event_id == kEvError) {
            // ERROR takes the server's name as its causing user.
            c.nick = conn->server_name;
        } else if (event_id == kEvDns) {
            // The causing user is whoever the lookup was made for: a nick
            // given to /dns, or nobody for a host or address.
            if (!source || !source->lookup)
                break;
            c.nick = source->requester.substr(0, kShortText);
            c.has_address = false;
            c.address.clear();
        } else if (event_id == kEvDccServer) {
            // The caller of the DCC server, known by nick alone.
            if (!source || !(source->dcc_chat || source->dcc_get))
                break;
            c.nick = source->requester.substr(0, kShortText);
            c.has_address = false;
            c.address.clear();
        } else if (in_list(event_id, {kEvFileRcvd, kEvGetFail, kEvFileSent, kEvSendFail})) {
            // The causing user is the transfer's peer, known by nick alone.
            if (!source || !(source->dcc_send || source->dcc_get))
                break;
            c.nick = source->requester.substr(0, kShortText);
            c.has_address = false;
            c.address.clear();
        } else if (event_id == kEvClose) {
            WindowRecord* rec = c.window ? win_record_of(c.window) : nullptr;
            if (source && source->dcc_chat) {
                // A chat closing: its partner, known by nick alone.
                c.nick = source->requester.substr(0, kShortText);
            } else {
                // Without a DCC chat, only a status, query or custom window gives a causing user;
                // other windows walk nothing.
                if (!rec || !(rec->type == kWinStatus || rec->type == kWinQuery || rec->type == kWinCustom))
                    break;
                c.nick = rec->name;
            }
            c.has_address = false;
        } else {
            // Any other event needs a line, or nothing is walked.
            if (!line)
                break;
            set_from_line(c);
            // For KICK the kicked nick, the second parameter, becomes the second nick.
            if (event_id == kEvKick && line->params.size() > 1)
                c.nick2 = line->params[1].substr(0, kShortText);
        }
        w.walk(event_word, event_id, phase);
        break;
    }
    }
    // The context is popped before halt is written back, so a fire from the caller's code no
    // longer sees it.
    g_stack.pop_back();
    if (halt)
        *halt = c.halt;
    int result = c.result;
    if (event_id == kEvHotlink) {
        // A hotlink's result is 1 only when some loaded script ended its run with hotlink state 1.
        result = 0;
        for (ScriptFile* f = remote_list; f; f = f->next)
            if (f->hotlink_state == 1)
                result = 1;
    }
    return result;
}

ScriptFile* event_script_of_line(const StringNode* line)
{
    // The line's extra slot holds its script's record, stored as an integer.
    return line ? reinterpret_cast<ScriptFile*>(line->extra[kLineScript]) : nullptr;
}

void event_switches_follow_options()
{
    event_switch_events = opt(OPT_REMOTE_EVENTS) ? 1 : 0;
    event_switch_raw = opt(OPT_REMOTE_RAW) ? 1 : 0;
    event_switch_ctcps = opt(OPT_REMOTE_CTCPS) ? 1 : 0;
    // Unknown identifiers report an error only while the user asks for it.
    script_ident_warnings = opt(OPT_IDENTIFIER_WARNING) ? 1 : 0;
}

void events_install()
{
    // The remote files come last in the main settings' load and give its
    // result; the switches and the default user level take their stored
    // options first.
    static int load_listener = 0;
    // add_once with the static listener id registers the callback once at most. The callback reads
    // the options before loading the remote files, and the load's result becomes the settings
    // load's result.
    settings_loaded.add_once(load_listener, kLoadRemoteFiles, [](SettingsLoad& load) {
        event_switches_follow_options();
        // The default user level as /dlevel or the script editor last kept it.
        user_default_level = opt(OPT_DEFAULT_USER_LEVEL);
        load.result = remote_files_load_all();
    });
}
