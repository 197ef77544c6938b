/*
 * Holds the list of highlight entries, reads it from and writes it to the "highlight" section of
 * the main settings file, and tests lines of text against it. Each entry is stored as one line of
 * eleven comma-separated fields, quoted where a field may hold commas; highlight_field splits that
 * line, highlight_parse reads it into an entry and highlight_entry_text writes it back in the same
 * field order. highlight_match removes formatting codes, converts the line to the window's
 * displayed UTF-8 and, entry by entry, cuts the text down to the part that entry tests. It then
 * tries each word as a regex, a wildcard or a plain word and stops at the first hit. The word that
 * hit stays in file-level state for highlight_matched_word until the next match attempt or clear.
 * highlight_print_match hands the matched entry's alert settings to the printer, and the
 * $highlight identifier lets scripts read entries or test a text.
 */
#include "display/highlight.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/text_buffer.h"
#include "core/wildcard.h"
#include "display/draw.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/regex.h"

// Kept in the order of the keys n0, n1, … it was loaded from; highlight_match returns the first
// entry in this order that matches.
std::vector<HighlightEntry> highlight_entries;

namespace {

// The word, after evaluation, that produced the last hit; emptied at the start of every
// highlight_match call and by highlight_clear.
std::string g_matched_word;

bool alnum(unsigned char c)
{
    // Any byte beyond ASCII counts as a word character, so a multibyte letter is never taken for a
    // word boundary.
    return c >= 0x80 || std::isalnum(c);
}

// Whether the character that starts at `pos` is a letter or a digit. A
// UTF-8 character is judged as a whole (a typographic apostrophe or a
// guillemet is none, "ğ" is one); a byte that starts no UTF-8 character
// counts as a letter when it is beyond ASCII.
bool alnum_at(std::string_view t, std::size_t pos)
{
    int length = 0;
    utf8_char_at(t, pos, length);
    if (length < 1)
        return alnum(static_cast<unsigned char>(t[pos]));
    return utf8_letter_or_digit_at(t, pos) > 0;
}

// The same for the character that ends just before `end`.
bool alnum_before(std::string_view t, std::size_t end)
{
    // Steps back over at most three UTF-8 continuation bytes to find where the last character may
    // start.
    std::size_t start = end - 1;
    for (int back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80; ++back)
        --start;
    int length = 0;
    utf8_char_at(t, start, length);
    // When no whole character ends exactly at `end`, only the byte just before `end` is judged.
    if (length < 1 || start + static_cast<std::size_t>(length) != end)
        return alnum(static_cast<unsigned char>(t[end - 1]));
    return utf8_letter_or_digit_at(t, start) > 0;
}

int to_int(const std::string& s)
{
    return std::atoi(s.c_str());
}

// A plain word found at word boundaries.
bool plain_match(const std::string& text, const std::string& word, bool case_sensitive)
{
    const std::string t = case_sensitive ? text : text_fold_case(text, true);
    const std::string w = case_sensitive ? word : text_fold_case(word, true);
    std::size_t pos = 0;
    // The search moves on one byte after each rejected find, so a later occurrence is still found:
    // "bob" in "bobby bob" is rejected at 0 because 'b' follows, then accepted at 6.
    while ((pos = t.find(w, pos)) != std::string::npos) {
        const bool before_ok = pos == 0 || !alnum_before(t, pos);
        const std::size_t end = pos + w.size();
        const bool after_ok = end >= t.size() || !alnum_at(t, end);
        if (before_ok && after_ok)
            return true;
        ++pos;
    }
    return false;
}

// A wildcard word against the whole text, then against the text from each
// word on and each single word.
bool wildcard_match(const std::string& text_in, const std::string& word_in, bool case_sensitive)
{
    // Folded alike, the two compare exactly; a word written with the dotted
    // or the dotless i finds both spellings.
    const std::string text = case_sensitive ? text_in : text_fold_case(text_in, true);
    const std::string word = case_sensitive ? word_in : text_fold_case(word_in, true);
    // Both sides are already folded when case is ignored, so the wildcard test itself always
    // compares with case.
    const int cs = 1;
    if (wild_match(word, text, cs, 1))
        return true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        // From each word start the pattern is tried against the rest of the line and against that
        // single word, so a pattern without a leading '*' can still hit a word in the middle of
        // the line.
        if (wild_match(word, std::string_view(text).substr(pos), cs, 1) ||
            wild_match(word, std::string_view(text).substr(pos, end - pos), cs, 1))
            return true;
        pos = end;
    }
    return false;
}

// The Turkish i's as one letter for a match with case ignored: the dotted
// capital and the dotless small i become a plain "i", so that the library's
// own case folding pairs them with "I" and "i" as plain words are paired.
// Only these two characters beyond ASCII change, so no part of a pattern's
// syntax does.
std::string turkish_i_plain(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xC4 && i + 1 < s.size() &&
            (static_cast<unsigned char>(s[i + 1]) == 0xB0 || static_cast<unsigned char>(s[i + 1]) == 0xB1)) {
            out.push_back('i');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool regex_word_match(const std::string& text_in, const std::string& word_in, bool case_sensitive)
{
    const std::string text = case_sensitive ? text_in : turkish_i_plain(text_in);
    const std::string word = case_sensitive ? word_in : turkish_i_plain(word_in);
    std::string expr = word;
    // A word counts as already delimited in the form "/expr/flags" or "m" followed by a
    // non-alphanumeric delimiter that occurs again later.
    const bool delimited = (word.size() > 2 && word[0] == '/' && word.find('/', 1) != std::string::npos) ||
                           (word.size() > 3 && word[0] == 'm' && !std::isalnum(static_cast<unsigned char>(word[1])) &&
                            word.find(word[1], 2) != std::string::npos);
    if (delimited) {
        // Ignoring case adds the 'i' flag after the existing flags; an undelimited word is wrapped
        // as "/word/i", and a case-sensitive undelimited word is passed on unchanged.
        if (!case_sensitive)
            expr += 'i';
    } else if (!case_sensitive) {
        expr = "/" + word + "/i";
    }
    return regex_match_text(text, expr) > 0;
}

// The text an entry's words are tested against.
std::string cut_to_part(std::string text, int part, int test_mode, int message,
                        const std::string& sender)
{
    std::string nick;
    bool known = false;
    // The sender of a message is known from its nick; in test mode 2 the first word of the line is
    // taken as the nick.
    if (message && !sender.empty()) {
        nick = sender;
        known = true;
    } else if (test_mode == 2) {
        nick = text.substr(0, text.find(' '));
        known = true;
    }
    // Part 0 tests only the text after the nick: "<@Bob> hi" with sender "Bob" searches for a
    // blank from byte 3, finds it at 6 and yields "hi". A known nick with no blank after it yields
    // empty text, which the caller skips.
    if (part == 0) {
        if (!known)
            return text;
        const std::size_t blank = text.find(' ', message && !sender.empty() ? nick.size() : 0);
        return blank == std::string::npos ? std::string() : text.substr(blank + 1);
    }
    // Part 1 removes the mark before the nick. For "<@Bob> hi" the '<' goes, then the '@', then
    // the '>' after the nick, which leaves "Bob hi".
    if (known && message && !sender.empty() && !text.empty() &&
        !alnum(static_cast<unsigned char>(text[0]))) {
        text.erase(0, 1);
        const std::size_t n = nick.size();
        // A channel mode prefix shown before the nick ("<@Bob>") goes too.
        if (text.size() > n && text.compare(0, n, nick) != 0 &&
            !alnum(static_cast<unsigned char>(text[0])) && text.compare(1, n, nick) == 0)
            text.erase(0, 1);
        if (text.size() > n + 1 && !alnum(static_cast<unsigned char>(text[n])) && text[n + 1] == ' ')
            text.erase(n, 1);
    }
    // Part 2 keeps only the nick ("Bob"); with no known nick, parts 1 and 2 return the text
    // unchanged.
    if (part == 2 && known)
        text = text.substr(0, text.find(' '));
    return text;
}

}  // namespace

// Returns field n, counted from 1, or empty when the line has fewer fields or a quote is left
// open. In `3,1,0,5,"beep","hi, there","bob,al*",0,0,1,10`, field 6 is `hi, there` and field 7 is
// `bob,al*`.
std::string highlight_field(std::string_view value, int n)
{
    std::size_t pos = 0;
    for (int k = 1; k <= n; ++k) {
        while (pos < value.size() && value[pos] == ' ')
            ++pos;
        if (pos >= value.size())
            return std::string();
        std::string field;
        std::size_t next;
        // Inside a quoted field commas are text; anything between the closing quote and the next
        // comma is dropped.
        if (value[pos] == '"') {
            const std::size_t close = value.find('"', pos + 1);
            if (close == std::string_view::npos)
                return std::string();
            field = std::string(value.substr(pos + 1, close - pos - 1));
            const std::size_t comma = value.find(',', close);
            next = comma == std::string_view::npos ? value.size() : comma + 1;
        } else {
            const std::size_t comma = value.find(',', pos);
            const std::size_t end = comma == std::string_view::npos ? value.size() : comma;
            field = std::string(value.substr(pos, end - pos));
            // An unquoted field ends at its first quote character.
            const std::size_t quote = field.find('"');
            if (quote != std::string::npos)
                field.resize(quote);
            next = comma == std::string_view::npos ? value.size() : comma + 1;
        }
        if (k == n)
            return field;
        pos = next;
    }
    return std::string();
}

bool highlight_parse(std::string_view value, HighlightEntry& out)
{
    out = HighlightEntry();
    const std::string words = highlight_field(value, 7);
    std::size_t pos = 0;
    // Using <= also handles the text after the last comma; an empty piece, such as one left by a
    // trailing comma, is skipped.
    while (pos <= words.size()) {
        std::size_t comma = words.find(',', pos);
        if (comma == std::string::npos)
            comma = words.size();
        std::string w = words.substr(pos, comma - pos);
        text_strip_codes(w, 15);
        while (!w.empty() && w.front() == ' ')
            w.erase(0, 1);
        while (!w.empty() && w.back() == ' ')
            w.pop_back();
        if (!w.empty()) {
            // A word that starts with '$' or '%' is evaluated at match time; a word with '*' or
            // '?' is a wildcard; any other word is plain.
            int kind = kHighlightPlain;
            if (w[0] == '$' || w[0] == '%')
                kind = kHighlightEvaluated;
            else if (w.find_first_of("*?") != std::string::npos)
                kind = kHighlightWildcard;
            out.words.push_back({w, kind});
        }
        pos = comma + 1;
    }
    // An entry without words is rejected and leaves `out` reset.
    if (out.words.empty())
        return false;
    // A field that is missing reads as 0, which the clamps then limit: part 0–2, flash count
    // 0–999, tip seconds 3–60 (a missing field gives 3).
    out.part = std::clamp(to_int(highlight_field(value, 3)), 0, 2);
    out.case_sensitive = to_int(highlight_field(value, 8)) ? 1 : 0;
    out.regex = to_int(highlight_field(value, 9)) ? 1 : 0;
    out.color = to_int(highlight_field(value, 1));
    // Colour 0 means the default highlight colour; any value outside 0–16 falls back to it.
    if (out.color < 0 || out.color > 16)
        out.color = 0;
    const std::string sound = highlight_field(value, 5);
    // sound: 0 none, 1 the word "beep" in any case, 2 a file path made absolute against the
    // settings folder.
    if (sound.empty()) {
        out.sound = 0;
    } else if (text_equal_nocase(sound, "beep")) {
        out.sound = 1;
    } else {
        out.sound = 2;
        out.sound_file = sound;
        file_abs_settings_dir(out.sound_file);
    }
    out.flash = to_int(highlight_field(value, 2)) ? 1 : 0;
    out.message = highlight_field(value, 6);
    utf8_cut(out.message, 256);
    out.flash_count = std::clamp(to_int(highlight_field(value, 4)), 0, 999);
    out.tip = to_int(highlight_field(value, 10)) ? 1 : 0;
    out.tip_seconds = std::clamp(to_int(highlight_field(value, 11)), 3, 60);
    return true;
}

std::string highlight_entry_text(const HighlightEntry& e, int list_form)
{
    std::string words;
    for (const HighlightWord& w : e.words) {
        if (!words.empty())
            words += ',';
        words += w.text;
    }
    std::string sound;
    if (e.sound == 1)
        sound = "beep";
    else if (e.sound == 2)
        sound = file_relative_to_settings_dir(e.sound_file);
    char head[64];
    // The fields go out in the order highlight_parse reads them: colour, flash, part, flash count,
    // then quoted sound, message and words, then case, regex, tip, tip seconds.
    std::snprintf(head, sizeof head, "%d,%d,%d,%d", e.color, e.flash, e.part, e.flash_count);
    char tail[64];
    std::snprintf(tail, sizeof tail, ",%d,%d,%d,%d", e.case_sensitive, e.regex, e.tip,
                  e.tip_seconds);
    std::string out = head;
    out += ",\"" + sound + "\",\"" + e.message + "\",\"" + words + "\"" + tail;
    // The list form puts the words and a tab in front of the settings line.
    if (list_form)
        out = words + "\t" + out;
    return out;
}

void highlight_clear()
{
    highlight_entries.clear();
    g_matched_word.clear();
}

void highlight_load()
{
    highlight_clear();
    // Loading stops at the first empty key. An entry that fails to parse is dropped while loading
    // goes on, so the next save renumbers the remaining entries without gaps.
    for (int n = 0;; ++n) {
        std::string value;
        const std::string key = "n" + std::to_string(n);
        ini_read("highlight", key.c_str(), "", value, 4200, main_ini_path);
        if (value.empty())
            break;
        HighlightEntry e;
        if (highlight_parse(value, e))
            highlight_entries.push_back(std::move(e));
    }
}

void highlight_save()
{
    int n = 0;
    for (const HighlightEntry& e : highlight_entries) {
        const std::string key = "n" + std::to_string(n++);
        ini_write("highlight", key.c_str(), highlight_entry_text(e, 0).c_str(), main_ini_path);
    }
    // Removes numbered keys from n onward, so entries removed since the last save do not come back
    // at the next load.
    ini_delete_numbered_from("highlight", "n", n, main_ini_path);
}

const HighlightEntry* highlight_match(WindowRecord* rec, std::string_view line, int whole_line,
                                      int test_mode, int message, const std::string& nick)
{
    g_matched_word.clear();
    // No match is tried for a window record that is no longer valid or whose connection is not
    // live.
    if (!win_is_record(rec) || !conn_is_live(rec->conn))
        return nullptr;
    std::string plain(line);
    text_strip_codes(plain, 15);
    // A peer's text in another code page is matched as the window shows it
    // (the words were typed in UTF-8): a Latin-5 "Işık" in a window set to
    // Turkish is the word "ışık".
    plain = display_text_utf8(rec, std::move(plain));
    for (const HighlightEntry& e : highlight_entries) {
        // With whole_line set, each entry's part setting is ignored.
        const std::string text =
            whole_line ? plain : cut_to_part(plain, e.part, test_mode, message, nick);
        if (text.empty())
            continue;
        for (const HighlightWord& w : e.words) {
            std::string word = w.text;
            int kind = w.kind;
            if (kind == kHighlightEvaluated) {
                // The evaluated word is then matched as a plain word, or as a regex when the entry
                // has regex on; a word whose evaluation fails is skipped.
                if (!ident_eval_text(rec->hwnd.get(), &word, nullptr, nullptr, 0, -1, -1, nullptr,
                                     rec->conn))
                    continue;
                kind = kHighlightPlain;
            }
            if (word.empty())
                continue;
            bool hit;
            // The regex setting takes precedence over the kind of the word.
            if (e.regex)
                hit = regex_word_match(text, word, e.case_sensitive);
            else if (kind == kHighlightWildcard)
                hit = wildcard_match(text, word, e.case_sensitive);
            else
                hit = plain_match(text, word, e.case_sensitive);
            if (hit) {
                g_matched_word = word;
                return &e;
            }
            // Evaluating a word can run script code, so the window record is checked again before
            // the next word uses it.
            if (!win_is_record(rec))
                return nullptr;
        }
    }
    return nullptr;
}

const std::string& highlight_matched_word()
{
    return g_matched_word;
}

int highlight_print_match(WindowRecord* rec, const std::string& text, int mode,
                          const std::string& sender_nick, HighlightMatch* out)
{
    const HighlightEntry* e =
        highlight_match(rec, text, 0, mode, print_options.message ? 1 : 0, sender_nick);
    if (!e || !out)
        return 0;
    out->flash = e->flash;
    out->sound_kind = e->sound;
    out->sound_file = e->sound_file;
    out->colour = e->color;
    out->tip = e->tip;
    out->text = e->message;
    out->entry = e;
    return 1;
}

namespace {

// $highlight(N) / $highlight(text): an entry by its place in the list (0
// or less: the number of entries), or the first entry that a line of that
// text would match in the window the script runs for.
int id_highlight(IdentCall& call)
{
    // A non-negative result from the argument step is returned as it stands, before the argument
    // is read.
    const int r = ident_args_step(call, 1);
    if (r >= 0)
        return r;
    const std::string& arg = ident_arg(call, 0);
    const std::string_view prop = ident_property(call);
    std::string out;
    const HighlightEntry* entry = nullptr;
    if (arg_is_integer(arg)) {
        // The number is capped at 9998. With 3 entries, "0" returns "3", "2" returns the second
        // entry and "5" returns nothing.
        const long long n = std::min(std::atoll(arg.c_str()), 9998LL);
        if (n < 1) {
            out = std::to_string(highlight_entries.size());
            return ident_result(call, out);
        }
        if (n <= static_cast<long long>(highlight_entries.size()))
            entry = &highlight_entries[static_cast<std::size_t>(n - 1)];
    } else {
        QWidget* window = call.window();
        // Without a record for the script's window, the status window of its connection is used. A
        // match from here passes no nick, so every part setting tests the whole text.
        WindowRecord* rec = win_record_of(window);
        if (!rec)
            rec = win_record_of(conn_status_window_of(window));
        entry = highlight_match(rec, arg, 0, 0, 0, std::string());
    }
    if (!entry)
        return ident_result(call, out);
    if (prop.empty() || text_equal_nocase(prop, "text")) {
        for (const HighlightWord& w : entry->words) {
            if (!out.empty())
                out += ',';
            out += w.text;
        }
    } else if (text_equal_nocase(prop, "color") || text_equal_nocase(prop, "colour")) {
        // Stored colours count from 1, with 0 for the default, so a stored 5 reads as 4, and 0
        // reads as the resolved highlight-text colour.
        out = std::to_string(entry->color > 0 ? entry->color - 1 : color_resolve(kColorHighlightText));
    } else if (text_equal_nocase(prop, "sound")) {
        out = entry->sound == 1 ? std::string("beep") : entry->sound == 2 ? entry->sound_file : std::string();
    } else if (text_equal_nocase(prop, "flash")) {
        // The flash count and the tip seconds are reported only when flash or tip is on, otherwise
        // 0.
        out = std::to_string(entry->flash ? entry->flash_count : 0);
    } else if (text_equal_nocase(prop, "message")) {
        out = entry->message;
    } else if (text_equal_nocase(prop, "nicks")) {
        // Any part setting other than 0 reads as true.
        out = ident_truth(entry->part != 0);
    } else if (text_equal_nocase(prop, "cs")) {
        out = ident_truth(entry->case_sensitive != 0);
    } else if (text_equal_nocase(prop, "regex")) {
        out = ident_truth(entry->regex != 0);
    } else if (text_equal_nocase(prop, "tip")) {
        out = std::to_string(entry->tip ? entry->tip_seconds : 0);
    }
    // An unknown property leaves the result empty; any result is cut to 4150 bytes.
    if (out.size() > 4150)
        out.resize(4150);
    return ident_result(call, out);
}

}  // namespace

void highlight_register()
{
    ident_register_family("id_highlight", id_highlight);
}

void highlight_install()
{
    static int load_listener = 0;
    // The static listener slot lets add_once register the loader a single time, so repeated
    // installs do not add further handlers.
    settings_loaded.add_once(load_listener, kLoadHighlight, [](SettingsLoad&) { highlight_load(); });
}
