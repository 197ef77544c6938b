/*
 * Turns IRC events into spoken sentences and speaks them one after another through the espeak-ng
 * program. The tip-event listener added by event_speech_install checks the kind's [agent] switch
 * and the window's speech setting, then agent_speak_event builds a sentence from numbered texts.
 * That sentence is stripped of tags and formatting codes, passed through the lexicon and optional
 * lower case, and cleaned of repeated punctuation. queue_text adds a speed/pitch/volume prefix and
 * appends it to g_waiting, whose front is the text being spoken; one reused QProcess speaks it,
 * and each finish pops the front and starts the next. speech_arguments turns the prefix back into
 * command-line options, and speech_stop clears the queue, the process and the last-channel memory.
 */
#include "media/event_speech.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cctype>
#include <cstdio>
#include <algorithm>

#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "irc/lists/notify_entries.h"
#include "irc/lists/notify_list.h"
#include "irc/numerics/isupport.h"
#include "media/agent_settings.h"
#include "model/connection.h"
#include "model/tip_events.h"
#include "model/window_record.h"
#include "model/window_speech.h"

namespace {

// Bounded by kSpeechMostLines in both speak entry points; the front is popped only when the
// process finishes or fails to start.
std::deque<std::string> g_waiting;
// Created on first use in speak_next, reused for every text, and deleted only by speech_stop.
QProcess* g_speaker = nullptr;
// Compared in compose so the channel-once setting can leave out the channel when consecutive
// channel sentences come from the same window; it is updated even when the sentence is later
// dropped.
std::string g_last_channel;  // the window of the last spoken channel text
int g_event_listener = 0;
int g_wanted_listener = 0;

// Which switch of the [agent] lists lets a kind speak.
struct KindSwitch {
    int kind;
    int list;  // 0 channel, 1 private, 2 other
    // Position of the switch inside the selected list's array.
    int index;
    int option;  // the announcement's tip option it arrives under (0 any)
};
// Maps a rank's prefix character and usual letter to the words rank_word returns for a mode set
// (given) or removed (taken).
struct ModeWord {
    char prefix;
    char letter;  // its usual mode letter
    const char* given;
    const char* taken;
};
// Declared here and defined at the end of the namespace so the code above can use them.
extern const ModeWord kModeWords[4];

extern const KindSwitch kKindSwitches[];
extern const std::size_t kKindSwitchCount;

bool is_word_char(unsigned char c)
{
    // Every byte from 0x80 up counts, so the bytes of a multibyte letter are never counted as
    // symbols.
    return std::isalnum(c) || c >= 0x80;
}

// A letter, or a byte of a letter beyond ASCII ("ç", "ş", "ı" are letters
// too), the same in every locale.
bool is_letter_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// The tag must be lower case, because each text byte is lower-cased before comparing; `at` must
// not exceed the text's size.
bool starts_tag(const std::string& s, std::size_t at, const char* tag)
{
    const std::size_t n = std::char_traits<char>::length(tag);
    if (s.size() - at < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (text_lower_char(s[at + i]) != tag[i])
            return false;
    return true;
}

// The length of a speech tag at `at`, 0 when there is none.
std::size_t tag_length(const std::string& s, std::size_t at)
{
    // Numeric tags need at least one digit and a closing backslash: "\spd=150\" gives 9; "\spd=\"
    // or a missing closing backslash gives 0.
    for (const char* t : {"\\spd=", "\\pit=", "\\vol=", "\\pau="}) {
        if (!starts_tag(s, at, t))
            continue;
        std::size_t i = at + 5;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
        if (i > at + 5 && i < s.size() && s[i] == '\\')
            return i + 1 - at;
        return 0;
    }
    for (const char* t : {"\\chr=", "\\ctx="}) {
        if (!starts_tag(s, at, t))
            continue;
        for (const char* w : {"\"normal\"", "\"monotone\"", "\"whisper\"", "\"address\"", "\"email\"", "\"unknown\""}) {
            const std::size_t n = std::char_traits<char>::length(w);
            if (starts_tag(s, at + 5, w) && at + 5 + n < s.size() && s[at + 5 + n] == '\\')
                return 5 + n + 1;
        }
        return 0;
    }
    // These two tags are exactly five bytes, backslashes included.
    for (const char* t : {"\\emp\\", "\\rst\\"})
        if (starts_tag(s, at, t))
            return 5;
    return 0;
}

// Where the word begins in the text from `from` on, with the case of every
// letter ignored; the length it has in the text into `length`.
std::size_t find_nocase(const std::string& s, const std::string& word, std::size_t from, std::size_t& length)
{
    // Folded characters may span several bytes on either side, so the match length in `s` can
    // differ from word.size(); after a mismatch the search moves on by one whole character of `s`.
    for (std::size_t p = from; p < s.size();) {
        std::size_t i = p, j = 0;
        while (j < word.size() && i < s.size()) {
            std::size_t a = 1, b = 1;
            if (text_folded_char_at(s, i, a) != text_folded_char_at(word, j, b))
                break;
            i += a;
            j += b;
        }
        if (j >= word.size()) {
            length = i - p;
            return p;
        }
        std::size_t step = 1;
        text_folded_char_at(s, p, step);
        p += step;
    }
    return std::string::npos;
}

// The voice's lower case: every letter, not only A to Z, the same under
// every locale; a Turkish voice reads the capital I as the dotless one.
std::string speech_lower(const std::string& text)
{
    constexpr int kTurkishLang = 1055;
    if (agent_settings.lang != kTurkishLang || text.find('I') == std::string::npos)
        return text_letters_case(text, false);
    std::string dotless;
    dotless.reserve(text.size() + 8);
    for (char c : text) {
        if (c == 'I')
            dotless += "\xc4\xb1";
        else
            dotless += c;
    }
    return text_letters_case(dotless, false);
}

std::string nick_said(const std::string& nick)
{
    return agent_settings.speech[kSpeechLowerNicks] ? speech_lower(nick) : nick;
}

std::string channel_said(const std::string& chan, bool without_prefix)
{
    // `without_prefix` drops the first character of the channel name.
    std::string c = without_prefix && !chan.empty() ? chan.substr(1) : chan;
    return agent_settings.speech[kSpeechLowerChannels] ? speech_lower(c) : c;
}

// The word of a change of rank: by the prefix character of its letter.
const char* rank_word(char letter, int sign, Connection* conn)
{
    // The server's own letters first; without them the usual ones.
    const std::size_t at = conn_is_live(conn) ? conn->prefix_modes.find(letter) : std::string::npos;
    // Both strings are indexed alike, so the server's letter is matched through its prefix
    // character; this finds the right word even when the server uses an unusual letter for a known
    // prefix. Any other letter is looked up by its usual letter, and an unknown rank gives
    // nullptr.
    const bool known = at != std::string::npos && at < conn->nick_prefixes.size();
    for (const ModeWord& m : kModeWords)
        if (known ? m.prefix == conn->nick_prefixes[at] : m.letter == letter)
            return sign > 0 ? m.given : m.taken;
    return nullptr;
}

// A channel's mode change: the changes of rank and the bans named by their
// words (the nicks said, the addresses counted), other changes as they are.
std::string mode_sentence(const std::string& nick, const std::string& chan, const std::string& words, Connection* conn)
{
    // Words separated by blanks, with empty pieces skipped; w[0] is the mode string and the rest
    // are its parameters in order.
    std::vector<std::string> w;
    for (std::size_t at = 0; at < words.size();) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos)
            end = words.size();
        if (end > at)
            w.push_back(words.substr(at, end - at));
        at = end + 1;
    }
    if (w.empty())
        return std::string();
    struct Group {
        const char* word;
        bool addresses;
        std::vector<std::string> targets;
    };
    std::vector<Group> groups;
    std::string others;
    char other_sign = 0;
    // Index of the next unused parameter in `w`.
    std::size_t param = 1;
    int sign = 0;
    for (char letter : w[0]) {
        if (letter == '+' || letter == '-') {
            sign = letter == '+' ? 1 : -1;
            continue;
        }
        const char text[2] = {letter, 0};
        const char* word = nullptr;
        bool takes = false, addresses = false;
        // Rank modes and the first two chanmode groups always take a parameter, the third group
        // only when set, and any other mode none.
        if (isupport_mode_bit(text, conn)) {
            takes = true;
            word = rank_word(letter, sign, conn);
        } else if (isupport_chanmode_in_group(text, 0, conn)) {
            takes = true;
            // Only 'b' among the list modes is named; other list modes use up their parameter but
            // are reported as plain letters.
            if (letter == 'b') {
                word = sign > 0 ? "bans" : "un-bans";
                addresses = true;
            }
        } else if (isupport_chanmode_in_group(text, 1, conn)) {
            takes = true;
        } else if (isupport_chanmode_in_group(text, 2, conn)) {
            takes = sign > 0;
        }
        std::string arg;
        if (takes && param < w.size())
            arg = w[param++];
        if (word && !arg.empty() && sign) {
            // Groups are found by pointer; a repeated word always comes from the same table entry
            // or literal, so its pointer is equal.
            auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.word == word; });
            if (g == groups.end())
                g = groups.insert(groups.end(), Group{word, addresses, {}});
            // At most 64 targets are kept per group; further targets are silently left out.
            if (g->targets.size() < 64)
                g->targets.push_back(addresses ? arg : nick_said(arg));
            continue;
        }
        const char sign_char = sign < 0 ? '-' : '+';
        // A sign is written only when it changes. For example, "+o-v+m x y" with o and v as ranks
        // gives the groups ops [x] and de-voices [y] and the others "+m". A letter seen before any
        // sign is given '+'.
        if (sign_char != other_sign) {
            others += sign_char;
            other_sign = sign_char;
        }
        others += letter;
    }
    if (groups.empty())
        return text_fill_id(357, {nick, chan, words});
    std::string out = text_fill_id(360, {nick, chan});
    bool first = true;
    for (const Group& g : groups) {
        std::string part;
        if (g.addresses) {
            // Bans are counted, not read out: one uses text 362, several use text 361 with the
            // number.
            part = g.targets.size() == 1 ? text_fill_id(362, {g.word})
                                         : text_fill_id(361, {g.word, std::to_string(g.targets.size())});
        } else {
            std::string names;
            for (const std::string& t : g.targets)
                names += (names.empty() ? "" : ", ") + t;
            part = text_fill_id(359, {g.word, names});
        }
        out += (first ? "" : ", ") + part;
        first = false;
    }
    if (!others.empty())
        out += ", " + others;
    return out.substr(0, kLongText);
}

// The sentence of an event, before the text preparation; "" none.
std::string compose(int kind, const TipEventText& ev, WindowRecord* window, Connection* conn)
{
    const std::string nick = nick_said(ev.nick);
    switch (kind) {
    case 1:
    case 2:
    case 45: {
        // The window's name when there is a window, otherwise the event's target; this is the key
        // for the channel-once check.
        const std::string where = window ? std::string(window->name) : ev.target;
        const bool same = where == g_last_channel;
        g_last_channel = where;
        const std::string chan = channel_said(ev.target, true);
        // Kind 1 always names the channel. For kinds 2 and 45, the channel-once setting drops the
        // channel when the previous channel sentence came from the same window.
        if (kind == 1)
            return text_fill_id(321, {nick, chan}) + ev.text;
        if (agent_settings.speech[kSpeechChannelOnce] && same)
            return text_fill_id(324, {nick}) + ev.text;
        return (kind == 2 ? text_fill_id(323, {nick}) : text_fill_id(322, {nick, chan})) + ev.text;
    }
    case 3:
        return text_fill_id(323, {nick}) + ev.text;
    case 4:
    case 46:
        return text_fill_id(324, {nick}) + ev.text;
    case 5:
        return text_fill_id(325, {nick, channel_said(ev.target, true)}) + ev.text;
    case 6:
        return text_fill_id(326, {nick}) + ev.text;
    case 7:
        return text_fill_id(327, {nick}) + ev.text;
    case 8:
        // Kind 8's text is always lower-cased, whatever the speech settings; an empty target
        // selects text 329.
        return ev.target.empty() ? text_fill_id(329, {nick}) + text_lower_copy(ev.text)
                                 : text_fill_id(328, {nick, channel_said(ev.target, true)}) + text_lower_copy(ev.text);
    case 9:
    case 10:
        return text_fill_id(kind == 9 ? 330 : 331, {channel_said(ev.target, true)});
    case 11:
        return text_fill_id(332, {nick, channel_said(ev.target, true)});
    case 12:
        return text_fill_id(333, {channel_said(ev.target, true)});
    case 13:
        return text_fill_id(334, {nick, channel_said(ev.target, true)});
    case 14:
        return text_fill_id(335, {channel_said(ev.target, true), nick});
    case 15:
        return text_fill_id(336, {nick_said(ev.text), channel_said(ev.target, true), nick});
    case 17:
        return ev.alt ? text_fill_id(337, {nick_said(ev.target)}) : text_fill_id(338, {nick, nick_said(ev.target)});
    case 18:
        return text_fill_id(339, {nick, channel_said(ev.target, true)});
    case 19:
        return text_fill_id(ev.alt ? 340 : 341, {ev.target});
    case 20:
        return text_fill_id(ev.alt ? 342 : 343, {ev.target});
    case 21:
        return text_fill_id(ev.alt ? 344 : 345, {nick});
    case 23:
    case 24:
    case 25:
    case 26:
        // Consecutive kinds use consecutive text ids here and in the two ranges below: 23..26 →
        // 346..349, 27..30 → 350..353, 31..33 → 354..356.
        return text_fill_id(346 + (kind - 23), {nick});
    case 27:
    case 28:
    case 29:
    case 30:
        return text_fill_id(350 + (kind - 27), {nick, ev.target});
    case 31:
    case 32:
    case 33:
        return text_fill_id(354 + (kind - 31), {nick, ev.target});
    case 37:
    case 38:
        return text_fill_id(kind == 37 ? 363 : 364, {nick}) + ev.text;
    case 34:
    case 36:
        return mode_sentence(nick, channel_said(ev.target, true), ev.text, conn);
    case 35:
        return text_fill_id(358, {ev.text});
    case 39:
        return text_fill_id(365, {nick, ev.text});
    case 40:
    case 41:
        return ev.text.empty() ? text_fill_id(368, {nick, channel_said(ev.target, true)})
                               : text_fill_id(kind == 40 ? 366 : 367, {nick, channel_said(ev.target, true), ev.text});
    case 42:
    case 43:
        return text_fill_id(kind == 42 ? 369 : 370, {ev.text});
    case 44:
        return ev.alt ? text_fill_id(371, {}) : text_fill_id(372, {ev.text});
    // Kinds 16 and 22 and any unlisted kind have no sentence.
    default:
        return std::string();
    }
}

// Whether the text is mostly symbols (the share of characters that are
// neither blank, letter nor digit reaches the configured percent).
bool mostly_symbols(const std::string& text)
{
    if (text.empty())
        return false;
    std::size_t symbols = 0;
    for (unsigned char c : text)
        if (c != ' ' && !is_word_char(c))
            ++symbols;
    // Blanks count toward the length but not as symbols. With a share of 50, "!!ab" has 2 symbols
    // in 4: 200 >= 200, so it is mostly symbols.
    return symbols * 100 >= static_cast<std::size_t>(agent_settings.speech[kSpeechSymbolShare]) * text.size();
}

void speak_next();

void speaker_finished()
{
    // The finished text is the front; removing it lets speak_next start the one behind it.
    if (!g_waiting.empty())
        g_waiting.pop_front();
    speak_next();
}

void speak_next()
{
    // While the process runs, nothing starts; the next text begins from the finish handler, so
    // only one text speaks at a time.
    if (g_waiting.empty() || (g_speaker && g_speaker->state() != QProcess::NotRunning))
        return;
    const std::string program = speech_program();
    if (program.empty()) {
        // Without a synthesizer, nothing could ever pop the queue, so it is emptied.
        g_waiting.clear();
        return;
    }
    if (!g_speaker) {
        g_speaker = new QProcess();
        // Where no sound plays, the synthesizer tells of each failed audio
        // open on its error output (and still ends well): passed on, a text
        // spoken per message would fill the session's log.
        g_speaker->setStandardOutputFile(QProcess::nullDevice());
        g_speaker->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(g_speaker, &QProcess::finished, [] { speaker_finished(); });
        // Only a failed start is handled here; it pops the text so the queue does not stall behind
        // it.
        QObject::connect(g_speaker, &QProcess::errorOccurred, [](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                speaker_finished();
        });
    }
    QStringList args;
    // An empty wave name sends the speech to the sound device.
    for (const std::string& a : speech_arguments(g_waiting.front(), std::string()))
        args << QString::fromStdString(a);
    g_speaker->start(QString::fromStdString(program), args);
}

// Puts the speed, pitch and volume prefix in front and queues the text.
void queue_text(int speed, const std::string& prepared)
{
    const int* sp = agent_settings.speech;
    // The volume percent as the file holds it may be anything.
    const int volume = sp[kSpeechVolume] < 0 ? 0 : sp[kSpeechVolume] > 100 ? 100 : sp[kSpeechVolume];
    char prefix[64];
    // Example: volume 50 gives 50 / 100 * 65535 = 32767, and speed 90 is written "090";
    // speech_arguments reads the prefix back with the same format.
    std::snprintf(prefix, sizeof prefix, "\\spd=%03d\\\\pit=%d\\\\vol=%d\\", speed, sp[kSpeechPitch],
                  static_cast<int>(volume / 100.0 * 65535));
    // The cut happens after the prefix is added, so the prefix counts toward kLongText.
    g_waiting.push_back((prefix + prepared).substr(0, kLongText));
    speak_next();
}

// The espeak-ng voice of a language id.
const char* voice_of(int lang);

}  // namespace

bool speak_switch(int kind, int option)
{
    // The first matching entry wins, and option 0 matches any option. For example, kind 8
    // announced under TIPOPT_CHAN_CTCP uses channel[2], while under any other option it falls to
    // priv[2]. A kind without an entry never speaks.
    for (std::size_t i = 0; i < kKindSwitchCount; ++i) {
        const KindSwitch& k = kKindSwitches[i];
        if (k.kind != kind || (k.option && k.option != option))
            continue;
        const int* list = k.list == 0 ? agent_settings.channel : k.list == 1 ? agent_settings.priv : agent_settings.other;
        return list[k.index] != 0;
    }
    return false;
}

std::string agent_apply_lexicon(const std::string& text, bool whole_words, const Lexicon* lexicon)
{
    std::string s = text;
    // Entries run in list order, each on the result of the previous ones, so a later entry can
    // match an earlier entry's replacement.
    for (const auto& [word, said] : lexicon ? *lexicon : agent_settings.lexicon) {
        if (word.empty())
            continue;
        std::size_t at = 0;
        while (at < s.size()) {
            std::size_t length = 0;
            const std::size_t found = find_nocase(s, word, at, length);
            if (found == std::string::npos)
                break;
            const std::size_t end = found + length;
            // A letter byte directly before or after the match makes it part of a longer word. For
            // example, "lol" inside "lolly" touches the following 'l' and is skipped one character
            // further on.
            const bool touches = (found > 0 && is_letter_byte(static_cast<unsigned char>(s[found - 1]))) ||
                                 (end < s.size() && is_letter_byte(static_cast<unsigned char>(s[end])));
            if (whole_words && touches) {
                std::size_t first = 1;
                text_folded_char_at(s, found, first);
                at = found + first;
                continue;
            }
            // A replacement that would grow the text beyond kLongText ends this entry only; later
            // entries still run.
            if (s.size() - length + said.size() > kLongText)
                break;
            s.replace(found, length, said);
            // Searching on after the replacement keeps an entry whose replacement contains its own
            // word from looping.
            at = found + said.size();
        }
    }
    return s;
}

std::string agent_prepare_text(const std::string& text, bool whole_words, bool lower_case, const Lexicon* lexicon)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            // A backslash is dropped with its tag only when tag_length recognises one; otherwise
            // it is kept as text.
            if (const std::size_t n = tag_length(text, i)) {
                i += n;
                continue;
            }
        }
        if (c == '^' || c == '_' || c == '`' || c == '|') {
            out += ' ';
        } else if (c == 0x03) {
            // colour code with up to two digits, a comma and two more
            std::size_t j = i + 1, d = 0;
            while (d < 2 && j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++d;
            // The comma is taken only after foreground digits and when a digit follows it, so
            // "\x03" "12,4x" drops "12,4" but "\x03" "12,x" keeps ",x".
            if (d && j + 1 < text.size() && text[j] == ',' && std::isdigit(static_cast<unsigned char>(text[j + 1]))) {
                ++j;
                d = 0;
                while (d < 2 && j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j, ++d;
            }
            i = j;
            continue;
        } else if (c != 0x02 && c != 0x1f && c != 0x16 && c != 0x0f) {
            out += static_cast<char>(c);
        }
        ++i;
    }
    // The lexicon runs after the codes are removed, so codes cannot split a word; lower case comes
    // last, so replacements are lower-cased too.
    out = agent_apply_lexicon(out, whole_words, lexicon);
    return lower_case ? speech_lower(out) : out;
}

std::string agent_clean_text(const std::string& text)
{
    std::string out;
    std::size_t i = text.find_first_not_of(' ');
    // A text of blanks only cleans to "".
    if (i == std::string::npos)
        return out;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            std::size_t run = 0;
            while (i < text.size() && text[i] == '.') ++i, ++run;
            // Runs of dots are cut to three: "....." → "...".
            out.append(run < 3 ? run : 3, '.');
            continue;
        }
        out += static_cast<char>(c);
        ++i;
        // After any symbol, the following ! ? . and , are dropped: "a!!" → "a!", "!..." → "!". A
        // dot run is not followed by this skip: "...!!" → "...!".
        if (c != ' ' && !is_word_char(c))
            while (i < text.size() && (text[i] == '!' || text[i] == '?' || text[i] == '.' || text[i] == ','))
                ++i;
    }
    // Trailing blanks are removed; leading ones were skipped above.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

int agent_speak_event(int kind, const TipEventText& ev, Connection* conn, WindowRecord* window)
{
    // Falls back to the current connection; when neither is live, nothing is spoken.
    if (!conn_is_live(conn))
        conn = conn_current();
    if (!conn_is_live(conn))
        return 0;
    if (speech_program().empty()) {
        // Nothing can speak: speech goes off, as when no voice can be loaded.
        agent_settings.enable = 0;
        return 0;
    }
    const int* sp = agent_settings.speech;
    const int waiting = static_cast<int>(g_waiting.size());
    if (waiting >= sp[kSpeechMostLines])
        return 0;
    const int speed = waiting >= sp[kSpeechFastLines] ? sp[kSpeechFastSpeed] : sp[kSpeechSpeed];
    if (kind < 1 || kind > 46)
        return 0;
    const std::string sentence = compose(kind, ev, window, conn);
    if (sentence.empty())
        return 0;
    const std::string prepared = agent_clean_text(
        agent_prepare_text(sentence, agent_settings.other[7] != 0, sp[kSpeechLowerMessages] != 0));
    if (prepared.empty() || (sp[kSpeechDropSymbols] && mostly_symbols(prepared)))
        return 0;
    queue_text(speed, prepared);
    return 1;
}

int agent_speak_text(const std::string& text, bool whole_words, const Lexicon& lexicon)
{
    // Leaves the enable setting as it is when nothing can speak.
    if (speech_program().empty())
        return 0;
    // The same bound as for events: a script saying text after text (or a
    // synthesizer that stopped answering) does not pile up texts without end.
    const int* sp = agent_settings.speech;
    if (static_cast<int>(g_waiting.size()) >= sp[kSpeechMostLines])
        return 0;
    const std::string prepared = agent_clean_text(
        agent_prepare_text(text, whole_words, sp[kSpeechLowerMessages] != 0, &lexicon));
    if (prepared.empty())
        return 0;
    // Always the normal speed, whatever the backlog.
    queue_text(sp[kSpeechSpeed], prepared);
    return 1;
}

const std::deque<std::string>& speech_waiting()
{
    return g_waiting;
}

void speech_stop()
{
    g_waiting.clear();
    if (g_speaker) {
        // Disconnecting first keeps the kill from running speaker_finished on the emptied queue or
        // the deleted process.
        g_speaker->disconnect();
        g_speaker->kill();
        g_speaker->waitForFinished(1000);
        delete g_speaker;
        g_speaker = nullptr;
    }
    // Cleared so the next channel sentence names its channel again.
    g_last_channel.clear();
}

std::vector<std::string> speech_arguments(const std::string& prefixed, const std::string& wave)
{
    // Defaults used when the text has no prefix that parses; then the whole text is spoken.
    int speed = 150, pitch = 60, volume = 65535;
    std::string text = prefixed;
    if (std::sscanf(prefixed.c_str(), "\\spd=%d\\\\pit=%d\\\\vol=%d\\", &speed, &pitch, &volume) == 3) {
        // The spoken text starts after the backslash that ends the vol value.
        const std::size_t end = prefixed.find('\\', prefixed.find("vol="));
        text = end == std::string::npos ? std::string() : prefixed.substr(end + 1);
    }
    // The synthesizer's ranges: 80..450 words a minute, pitch 0..99,
    // amplitude 0..200 (100 the normal loudness).
    speed = speed < 80 ? 80 : speed > 450 ? 450 : speed;
    pitch = pitch < 0 ? 0 : pitch > 99 ? 99 : pitch;
    volume = volume < 0 ? 0 : volume > 65535 ? 65535 : volume;
    // For example, 65535 → 100 and 32767 → 49.
    const int amplitude = static_cast<int>(volume * 100L / 65535);
    std::vector<std::string> args = {"-v", voice_of(agent_settings.lang), "-s", std::to_string(speed),
                                     "-p", std::to_string(pitch), "-a", std::to_string(amplitude)};
    if (!wave.empty()) {
        args.push_back("-w");
        args.push_back(wave);
    }
    // "--" ends the options, so a text beginning with '-' is not read as one.
    args.push_back("--");
    args.push_back(text);
    return args;
}

std::string speech_program()
{
    // Searches the executable path; an empty string when espeak-ng is not found.
    return QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).toStdString();
}

void agent_notify_event(int kind, const NotifyEntry* entry, Connection* conn)
{
    if (!conn_is_live(conn) || !event_announce_wanted(TIPOPT_NOTIFY))
        return;
    TipEventText ev;
    // Kind 21 speaks one entry: its seen nick, or else the nick part of its entry, with alt set
    // when it is online.
    if (kind == 21) {
        if (!entry)
            return;
        ev.nick = entry->seen_nick.empty() ? notify_entries::nick_part(entry->nick) : entry->seen_nick;
        ev.alt = entry->online ? 1 : 0;
    } else {
        // Other kinds list every online entry with commas; alt is 1 when none is online.
        for (const NotifyEntry* e = notify_head(conn); e; e = e->next)
            if (e->online)
                ev.text += (ev.text.empty() ? "" : ", ") + (e->seen_nick.empty() ? notify_entries::nick_part(e->nick) : e->seen_nick);
        ev.alt = ev.text.empty() ? 1 : 0;
    }
    // Sent through tip_event, so the speech listener sees it like any other announcement.
    tip_event.fire(TIPOPT_NOTIFY, ev, kind, conn, nullptr);
}

void event_speech_install()
{
    // The listener needs both the kind's switch and speech enabled for the window, or for the
    // status when the window is not a record.
    tip_event.add_once(g_event_listener, kTipEventSpeech,
                       [](int option, const TipEventText& ev, int kind, Connection* conn, WindowRecord* window) {
                           if (!speak_switch(kind, option))
                               return;
                           if (!agent_speak_enabled(win_is_record(window) ? window : nullptr))
                               return;
                           agent_speak_event(kind, ev, conn, window);
                       });
    event_notice_wanted.add_once(g_wanted_listener, kNoticeWantedSpeech, [](int) {
        // Events are wanted while speech is on globally or in at least one window.
        return agent_settings.enable || win_speech_on_count() > 0;
    });
}

namespace {

// Entries are {kind, list, index, option}; for kinds listed twice, the option-specific entry comes
// first so it can win before the catch-all entry.
const KindSwitch kKindSwitches[] = {
    {1, 0, 0, 0}, {2, 0, 0, 0}, {45, 0, 0, 0},
    {3, 1, 0, 0}, {4, 1, 0, 0}, {46, 1, 0, 0},
    {5, 0, 1, 0}, {6, 1, 1, 0}, {7, 2, 1, 0},
    {8, 0, 2, TIPOPT_CHAN_CTCP}, {8, 1, 2, 0},
    {9, 0, 3, 0}, {10, 0, 3, 0}, {11, 0, 3, 0}, {12, 0, 3, 0}, {13, 0, 3, 0},
    {14, 0, 4, 0}, {15, 0, 4, 0},
    {17, 1, 3, TIPOPT_PRIV_NICK}, {17, 0, 7, 0},
    {18, 2, 5, 0},
    {23, 2, 4, 0}, {24, 2, 4, 0}, {25, 2, 4, 0}, {26, 2, 4, 0}, {37, 2, 4, 0}, {38, 2, 4, 0},
    {27, 2, 3, 0}, {28, 2, 3, 0}, {29, 2, 3, 0}, {30, 2, 3, 0}, {31, 2, 3, 0}, {32, 2, 3, 0}, {33, 2, 3, 0},
    {19, 2, 0, 0}, {20, 2, 0, 0},
    {21, 2, 2, 0}, {44, 2, 2, 0},
    {34, 0, 5, 0}, {35, 0, 5, 0},
    {39, 0, 8, 0},
    {42, 2, 6, 0}, {43, 2, 6, 0},
    {40, 0, 6, 0}, {41, 0, 6, 0},
};
const std::size_t kKindSwitchCount = sizeof(kKindSwitches) / sizeof(kKindSwitches[0]);

// The words of the changes of rank, by the rank's prefix character.
const ModeWord kModeWords[] = {
    {'@', 'o', "ops", "de-ops"},
    {'%', 'h', "helps", "de-helps"},
    {'+', 'v', "voices", "de-voices"},
    {'~', 'q', "owners", "de-owners"},
};

struct LangVoice {
    int lang;
    const char* voice;
};
// Language ids mapped to espeak-ng voice names.
const LangVoice kLangVoices[] = {
    {1025, "ar"}, {1040, "it"}, {1069, "eu"}, {1041, "ja"}, {2052, "cmn"}, {1042, "ko"}, {1028, "yue"},
    {1044, "nb"}, {1050, "hr"}, {1045, "pl"}, {1029, "cs"}, {2070, "pt"}, {1030, "da"}, {1046, "pt-BR"},
    {1043, "nl"}, {1048, "ro"}, {2057, "en-GB"}, {1049, "ru"}, {1033, "en-US"}, {1051, "sk"}, {1035, "fi"},
    {1060, "sl"}, {1036, "fr"}, {3082, "es"}, {1031, "de"}, {1053, "sv"}, {1032, "el"}, {1054, "th"},
    {1037, "he"}, {1055, "tr"}, {1038, "hu"},
};

const char* voice_of(int lang)
{
    for (const LangVoice& v : kLangVoices)
        if (v.lang == lang)
            return v.voice;
    // Any unlisted language id speaks with the en-US voice.
    return "en-US";
}

}  // namespace
