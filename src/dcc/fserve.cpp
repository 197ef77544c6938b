// The file server's command interpreter, its output stages, the folder
// listing and the paged reading of text files.
#include "dcc/fserve.h"

#include <QChar>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include "core/encodings.h"
#include "core/files.h"
#include "core/number_text.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/wildcard.h"

namespace {

// The absolute path with links and dots resolved by realpath, or empty when realpath fails;
// callers treat empty as not found.
std::string real_path(const std::string& p)
{
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf))
        return std::string();
    return buf;
}

// A name in the case a listing shows it. ASCII letters change by the byte
// rule, so that "i" and "I" pair whatever the locale; other letters by their
// own simple mapping ("ş" and "Ş", "ı" up to "I"), except that "İ" keeps its
// dot going down (its lower case would be the "i" that no longer finds it).
// Bytes that form no character stay as they are.
std::string name_case(std::string_view name, bool upper)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        // A length of 1 or less is handled as a single byte by the ASCII rule, and the loop moves
        // on by one byte.
        const int len = utf8_sequence_at(name, i);
        if (len <= 1) {
            const char c = name[i];
            out += upper ? (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c)
                         : (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
            ++i;
            continue;
        }
        // Decoded in place: a folder of many names is looked through for
        // every command, and a string per character made that slow.
        const std::string_view seq = name.substr(i, static_cast<std::size_t>(len));
        int got = 0;
        const char32_t code = utf8_char_at(name, i, got);
        char32_t mapped = code;
        // Only a fully decoded BMP character is mapped, and only when it is not a surrogate, not
        // U+FFFD and not U+0130; anything else is copied unchanged.
        if (got == len && code < 0x10000 && (code < 0xD800 || code > 0xDFFF) && code != 0xFFFD && code != 0x130)
            mapped = upper ? QChar::toUpper(code) : QChar::toLower(code);
        // The code point is encoded again and compared with the bytes read. The mapped character
        // is written only when they match exactly. A non-shortest encoding therefore passes
        // through unchanged, as does a character whose mapping is itself or lies outside the BMP.
        std::string canonical;
        if (mapped != code && mapped < 0x10000)
            utf8_append(canonical, static_cast<std::uint32_t>(code));
        if (!canonical.empty() && canonical == seq)
            utf8_append(out, static_cast<std::uint32_t>(mapped));
        else
            out.append(seq);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// The key by which a name a peer typed finds a name on disk: the name in
// capitals, with the dotted capital İ taken as I. A Turkish peer writes a
// listed "İSTANBUL" as "istanbul" in small letters, whose capitals are the
// "ISTANBUL" the plain capitals give.
std::string name_key(std::string_view name)
{
    std::string key = name_case(name, true);
    // Each two-byte İ that name_case leaves in the key becomes a one-byte I, so a key can be
    // shorter than its name.
    for (std::size_t at = 0; (at = key.find("\xC4\xB0", at)) != std::string::npos;)
        key.replace(at, 2, "I");
    return key;
}

// The width of a name in characters, as the peer's screen shows it.
std::size_t name_width(std::string_view name)
{
    std::size_t width = 0;
    // Counts characters, not bytes; "şu" is three bytes and width 2. A byte that starts no valid
    // sequence counts as one character.
    for (std::size_t i = 0; i < name.size(); ++width) {
        const int len = utf8_sequence_at(name, i);
        i += static_cast<std::size_t>(len > 0 ? len : 1);
    }
    return width;
}

std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    // Splits only at spaces and skips runs of them. It stops after kFserveMaxWords words, and the
    // rest of a longer line is dropped.
    while (i < line.size() && static_cast<int>(words.size()) < kFserveMaxWords) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        std::size_t e = line.find(' ', i);
        if (e == std::string::npos)
            e = line.size();
        words.push_back(line.substr(i, e - i));
        i = e;
    }
    return words;
}

std::string join_from(const std::vector<std::string>& words, std::size_t from)
{
    // Rejoins the words with one space each, so runs of blanks inside a typed name collapse to
    // one.
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (!out.empty())
            out += ' ';
        out += words[i];
    }
    return out;
}

// The name and extension of a name a peer gave: any folder part dropped.
std::string base_name(const std::string& name)
{
    // Both slash kinds cut, so "a\b.txt" and "a/b.txt" both give "b.txt". A name ending in a slash
    // gives an empty string.
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

void answer(FserveState& s, int text_id)
{
    // The numbered text plus a line feed waits in work; the message stage sends it and then
    // returns to idle.
    s.work = std::string(text_load_string(text_id)) + "\n";
    s.stage = kFsMessage;
}

void go_parent(FserveState& s)
{
    // Takes the part before the last slash, and "/x" goes to "/". A parent outside home, as when
    // "cd.." is given at home, falls back to home.
    const std::size_t cut = s.current.rfind('/');
    std::string parent = cut == std::string::npos || cut == 0 ? std::string("/") : s.current.substr(0, cut);
    s.current = fserve_path_inside(s.home, parent) ? parent : s.home;
}

bool open_for_lines(FserveState& s, const std::string& path, bool percent)
{
    // Only regular files are opened; a folder or device fails before fopen.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // The new FILE replaces any file s.file held, and the page count and any unsent line start
    // over.
    s.file.reset(f);
    // The size is kept only when percent asks for it, for the percentage in the page prompt; zero
    // turns the percentage off.
    s.file_size = percent ? static_cast<std::int64_t>(st.st_size) : 0;
    s.page_lines = 0;
    s.pending_line.clear();
    return true;
}

// One line of the open file, at most kFserveLineMax characters, ending in
// a line feed; false at the end of the file.
bool next_file_line(FserveState& s, std::string& line)
{
    line.clear();
    int c = 0;
    // Reads byte by byte until kFserveLineMax bytes are read or a line feed has been taken.
    while (line.size() < kFserveLineMax && (c = std::fgetc(s.file.get())) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (line.empty())
        return false;
    // A line cut at the length ends before a UTF-8 character whose first
    // bytes would end it: they are read again as the next line's start.
    if (line.size() == kFserveLineMax && line.back() != '\n') {
        // back is the count of bytes after the first utf8_whole_length bytes. Seeking back by them
        // rereads them as the next line's start. When back is zero or the whole line, or the seek
        // fails, the line is kept as read.
        const std::size_t back = line.size() - utf8_whole_length(line);
        if (back > 0 && back < line.size() && std::fseek(s.file.get(), -static_cast<long>(back), SEEK_CUR) == 0)
            line.resize(line.size() - back);
    }
    // A last line without a line feed gets one, so every line sent ends with one.
    if (line.back() != '\n')
        line += '\n';
    return true;
}

// After a successful "cd": the folder's dirinfo.srv when it has one, then
// the prompt.
void after_cd(FserveState& s)
{
    // dirinfo.srv is looked up in the new folder as a regular file in any case, and any file left
    // open by a read is closed.
    const std::string info = fserve_resolve(s.home, s.current, "dirinfo.srv", 1);
    s.file.reset();
    if (!info.empty() && open_for_lines(s, info, false))
        s.stage = kFsFileLines;
    else
        s.stage = kFsPrompt;
}

void command_cd(FserveState& s, const std::vector<std::string>& words, bool dots)
{
    if (dots) {
        go_parent(s);
        after_cd(s);
        return;
    }
    // The name is lowered and both slash kinds become backslashes, so "a/b" and "a\b" are both
    // refused below; cd moves one level at a time.
    std::string name = text_lower_copy(join_from(words, 1));
    std::replace(name.begin(), name.end(), '/', '\\');
    // An empty name or "." keeps the folder and only shows its info file and prompt again.
    if (name.empty() || name == ".") {
        after_cd(s);
        return;
    }
    // Anything starting with "..", such as "..\x" or "...", goes up one level.
    if (name.compare(0, 2, "..") == 0) {
        go_parent(s);
        after_cd(s);
        return;
    }
    if (name.find('\\') != std::string::npos || name.find("..") != std::string::npos) {
        answer(s, 2602);
        return;
    }
    // A trailing dot or a device name gets the same answer as a folder that cannot be found.
    if (name.back() == '.' || file_is_device(name)) {
        answer(s, 2603);
        return;
    }
    // Kind 2 asks for a folder; the result is a real path inside home, so s.current always stays a
    // resolved path.
    const std::string target = fserve_resolve(s.home, s.current, name, 2);
    if (target.empty()) {
        answer(s, 2603);
        return;
    }
    s.current = target;
    after_cd(s);
}

void command_dir(FserveState& s, const std::vector<std::string>& words, bool ls)
{
    // ls starts wide, and "/w" makes dir wide too. "-b" and "-k" switch the size form for this and
    // later listings, and "-1" to "-9" set the wide columns. Any other word becomes the mask, the
    // last one winning, lowered and with its folder part dropped.
    bool wide = ls;
    std::string mask;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (text_equal_nocase(w, "/w"))
            wide = true;
        else if (w == "-b")
            s.bytes = true;
        else if (w == "-k")
            s.bytes = false;
        else if (w.size() == 2 && w[0] == '-' && w[1] >= '1' && w[1] <= '9')
            s.columns = w[1] - '0';
        else
            mask = name_case(base_name(w), false);
    }
    fserve_list_folder(s, mask, wide);
}

void command_get(FserveState& s, const std::vector<std::string>& words)
{
    // Over a server connection get gives no answer at all.
    if (s.via_server)
        return;
    std::string name = text_lower_copy(join_from(words, 1));
    if (name.empty()) {
        answer(s, 2607);
        return;
    }
    // A trailing dot is tested before the folder part is cut off.
    if (name.back() == '.') {
        answer(s, 2604);
        return;
    }
    name = base_name(name);
    if (name.empty() || name == ".." || file_is_device(name)) {
        answer(s, 2604);
        return;
    }
    const std::string path = fserve_resolve(s.home, s.current, name, 1);
    if (path.empty()) {
        answer(s, 2604);
        return;
    }
    // s.get starts the send and returns 0 or the number of a text to answer with; with no callback
    // set, the answer is 2606.
    const int result = s.get ? s.get(path) : 2606;
    if (result != 0)
        answer(s, result);
}

void command_read(FserveState& s, const std::vector<std::string>& words)
{
    std::size_t i = 1;
    // An optional "-N" first word sets the page length, clamped to 5..50, and it stays for later
    // reads. "-3" gives 5 and "-99" gives 50.
    if (i < words.size() && words[i].size() > 1 && words[i][0] == '-' && words[i][1] >= '0' && words[i][1] <= '9') {
        const long n = std::strtol(words[i].c_str() + 1, nullptr, 10);
        s.page_length = static_cast<int>(std::clamp(n, 5L, 50L));
        ++i;
    }
    const std::string name = base_name(text_lower_copy(join_from(words, i)));
    if (name.empty()) {
        answer(s, 2607);
        return;
    }
    const std::string path = file_is_device(name) ? std::string() : fserve_resolve(s.home, s.current, name, 1);
    struct stat st {};
    // Missing, empty, non-regular and device names all get one answer. The file is opened with its
    // size kept for the percentage prompt.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || st.st_size <= 0 || !open_for_lines(s, path, true)) {
        answer(s, 2608);
        return;
    }
    s.stage = kFsFileLines;
}

}  // namespace

bool fserve_path_inside(const std::string& home, const std::string& real)
{
    // Compares strings only, so both paths must already be resolved. Requiring a slash after home
    // keeps "/srv/ab" out of "/srv/a". Home "/" contains every absolute path.
    if (home.empty() || real.empty())
        return false;
    if (real == home)
        return true;
    const std::string prefix = home == "/" ? home : home + "/";
    return real.size() > prefix.size() && real.compare(0, prefix.size(), prefix) == 0;
}

std::string fserve_relative(const std::string& home, const std::string& real)
{
    // Cuts home off the front, so real must lie inside home. Home "/srv/f" with real "/srv/f/a/b"
    // gives "\a\b", and real equal to home gives "\".
    std::string rel = real.size() > home.size() ? real.substr(home.size()) : std::string();
    if (home == "/" && !rel.empty() && rel[0] != '/')
        rel.insert(rel.begin(), '/');
    std::replace(rel.begin(), rel.end(), '/', '\\');
    return rel.empty() ? std::string("\\") : rel;
}

std::string fserve_resolve(const std::string& home, const std::string& folder, const std::string& name, int kind)
{
    // Names that could leave the folder, or that the system cannot hold, are refused before the
    // folder is read.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > NAME_MAX)
        return std::string();
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return std::string();
    std::string found;
    // An entry matches when its width and key equal the name's. The last match is kept, but an
    // exact byte match stops the loop, so a name typed exactly wins over a case variant.
    const std::string key = name_key(name);
    // A name keeps its count of characters in its key: names of another
    // length are passed over without making theirs.
    const std::size_t width = name_width(name);
    while (dirent* e = ::readdir(d)) {
        if (name_width(e->d_name) == width && name_key(e->d_name) == key) {
            found = e->d_name;
            if (found == name)
                break;
        }
    }
    ::closedir(d);
    if (found.empty())
        return std::string();
    // The match is resolved and must lie strictly inside home, so a link out of home or back to
    // home is refused. Kind 1 wants a regular file, kind 2 a folder, and other kinds take
    // anything.
    const std::string real = real_path(folder + "/" + found);
    struct stat st {};
    if (real.empty() || !fserve_path_inside(home, real) || real == home || ::stat(real.c_str(), &st) != 0)
        return std::string();
    if ((kind == 1 && !S_ISREG(st.st_mode)) || (kind == 2 && !S_ISDIR(st.st_mode)))
        return std::string();
    return real;
}

std::string fserve_size_text(std::int64_t size)
{
    // Divides by 1024 up to TB with one decimal, so 500 gives "500B" and a negative size shows as
    // 0. A text such as "2.0KB" then loses its ".0", because the character after ".0" is not a
    // digit.
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = static_cast<double>(size < 0 ? 0 : size);
    int u = 0;
    while (v >= 1024.0 && u < 4) {
        v /= 1024.0;
        ++u;
    }
    std::string out = u == 0 ? std::to_string(size < 0 ? 0 : size) : number_fixed(v, 1);
    out += units[u];
    const std::size_t dot = out.find(".0");
    if (dot != std::string::npos && (dot + 2 == out.size() || !(out[dot + 2] >= '0' && out[dot + 2] <= '9')))
        out.erase(dot, 2);
    return out;
}

bool fserve_begin(FserveState& s, const std::string& home, const std::string& welcome, int get_limit)
{
    // Home is resolved once here, and every later containment test compares real paths with it.
    // work holds the welcome file's name until the welcome stage opens it. get_limit is kept
    // within 1..20.
    s.home = real_path(home);
    struct stat st {};
    if (s.home.empty() || ::stat(s.home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    s.current = s.home;
    s.work = welcome;
    s.get_limit = std::clamp(get_limit, 1, 20);
    s.stage = kFsBanner;
    return true;
}

void fserve_list_folder(FserveState& s, const std::string& mask_given, bool wide)
{
    const std::string mask = mask_given.empty() ? std::string("*.*") : mask_given;
    std::vector<std::string> folders, files;
    std::vector<std::int64_t> sizes;
    struct Entry {
        std::string name;
        std::int64_t size;
    };
    std::vector<Entry> file_entries;
    // The mask finds a name as "cd" and "get" do: Turkish letters in
    // either case, the dotless and the dotted i alike.
    const std::string mask_key = name_key(mask);
    // "*" and "*.*" take every name. Other masks compare keys, and a name without a dot is tried
    // again with one appended, so "read*.*" also finds "readme".
    auto matches = [&](const std::string& name) {
        if (mask == "*.*" || mask == "*")
            return true;
        const std::string key = name_key(name);
        // "*.*" style masks also take names without an extension.
        return wild_match(mask_key, key, 1, 1) != 0 ||
               (name.find('.') == std::string::npos && wild_match(mask_key, key + ".", 1, 1) != 0);
    };
    // readdir's own "." and ".." are skipped below. This added ".." is therefore the only one
    // shown, and never at home.
    if (s.current != s.home && matches(".."))
        folders.push_back("..");
    if (DIR* d = ::opendir(s.current.c_str())) {
        int count = 0;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || !matches(name))
                continue;
            // The count rises before stat, so entries dropped later still use up the
            // kFserveListMax limit.
            if (++count > kFserveListMax)
                break;
            struct stat st {};
            const std::string full = s.current + "/" + name;
            if (::stat(full.c_str(), &st) != 0)
                continue;
            // Links that lead out of the home folder, or back to it, are not
            // shown: neither can be entered.
            const std::string real = real_path(full);
            if (!fserve_path_inside(s.home, real) || real == s.home)
                continue;
            // Folders show in capitals and files in small letters. dirinfo.srv is never listed,
            // and kinds other than folders and regular files are left out.
            if (S_ISDIR(st.st_mode))
                folders.push_back(name_case(name, true));
            else if (S_ISREG(st.st_mode) && !text_equal_nocase(name, "dirinfo.srv"))
                file_entries.push_back({name_case(name, false), static_cast<std::int64_t>(st.st_size)});
        }
        ::closedir(d);
    }
    // Sorting by the capitalised name keeps case from splitting the order; folders always come
    // before files.
    auto less_nocase = [](const std::string& a, const std::string& b) { return name_case(a, true) < name_case(b, true); };
    std::sort(folders.begin(), folders.end(), less_nocase);
    std::sort(file_entries.begin(), file_entries.end(),
              [&](const Entry& a, const Entry& b) { return less_nocase(a.name, b.name); });

    s.queue.clear();
    // The header shows the folder relative to home with a trailing backslash, followed by the
    // mask.
    std::string rel = fserve_relative(s.home, s.current);
    if (rel.back() != '\\')
        rel += '\\';
    s.queue.push_back("[" + rel + mask + "]\n");
    if (wide) {
        std::vector<std::string> names = folders;
        for (const Entry& e : file_entries)
            names.push_back(e.name);
        std::string line;
        int in_line = 0;
        for (const std::string& n : names) {
            std::string cell = n;
            const std::size_t width = name_width(cell);
            // Cells are padded to 15 characters, and longer names are not cut. Cells are joined by
            // two spaces, s.columns to a line, and a partial last line is sent after the loop.
            if (width < 15)
                cell.append(15 - width, ' ');
            if (in_line > 0)
                line += "  ";
            line += cell;
            if (++in_line >= s.columns) {
                s.queue.push_back(line + "\n");
                line.clear();
                in_line = 0;
            }
        }
        if (in_line > 0)
            s.queue.push_back(line + "\n");
    } else {
        for (const std::string& f : folders)
            s.queue.push_back(f + "\n");
        for (const Entry& e : file_entries) {
            const std::string size = s.bytes ? std::to_string(e.size) + " b" : fserve_size_text(e.size);
            std::string line = e.name + "  ";
            // Name and size share 23 characters after the two spaces. "a.txt" with "3KB" uses 8
            // and gets 15 pad spaces.
            const std::size_t used = name_width(e.name) + size.size();
            if (used < 23)
                line.append(23 - used, ' ');
            s.queue.push_back(line + size + "\n");
        }
    }
    s.queue.push_back(std::string(text_load_string(2601)) + "\n");
    s.stage = kFsQueue;
}

void fserve_output(FserveState& s)
{
    // Runs stage after stage until a send fails, or until idle or page-wait is reached through the
    // default case. A failed send leaves the stage as it is, so the next call retries it. The
    // guard caps one call at 100000 steps.
    auto send = [&](const std::string& text) { return s.send && s.send(text); };
    for (int guard = 0; guard < 100000; ++guard) {
        switch (s.stage) {
        case kFsBanner:
            if (!send(std::string("Kest ") + KEST_VERSION + " File Server\n"))
                return;
            s.stage = s.work.empty() ? kFsUsage : kFsWelcome;
            break;
        case kFsUsage:
            if (!send(std::string(text_load_string(2609)) + "\n"))
                return;
            s.stage = kFsPrompt;
            break;
        case kFsWelcome: {
            // The welcome file's name is taken out of work. If the file cannot be opened, only the
            // local show callback is told, and the prompt follows.
            const std::string name = s.work;
            s.work.clear();
            if (!open_for_lines(s, name, false)) {
                if (s.show)
                    s.show(text_fill_id(2611, {name}));
                s.stage = kFsPrompt;
            } else {
                s.stage = kFsFileLines;
            }
            break;
        }
        case kFsPrompt: {
            const std::string prompt = "[" + fserve_relative(s.home, s.current) + "]\n";
            if (!send(prompt))
                return;
            // show gets the prompt without its line feed.
            if (s.show)
                s.show(prompt.substr(0, prompt.size() - 1));
            s.stage = kFsIdle;
            break;
        }
        case kFsResend:
            if (!send(s.pending_line))
                return;
            s.pending_line.clear();
            // After a resent line, the page count decides whether the page prompt comes next.
            s.stage = s.page_lines >= s.page_length ? kFsPagePrompt : kFsFileLines;
            break;
        case kFsFileLines: {
            std::string line;
            // A line that cannot be sent is already counted and kept in pending_line. Resend sends
            // it before the next line is read, so no line is lost or read twice.
            if (!s.file || !next_file_line(s, line)) {
                s.file.reset();
                s.stage = kFsPrompt;
                break;
            }
            ++s.page_lines;
            if (!send(line)) {
                s.pending_line = line;
                s.stage = kFsResend;
                return;
            }
            if (s.page_lines >= s.page_length)
                s.stage = kFsPagePrompt;
            break;
        }
        case kFsMessage:
            if (!send(s.work))
                return;
            s.work.clear();
            s.stage = kFsIdle;
            break;
        case kFsQueue:
            while (!s.queue.empty()) {
                if (!send(s.queue.front()))
                    return;
                s.queue.pop_front();
            }
            s.stage = kFsIdle;
            break;
        case kFsPagePrompt: {
            std::string text;
            if (s.file_size > 0 && s.file) {
                const long pos = std::ftell(s.file.get());
                // The percentage is the read position over the size taken at open, so 3000 bytes
                // read of 12000 gives 25. With file_size 0, as for dirinfo.srv and the welcome
                // file, a plain text is sent instead.
                const std::int64_t pc = pos < 0 ? 0 : static_cast<std::int64_t>(pos) * 100 / s.file_size;
                text = text_fill_id(2612, {std::to_string(pc)});
            } else {
                text = text_load_string(2613);
            }
            if (!send(text + "\n"))
                return;
            // The page count restarts, and the machine stops in page-wait until FileServerCommand
            // gets the reply.
            s.page_lines = 0;
            s.stage = kFsPageWait;
            break;
        }
        default:
            return;
        }
    }
}

void FileServerCommand(FserveState& s, const std::string& line)
{
    // A line that arrives while output is still pending is dropped.
    if (s.stage != kFsIdle && s.stage != kFsPageWait)
        return;
    const std::vector<std::string> words = split_words(line);
    if (s.stage == kFsPageWait) {
        // "c" in any case reads on; any other line, even an empty one, closes the file and returns
        // to the prompt.
        if (!words.empty() && text_equal_nocase(words[0], "c")) {
            s.stage = kFsFileLines;
        } else {
            s.file.reset();
            s.stage = kFsPrompt;
        }
        fserve_output(s);
        return;
    }
    if (words.empty())
        return;
    const std::string cmd = text_lower_copy(words[0]);
    // "cd.." typed without a blank is a command of its own.
    if (cmd == "cd..")
        command_cd(s, words, true);
    else if (cmd == "cd")
        command_cd(s, words, false);
    else if (cmd == "dir" || cmd == "ls")
        command_dir(s, words, cmd == "ls");
    else if (cmd == "get")
        command_get(s, words);
    else if (cmd == "read")
        command_read(s, words);
    else if (cmd == "help" || cmd == "?")
        s.stage = kFsUsage;
    else if (cmd == "bye" || cmd == "exit" || cmd == "quit") {
        // bye, exit and quit call quit and send nothing more.
        if (s.quit)
            s.quit();
        return;
    } else
        answer(s, 2610);
    fserve_output(s);
}
