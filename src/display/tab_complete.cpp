/*
 * Tab completion for an edit box. Each press completes the word at the caret from the first source
 * that has a match: an evaluated word, the channel names, the window's nick list, the conversation
 * nicks or the query's partner, then the notify list. When none matches it falls back to cycling
 * through "/msg" targets. A per-connection TabState, kept in a record slot, carries the pattern
 * and the position each source reached, so repeated presses walk on to the next match. The script
 * event "TABCOMP" is fired before each change and may stop it. tab_nicks_add and tab_nicks_rename
 * keep the conversation lists; tabcomp_install connects them to the private-message and
 * nick-change signals.
 */
#include "display/tab_complete.h"

#include <QString>

#include <vector>

#include "display/child_controls.h"
#include "display/list_box.h"
#include "display/edit_control.h"
#include "display/window_queries.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "script/exec/script_types.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "display/editbox.h"
#include "irc/dispatch/messages.h"
#include "model/nick_list.h"
#include "platform/platform_utils.h"

// When set, supplies the channels-folder names in place of reading the settings file;
// channel_candidates appends to the returned list and frees it.
StringNode* (*tabcomp_folder_channels_hook)() = nullptr;

// The event's result is the go-ahead that tabcomp_fire passes back: non-zero lets the caller
// change the box.
int tabcomp_fire_event(Connection* conn, QWidget* window, const std::string& text, int)
{
    EventSource source;
    source.text1 = text;
    return event_fire(conn, window, nullptr, "TABCOMP", kEvTabComp, 0, nullptr, &source);
}

int tabcomp_eval_value(QWidget* window, std::string& text, Connection* conn)
{
    // The text is evaluated in place through ident_eval_text for the window and connection; 1 when
    // that call reports success, else 0.
    return ident_eval_text(window, &text, nullptr, nullptr, 0, -1, -1, nullptr, conn) ? 1 : 0;
}

namespace {

// The state of a connection, kept on its record.
RecordSlot<TabState> g_state_slot;
int g_private_listener = 0;
int g_rename_listener = 0;

bool has_wildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

bool is_eval_word(const std::string& text)
{
    // Words starting with $ or % are evaluated rather than matched, keep a leading prefix
    // character, and continue a pattern only with exact case.
    return !text.empty() && (text[0] == '$' || text[0] == '%');
}

// A text begins with the pattern, case ignored for the Turkish letters as
// well ("#Ç" begins "#çay"); a word typed with either i finds both.
bool begins_folded(const std::string& text, const std::string& pattern)
{
    return text_fold_case(text, true).starts_with(text_fold_case(pattern, true));
}

// A nick matches the pattern: by wildcards when it has some, else by its
// beginning, case ignored for the Turkish letters as for channels.
bool nick_matches(const std::string& pattern, const std::string& nick)
{
    // A wildcard pattern that fails as a wildcard is still tried as a plain beginning.
    if (has_wildcard(pattern) && wild_match_folded(pattern, nick))
        return true;
    return begins_folded(nick, pattern);
}

std::string chan_types_of(Connection* conn)
{
    // A live connection's own channel prefixes when it has any, else # and &.
    if (conn_is_live(conn) && !conn->chan_types.empty())
        return conn->chan_types;
    return "#&";
}

QWidget* box_of(WindowRecord* rec, int box)
{
    return editbox_of(rec, box);
}

bool window_live(WindowRecord* rec, QWidget* hwnd)
{
    // Checked after every event or evaluation, because a script run there may close the window.
    // Comparing the saved widget tells a replaced window apart from the same one.
    return win_is_record(rec) && hwnd && rec->hwnd.get() == hwnd;
}

// The no-completion step: "TABCOMP" with the box's text; the error sound
// unless a script stopped it.
void no_completion(WindowRecord* rec, int box)
{
    QWidget* b = box_of(rec, box);
    QWidget* hwnd = rec->hwnd.get();
    std::string text = b ? edit_get_text(b) : std::string();
    // Flag 0. The beep is skipped when a script stopped it or the window went away meanwhile.
    int go = tabcomp_fire(rec, text, 0);
    if (go && window_live(rec, hwnd))
        beep_error(0);
}

StringNode* current_of(StringNode* head)
{
    // A conversation list marks its current entry with number 1. The first marked entry is taken,
    // or null when none is marked.
    for (StringNode* n = head; n; n = n->next)
        if (n->number == 1)
            return n;
    return nullptr;
}

// The channel names that a channel pattern completes among: the channels
// folder and the open channel windows other than this one, sorted; in a
// channel window its own name first.
std::vector<std::string> channel_candidates(WindowRecord* rec)
{
    StringNode* names = nullptr;
    if (tabcomp_folder_channels_hook) {
        names = tabcomp_folder_channels_hook();
    } else {
        // Without the hook, the channels folder's numbered "n" entries are read and field 1 of
        // each is taken as a channel name. A null return from strlist_append leaves names as it
        // was.
        StringNode* entries = ini_read_numbered_list("chanfolder", "n", nullptr, "", 0);
        for (StringNode* e = entries; e; e = e->next) {
            std::string channel;
            if (sort_chanfolder_entry_field(e->text, 1, channel))
                if (StringNode* h = strlist_append(names, std::string_view(channel), 0))
                    names = h;
        }
        strlist_free(&entries);
    }
    // Open channel windows are added too, except this one, windows without a widget and unnamed
    // ones.
    for (WindowRecord* w = win_list; w; w = w->next) {
        if (w == rec || w->type != kWinChannel || !w->hwnd.get() || w->name.empty())
            continue;
        if (StringNode* h = strlist_append(names, std::string_view(w->name), 0))
            names = h;
    }
    names = strlist_sort(names, 0);
    std::vector<std::string> out;
    // The current channel goes first so that a first press offers it. Duplicates, compared with
    // case ignored, keep their first place. Example: in window "#a" with folder names "#b" and
    // "#A", the result is "#a", "#b".
    if (rec->type == kWinChannel && !rec->name.empty())
        out.push_back(rec->name);
    for (StringNode* n = names; n; n = n->next) {
        bool seen = false;
        for (const std::string& s : out)
            if (text_equal_nocase(s, n->text)) {
                seen = true;
                break;
            }
        if (!seen && !n->text.empty())
            out.push_back(n->text);
    }
    strlist_free(&names);
    return out;
}

std::string strip_all_codes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Drops the formatting bytes 0x02, 0x0F, 0x16 and 0x1F outright. A 0x03 also takes up to
        // two digits after it, and a comma with one or two more digits only when the first digits
        // came. Example: "\x0304,12nick" gives "nick", while "\x03,5x" keeps ",5x".
        if (c == 0x02 || c == 0x0F || c == 0x16 || c == 0x1F)
            continue;
        if (c == 0x03) {
            std::size_t j = i + 1;
            int digits = 0;
            while (j < text.size() && digits < 2 && text[j] >= '0' && text[j] <= '9') {
                ++j;
                ++digits;
            }
            // The comma is consumed only when a digit follows it, so "\x033,x" keeps ",x".
            if (digits && j + 1 < text.size() && text[j] == ',' && text[j + 1] >= '0' &&
                text[j + 1] <= '9') {
                j += 2;
                if (j < text.size() && text[j] >= '0' && text[j] <= '9')
                    ++j;
            }
            // One less than j, because the loop's ++i then lands on j.
            i = j - 1;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// Sets the box's text (change notifications off) and puts the caret.
void put_text(WindowRecord* rec, int box, const std::string& text, int caret)
{
    tabcomp_set_text(rec, box, text, caret);
}

}  // namespace

// ---- State ----

TabState* tabcomp_state(Connection* conn)
{
    // Null for a connection that is not live; callers check this before use.
    if (!conn_is_live(conn))
        return nullptr;
    return &conn->state_slots.get(g_state_slot);
}

TabState::~TabState()
{
    // The two conversation lists own their nodes and are freed with the state.
    strlist_free(&list1);
    strlist_free(&list2);
}

// Forgets the pattern and every nick-cycle position, and unmarks list1, so the next press starts
// afresh. notify_pos and list2's marks are left as they are.
void tabcomp_reset(Connection* conn)
{
    TabState* s = tabcomp_state(conn);
    if (!s)
        return;
    s->pattern.clear();
    s->cycle = 0;
    s->chan_index = 0;
    s->spare = 0;
    s->nick_pos = -1;
    s->nick_given.clear();
    s->nick_renamed.clear();
    for (StringNode* n = s->list1; n; n = n->next)
        n->number = 0;
}

void tabcomp_edit_reset(Connection* conn)
{
    // Ends only the cycle and the pattern; the positions reached in the channel, nick and
    // conversation lists stay.
    if (TabState* s = tabcomp_state(conn)) {
        s->cycle = 0;
        s->pattern.clear();
    }
}

// ---- Caret and text in bytes ----

int tabcomp_caret(WindowRecord* rec, int box)
{
    QWidget* b = box_of(rec, box);
    if (!b)
        return 0;
    int pos = 0;
    edit_get_sel(b, &pos, nullptr);
    // The selection start, counted in letters, becomes a byte offset, which every index in this
    // file uses.
    return edit_bytes_before(b, pos);
}

void tabcomp_set_text(WindowRecord* rec, int box, const std::string& text, int caret)
{
    QWidget* b = box_of(rec, box);
    if (!b)
        return;
    // The flag is raised and updates are turned off around the change, and both are undone
    // afterwards, so the text and caret arrive as one step.
    editbox_programmatic_change = 1;
    b->setUpdatesEnabled(false);
    edit_set_text(b, text);
    // The byte caret is clamped to 0..size, then turned into letters by counting those in the
    // bytes before it. Example: caret 10 on a 6-byte text lands after the sixth byte.
    if (caret < 0)
        caret = 0;
    if (static_cast<std::size_t>(caret) > text.size())
        caret = static_cast<int>(text.size());
    const int at = edit_letters_in(b, text.substr(0, static_cast<std::size_t>(caret)));
    edit_set_sel(b, at, at);
    b->setUpdatesEnabled(true);
    editbox_programmatic_change = 0;
    b->update();
}

// ---- Events ----

int tabcomp_fire(WindowRecord* rec, const std::string& text, int flag)
{
    // With remote events off, nothing fires and the caller goes on (1). A record that is no longer
    // valid stops the caller (0).
    if (!opt(OPT_REMOTE_EVENTS))
        return 1;
    if (!win_is_record(rec))
        return 0;
    // The event sees at most kLongText bytes of the text.
    std::string cut = text.size() > kLongText ? text.substr(0, kLongText) : text;
    return tabcomp_fire_event(rec->conn, rec->hwnd.get(), cut, flag);
}

// ---- Tests of the box's text ----

int tabcomp_is_msg_line(const std::string& text)
{
    // 1 for "/msg " followed only by blanks, or by one word not starting with $ or % that has at
    // least one blank after it and nothing else. Example: "/msg bob " gives 1, while "/msg bob"
    // and "/msg bob hi" give 0.
    if (text.size() < 5 || !text_starts_with_nocase(text, "/msg "))
        return 0;
    std::size_t i = 5;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size())
        return 1;
    if (text[i] == '$' || text[i] == '%')
        return 0;
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos)
        return 0;  // the word has no blank after it
    for (std::size_t j = end; j < text.size(); ++j)
        if (text[j] != ' ')
            return 0;
    return 1;
}

int tabcomp_wants_tab(WindowRecord* rec, int box)
{
    QWidget* b = box_of(rec, box);
    if (!b)
        return 0;
    std::string text = edit_get_text(b);
    if (text.empty())
        return 0;
    if (text_starts_with_nocase(text, "/msg "))
        return 1;
    int caret = tabcomp_caret(rec, box);
    // Tab is wanted when the byte before the caret is not a blank. At caret 0 the first byte
    // decides.
    char before = caret > 0 ? text[static_cast<std::size_t>(caret) - 1] : text[0];
    return before != ' ' ? 1 : 0;
}

// ---- Conversation cycling ----

void tabcomp_cycle_msg(WindowRecord* rec, int box)
{
    if (!win_is_record(rec) || !conn_is_live(rec->conn) || !box_of(rec, box))
        return;
    TabState* s = tabcomp_state(rec->conn);
    QWidget* hwnd = rec->hwnd.get();
    std::string text = edit_get_text(box_of(rec, box));
    // Cycling needs an empty box or a cycle already running, and a conversation list. Any other
    // case goes to no_completion. The head of list1 is its oldest entry and the head's prev is its
    // newest.
    if ((text.empty() || s->cycle) && s->list1) {
        StringNode* current = current_of(s->list1);
        StringNode* taken = nullptr;
        // Each press moves the mark one entry older. From the oldest, the next press empties the
        // box and leaves nothing marked, so the press after that starts again at the newest.
        if (current) {
            current->number = 0;
            if (current == s->list1) {
                // Past the oldest: the box empties (the message window keeps "/msg ").
                bool messages = rec->type == kWinQuery && rec->subtype == kQueryMessages;
                std::string empty = messages ? std::string("/msg ") : std::string();
                put_text(rec, box, empty, static_cast<int>(empty.size()));
                s->cycle = 1;
                return;
            }
            taken = current->prev;
        } else {
            taken = s->list1->prev;  // the newest
        }
        taken->number = 1;
        std::string offer = "/msg " + taken->text + " ";
        // Flag 0: a script may stop the text being set, but the cycle still counts as running
        // afterwards.
        int go = tabcomp_fire(rec, offer, 0);
        if (!window_live(rec, hwnd))
            return;
        if (go)
            put_text(rec, box, offer, static_cast<int>(offer.size()));
        // Looked up again after the event; null if the connection is no longer live.
        if (TabState* again = tabcomp_state(rec->conn))
            again->cycle = 1;
        return;
    }
    no_completion(rec, box);
}

// ---- Completion ----

void tabcomp_complete(WindowRecord* rec, int box)
{
    // A missing window, connection or box beeps without any event.
    if (!win_is_record(rec) || !conn_is_live(rec->conn) || !box_of(rec, box)) {
        beep_error(0);
        return;
    }
    Connection* conn = rec->conn;
    QWidget* hwnd = rec->hwnd.get();
    TabState* s = tabcomp_state(conn);
    int caret = tabcomp_caret(rec, box);
    std::string text = edit_get_text(box_of(rec, box));
    // The text and caret are limited to kLongText bytes, cut at a whole letter.
    utf8_cut(text, kLongText);  // to the last whole letter
    if (static_cast<std::size_t>(caret) > text.size())
        caret = static_cast<int>(text.size());
    if (text.empty() || s->cycle) {
        tabcomp_cycle_msg(rec, box);
        return;
    }
    // A bare "/msg nick " line is emptied first, so the cycle moves on to the next conversation.
    if (tabcomp_is_msg_line(text)) {
        put_text(rec, box, std::string(), 0);
        tabcomp_cycle_msg(rec, box);
        return;
    }

    // The word at the caret.
    std::size_t c = static_cast<std::size_t>(caret);
    // The word runs from the blank before the caret to the blank at or after it. Example: "hi joe
    // x" with the caret at byte 5 gives start 3, end 6 and the word "joe".
    std::size_t end = text.find(' ', c);
    if (end == std::string::npos)
        end = text.size();
    std::size_t start = c == 0 ? 0 : text.rfind(' ', c - 1);
    start = (c == 0 || start == std::string::npos) ? 0 : start + 1;
    if (start > end)
        start = end;
    {
        // Walking back from the word's end, the last comma outside parentheses starts the word. So
        // "a,b(c,d)" completes "b(c,d)" and "x,jo" completes "jo".
        int depth = 0;
        for (std::size_t i = end; i > start; --i) {
            char ch = text[i - 1];
            if (ch == ')')
                --depth;
            else if (ch == '(')
                ++depth;
            else if (ch == ',' && depth == 0) {
                start = i;
                break;
            }
        }
    }
    // A leading = is passed over, so "=jo" completes "jo".
    if (start < end && text[start] == '=')
        ++start;
    std::string word = text.substr(start, end - start);
    if (word.empty()) {
        no_completion(rec, box);
        return;
    }

    std::string prefixes = nicklist_prefix_chars(conn);
    char wanted = 0;
    // One leading nick-list prefix character is taken off and kept in wanted, so that only list
    // rows starting with it match. Evaluated words keep theirs.
    if (!is_eval_word(word) && prefixes.find(word[0]) != std::string::npos) {
        wanted = word[0];
        word.erase(0, 1);
        ++start;
        if (word.empty()) {
            no_completion(rec, box);
            return;
        }
    }
    if (word.size() > kTabPatternMax) {
        no_completion(rec, box);
        return;
    }

    // The pattern: kept while the word continues it, else the word.
    bool continuing = false;
    // The pattern continues when the new word still begins with it (exactly for $ and % patterns,
    // case-folded otherwise), or when a wildcard pattern matches it. Example: after "jo" gave
    // "john", the next press keeps "jo" and offers the next match.
    if (!s->pattern.empty()) {
        bool keep_case = is_eval_word(s->pattern);
        bool begins = keep_case ? word.compare(0, s->pattern.size(), s->pattern) == 0 &&
                                      word.size() >= s->pattern.size()
                                : begins_folded(word, s->pattern);
        if (begins)
            continuing = true;
        else if (has_wildcard(s->pattern) && !has_wildcard(word) && !is_eval_word(s->pattern) &&
                 wild_match_folded(s->pattern, word))
            continuing = true;
    }
    // A new pattern restarts the nick cycle; chan_index and the conversation marks stay.
    if (!continuing) {
        s->pattern = word;
        s->nick_pos = -1;
        s->nick_given.clear();
        s->nick_renamed.clear();
    }
    const std::string pattern = s->pattern;
    if (pattern.empty()) {
        no_completion(rec, box);
        return;
    }

    std::string chan_types = chan_types_of(conn);
    std::string candidate;
    bool evaluate = false;
    bool found = false;

    // 1. Evaluation.
    if (is_eval_word(pattern) ||
        (chan_types.find(pattern[0]) != std::string::npos &&
         (pattern.size() == 1 || (pattern.size() == 2 && pattern[1] == ' ')))) {
        // A $ or % word, or a lone channel prefix such as "#", is taken as it stands and evaluated
        // after the first event.
        candidate = pattern;
        evaluate = true;
        found = true;
    }

    // 2. Channels.
    if (!found && chan_types.find(pattern[0]) != std::string::npos) {
        std::vector<std::string> names = channel_candidates(rec);
        int n = static_cast<int>(names.size());
        // The search starts after the channel given last and wraps around. Example: with "#a",
        // "#ab", "#b" and pattern "#a", the presses give "#a", "#ab", then "#a" again. An empty
        // list skips the loop, so the modulo never divides by zero.
        int from = (s->chan_index >= 0 && s->chan_index <= n) ? s->chan_index : 0;
        for (int step = 0; step < n; ++step) {
            int i = (from + step) % n;
            if (begins_folded(names[static_cast<std::size_t>(i)], pattern)) {
                candidate = names[static_cast<std::size_t>(i)];
                s->chan_index = i + 1;
                found = true;
                break;
            }
        }
    }

    // 3. The nick list.
    bool side_list = rec->type == kWinChannel || (rec->type == kWinCustom && rec->subtype == 2);
    if (!found && side_list) {
        ListBox* list = rec->listbox.get();
        int count = list ? list->count() : 0;
        // A row's nick is its text with codes stripped and every leading prefix character skipped.
        auto row_nick = [&](int i) {
            std::string item = strip_all_codes(list->rowTextBytes(i));
            std::size_t skip = 0;
            while (skip < item.size() && prefixes.find(item[skip]) != std::string::npos)
                ++skip;
            return item.substr(skip);
        };
        // Members may have come or gone since the last press: the cycle goes
        // on after the nick given last, where it stands now, or from the row
        // it left.
        if (s->nick_pos >= 0 && !s->nick_given.empty() &&
            (s->nick_pos >= count || !text_equal_nocase(row_nick(s->nick_pos), s->nick_given))) {
            int row = -1;
            for (int i = 0; i < count && row < 0; ++i)
                if (text_equal_nocase(row_nick(i), s->nick_given))
                    row = i;
            s->nick_pos = row >= 0 ? row : s->nick_pos - 1;
        }
        // The member given last took another nick: it was given already,
        // so this press passes over it unless the cycle wraps to it.
        const std::string renamed = std::move(s->nick_renamed);
        // The rename note serves this press only.
        s->nick_renamed.clear();
        // Pass 0 searches from after the row given last to the end. If it finds nothing, the
        // position resets and pass 1 starts from the top, where the renamed member is no longer
        // passed over.
        for (int pass = 0; pass < 2 && !found; ++pass) {
            int begin = s->nick_pos < 0 ? 0 : s->nick_pos + 1;
            for (int i = begin; i < count; ++i) {
                std::string item = strip_all_codes(list->rowTextBytes(i));
                if (item.empty())
                    continue;
                // With a typed prefix, only rows whose first byte after code stripping is that
                // prefix qualify.
                if (wanted && item[0] != wanted)
                    continue;
                std::string nick = row_nick(i);
                if (pass == 0 && !renamed.empty() && text_equal_nocase(nick, renamed))
                    continue;
                if (!nick.empty() && nick_matches(pattern, nick)) {
                    candidate = nick;
                    s->nick_pos = i;
                    s->nick_given = nick;
                    found = true;
                    break;
                }
            }
            if (!found)
                s->nick_pos = -1;
        }
        // A list window with no match beeps; the later sources are not tried.
        if (!found) {
            no_completion(rec, box);
            return;
        }
    }

    bool query_kind = rec->type == kWinQuery;
    // 4. The message window: the conversation nicks.
    if (!found && query_kind && rec->subtype == kQueryMessages && s->list1) {
        // The search starts at the entry older than the marked one when the pattern continues, at
        // the marked one for a new pattern, or at the newest when none is marked. It walks older
        // and wraps from the oldest to the newest, visiting each entry once.
        StringNode* current = current_of(s->list1);
        StringNode* from = nullptr;
        if (!current) {
            from = s->list1->prev;
        } else {
            from = continuing ? (current == s->list1 ? s->list1->prev : current->prev) : current;
        }
        StringNode* n = from;
        int total = strlist_count(s->list1);
        for (int step = 0; step < total; ++step) {
            if (nick_matches(pattern, n->text)) {
                if (current)
                    current->number = 0;
                n->number = 1;
                candidate = n->text;
                found = true;
                break;
            }
            n = (n == s->list1) ? s->list1->prev : n->prev;
        }
    }

    // 5. Other query windows: the conversation partner.
    if (!found && query_kind && rec->subtype != kQueryMessages) {
        // A private query's name is its partner. Other query names give what follows their first
        // blank, or nothing when there is no blank.
        std::string partner = rec->name;
        if (rec->subtype != kQueryPrivate) {
            std::size_t blank = partner.find(' ');
            partner = blank == std::string::npos ? std::string() : partner.substr(blank + 1);
        }
        if (!partner.empty() && nick_matches(pattern, partner)) {
            candidate = partner;
            found = true;
        }
    }

    if (!found) {
        // 6. Windows other than status and query windows.
        if (rec->type != kWinStatus && !query_kind) {
            // Windows other than status and query windows fall back to conversation cycling.
            tabcomp_cycle_msg(rec, box);
            return;
        }
        // 7. The notify list.
        int total = strlist_count(conn->notify_list);
        // The search starts after the entry given last and wraps; entries are cut at "!" to their
        // nick. Example: with 3 entries and notify_pos 2, entries 2, 0 and 1 are tried. Giving the
        // last entry sets notify_pos to 3, which falls back to 0.
        int from = (s->notify_pos > 0 && s->notify_pos < total) ? s->notify_pos : 0;
        StringNode* n = conn->notify_list;
        for (int i = 0; i < from && n; ++i)
            n = n->next;
        for (int step = 0; step < total && n; ++step) {
            std::string nick = n->text;
            std::size_t bang = nick.find('!');
            if (bang != std::string::npos)
                nick.resize(bang);
            int at = (from + step) % total;
            if (!nick.empty() && nick_matches(pattern, nick)) {
                candidate = nick;
                s->notify_pos = at + 1;
                found = true;
                break;
            }
            n = n->next ? n->next : conn->notify_list;
        }
        if (!found) {
            tabcomp_cycle_msg(rec, box);
            return;
        }
    }

    // 6. The new text.
    auto build = [&](const std::string& value) {
        // The candidate replaces the word. The candidate, then the rest of the line, are each
        // added only while the text stays within kLongText bytes; a part that does not fit is
        // dropped.
        std::string out = text.substr(0, start);
        if (out.size() + value.size() <= kLongText)
            out += value;
        std::string after = text.substr(end);
        if (out.size() + after.size() <= kLongText)
            out += after;
        return out;
    };
    std::string result = build(candidate);

    // 7. First "TABCOMP", then the evaluation.
    if (!tabcomp_fire(rec, result, 1) || !window_live(rec, hwnd))
        return;
    if (evaluate) {
        std::string value = candidate;
        // A successful, non-empty evaluation that fits replaces the candidate; otherwise the word
        // is inserted as typed.
        int ok = tabcomp_eval_value(hwnd, value, conn);
        if (!window_live(rec, hwnd))
            return;
        if (ok > 0 && !value.empty() && start + value.size() <= kLongText)
            candidate = value;
        result = build(candidate);
    }
    // The caret goes right after the inserted candidate, kept within the text.
    int new_caret = static_cast<int>(start + candidate.size());
    if (static_cast<std::size_t>(new_caret) > result.size())
        new_caret = static_cast<int>(result.size());

    // 8. The final text.
    if (tabcomp_fire(rec, result, 0) && window_live(rec, hwnd) && box_of(rec, box))
        put_text(rec, box, result, new_caret);
}

// ---- Conversation lists ----

void tab_nicks_add(const std::string& nick, int kind, Connection* conn)
{
    // Kind 1 feeds list1, the list that cycling walks, and kind 2 feeds list2. Names containing a
    // dot and the server's own names are skipped.
    if (kind != 1 && kind != 2)
        return;
    TabState* s = tabcomp_state(conn);
    if (!s || nick.empty() || nick.find('.') != std::string::npos)
        return;
    if (text_equal_nocase(nick, conn->server_name) || text_equal_nocase(nick, conn->live_server[0]))
        return;
    StringNode** head = kind == 1 ? &s->list1 : &s->list2;
    int flag = 0;
    // A nick already present moves to the newest end and keeps its mark, so each nick, case
    // ignored, appears once.
    for (StringNode* n = *head; n; n = n->next) {
        if (text_equal_nocase(n->text, nick)) {
            flag = n->number;
            *head = strlist_remove(*head, n);
            break;
        }
    }
    // The entries at the head, the oldest, are dropped until there is room, keeping at most
    // kTabNicksMax.
    while (strlist_count(*head) >= kTabNicksMax)
        *head = strlist_free_node(*head);
    std::string text = nick.size() > kShortText ? nick.substr(0, kShortText) : nick;
    if (StringNode* h = strlist_append(*head, std::string_view(text), flag))
        *head = h;
}

void tab_nicks_rename(const std::string& old_nick, const std::string& new_nick, Connection* conn)
{
    TabState* s = tabcomp_state(conn);
    if (!s || old_nick.empty())
        return;
    // When the member given last by the nick-list cycle, or its earlier new nick, changes nick,
    // the new nick is noted so that the next press passes over it.
    if (!new_nick.empty() && !s->nick_given.empty() &&
        (text_equal_nocase(s->nick_given, old_nick) || text_equal_nocase(s->nick_renamed, old_nick)))
        s->nick_renamed = new_nick;
    for (StringNode** head : {&s->list1, &s->list2}) {
        for (StringNode* n = *head; n; n = n->next) {
            if (text_equal_nocase(n->text, old_nick)) {
                // An empty new nick removes the entry; a long one is cut to kShortText bytes.
                if (new_nick.empty())
                    *head = strlist_remove(*head, n);
                else
                    n->text = new_nick.size() > kShortText ? new_nick.substr(0, kShortText)
                                                           : new_nick;
                break;
            }
        }
    }
}

namespace {

// Removes a nick from a list; a current flag passes to the entry after it.
bool remove_from(StringNode** head, const std::string& nick)
{
    for (StringNode* n = *head; n; n = n->next) {
        if (text_equal_nocase(n->text, nick)) {
            // The mark passes to the next newer entry, or is lost when the removed entry was the
            // newest.
            if (n->number == 1 && n->next)
                n->next->number = 1;
            *head = strlist_remove(*head, n);
            return true;
        }
    }
    return false;
}

}  // namespace

// With a nick, removes it from both lists. Without one, it acts only while a cycle runs and the
// box starts with "/msg ": it removes that target, ends the cycle and empties the box. Returns 1
// when anything was removed.
int tab_nicks_remove(WindowRecord* rec, const std::string* nick, Connection* conn, int box)
{
    TabState* s = tabcomp_state(conn);
    if (!s)
        return 0;
    if (nick) {
        bool a = remove_from(&s->list1, *nick);
        bool b = remove_from(&s->list2, *nick);
        return (a || b) ? 1 : 0;
    }
    QWidget* b = box_of(rec, box);
    if (!b)
        return 0;
    std::string text = edit_get_text(b);
    if (!text.empty() && !s->cycle)
        return 0;
    if (!text_starts_with_nocase(text, "/msg "))
        return 0;
    std::size_t i = 5;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::size_t e = text.find(' ', i);
    std::string who = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
    if (who.empty())
        return 0;
    bool a = remove_from(&s->list1, who);
    bool c = remove_from(&s->list2, who);
    s->cycle = 0;
    put_text(rec, box, std::string(), 0);
    return (a || c) ? 1 : 0;
}

void tabcomp_install()
{
    // Both listeners use the same order key within their signals.
    irc_private_from.add_once(g_private_listener, kPrivateNickTabLists, tab_nicks_add);
    irc_nick_changed.add_once(g_rename_listener, kPrivateNickTabLists, tab_nicks_rename);
}
