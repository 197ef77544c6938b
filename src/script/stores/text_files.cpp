#include "script/stores/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/file_append.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/random.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/regex.h"
#include "script/stores/store_files.h"

namespace {

long long last_line = 0;
constexpr std::size_t kReadLimit = kLongText - 1;   // 4,149 characters per read

// Where the last read of a file found its line: reading that line or a
// later one of the unchanged file, or searching from there on, goes on from
// there instead of from the top, so a script that reads a large file line
// by line with $read(f, N), or takes every match of a search in turn with
// $read(f, w, text, $readn + 1), reads it once instead of once per line.
struct ReadPlace {
    std::string path;
    FileStamp stamp;
    bool plain_first = false;   // lines counted with -t
    long long line = 0;
    long offset = -1;           // where that line begins
} place;

bool is_count_line(std::string_view line)
{
    return arg_is_integer(line) != 0;
}

// The rest of the line after the key of an s search, or false when the line
// does not begin with the key and a blank, a carriage return or a line feed
// (or ends right after it). A carriage return alone does not end a line that
// is read, so it can stand right after the key.
// Case is ignored letter by letter, Turkish letters too, as $lower folds
// them: a letter may take another number of bytes in the other case (İ, i).
bool key_rest(std::string_view line, std::string_view key, std::string* rest)
{
    const std::string folded_key = text_letters_case(key, false);
    std::string folded;
    std::size_t end = 0;
    while (folded.size() < folded_key.size() && end < line.size()) {
        const int n = std::max(1, utf8_sequence_at(line, end));
        folded += text_letters_case(line.substr(end, static_cast<std::size_t>(n)), false);
        end += static_cast<std::size_t>(n);
    }
    if (folded != folded_key)
        return false;
    if (line.size() > end && line[end] != ' ' && line[end] != '\r' && line[end] != '\n')
        return false;
    if (rest) {
        std::size_t p = end;
        while (p < line.size() && line[p] == ' ')
            ++p;
        rest->assign(line.substr(p));
    }
    return true;
}

bool line_matches(char search, std::string_view line, const std::string& text)
{
    switch (search) {
    case 's': return key_rest(line, text, nullptr);
    case 'w': return wild_match(text_letters_case(text, false), text_letters_case(line, false), 0, 1) != 0;
    case 'r': return regex_match_text(line, text) > 0;
    default: return false;
    }
}

}  // namespace

long long text_last_line() { return last_line; }

long long text_read_settle_ms = 2000;

namespace {

// Reads the next line of at most 4,149 characters (a longer line comes in
// pieces, as a bounded read gives it), without its line end. A piece never
// ends inside a letter: a full read that stopped in one leaves the letter
// whole to the next piece.
bool next_line(std::FILE* f, std::string& line)
{
    char buf[kReadLimit + 1];
    if (!std::fgets(buf, sizeof buf, f))
        return false;
    line.assign(buf);
    if (line.size() == kReadLimit && line.back() != '\n') {
        const std::size_t whole = utf8_whole_length(line);
        if (whole > 0 && whole < line.size() &&
            std::fseek(f, -static_cast<long>(line.size() - whole), SEEK_CUR) == 0)
            line.resize(whole);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return true;
}

struct FileCloser {
    std::FILE* f;
    ~FileCloser() { if (f) std::fclose(f); }
};

// Steps over the byte-order mark some editors put before the first line,
// which is no text of it; the offset the first line begins at.
long skip_byte_order_mark(std::FILE* f)
{
    char mark[3];
    if (std::fread(mark, 1, sizeof mark, f) == sizeof mark && std::memcmp(mark, "\xEF\xBB\xBF", 3) == 0)
        return 3;
    std::rewind(f);
    return 0;
}

}  // namespace

int text_read_line(const ReadRequest& req, std::string& out)
{
    out.clear();
    last_line = 0;
    if (!file_exists(req.path, 1))
        return 0;
    std::FILE* f = std::fopen(req.path.c_str(), "rb");
    if (!f)
        return -1;
    FileCloser closer{f};
    const long start = skip_byte_order_mark(f);
    std::string line;
    long long count = 0;
    bool counted = false;   // the count line gave the count
    long body = start;
    if (!req.plain_first) {
        if (next_line(f, line) && is_count_line(line)) {
            count = std::strtoll(line.c_str(), nullptr, 10);
            counted = true;
            body = std::ftell(f);
            if (req.has_line && req.line < 1 && !req.search) {
                out = std::to_string(count);
                return 1;
            }
        } else {
            if (req.has_line && req.line < 1)
                return 0;
            std::fseek(f, start, SEEK_SET);
        }
    }
    // The stream is taken to the start of line `from` (from the last place
    // found in this file when it lies at or before it); each line read after
    // that is numbered, and the place of the line given back is kept.
    FileStamp stamp;
    const bool stamped = file_stamp_of(fileno(f), stamp);
    long long n = 1;
    long line_start = -1;
    auto go_to = [&](long long from) {
        if (stamped && place.offset >= 0 && place.line <= from && place.plain_first == req.plain_first &&
            place.path == req.path && place.stamp == stamp && std::fseek(f, place.offset, SEEK_SET) == 0)
            n = place.line;
        for (; n < from; ++n)
            if (!next_line(f, line))
                return false;
        return true;
    };
    auto take = [&]() {
        line_start = std::ftell(f);
        return next_line(f, line);
    };
    if (req.search) {
        if (!go_to(req.has_line && req.line > 1 ? req.line : 1))
            return 0;
        for (;; ++n) {
            if (!take())
                return 0;
            if (line_matches(req.search, line, req.text)) {
                last_line = n;
                break;
            }
        }
        if (req.search == 's') {
            std::string rest;
            key_rest(line, req.text, &rest);
            line = rest;
        }
    } else {
        long long wanted = 0;
        if (req.has_line) {
            wanted = req.line;
        } else {
            if (!counted) {
                while (next_line(f, line))
                    ++count;
                std::fseek(f, body, SEEK_SET);
            }
            // Every line is drawn equally often: R mod L picks one of L lines.
            wanted = count >= 1 ? static_cast<long long>(std::fmod(rng_next(), static_cast<double>(count))) + 1 : 1;
        }
        if (wanted < 1 || !go_to(wanted) || !take())
            return 0;
        last_line = wanted;
    }
    if (stamped && line_start >= 0 && file_stamp_settled(stamp, text_read_settle_ms))
        place = ReadPlace{req.path, stamp, req.plain_first, last_line, line_start};
    else
        place.offset = -1;
    const std::size_t cr = line.find('\r');
    if (cr != std::string::npos)
        line.resize(cr);
    std::size_t lead = 0;
    while (lead < line.size() && line[lead] == ' ')
        ++lead;
    out = line.substr(lead);
    return 1;
}

namespace {

// A line written into a file that ends its lines with a carriage return and
// a line feed ends the same way, so a changed file keeps one kind of line end.
std::string with_line_end(const std::string& text, bool crlf)
{
    if (!crlf || text.empty() || text.back() != '\n' || (text.size() >= 2 && text[text.size() - 2] == '\r'))
        return text;
    std::string out = text;
    out.insert(out.size() - 1, 1, '\r');
    return out;
}

struct WriteSwitches {
    bool c = false, i = false, d = false, a = false, n = false;
    bool has_line = false;
    long long line = 0;
    char search = 0;
    std::string text;
};

}  // namespace

// /write [-cidanl<N>s<text>w<text>r<text>] file [text]
int cmd_write(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    WriteSwitches sw;
    std::size_t i = 1;
    const std::string& first = call.arg(1);
    if (!first.empty() && first[0] == '-') {
        i = 2;
        for (std::size_t k = 1; k < first.size(); ++k) {
            const char c = first[k];
            if (c == 'c') sw.c = true;
            else if (c == 'i') sw.i = true;
            else if (c == 'd') sw.d = true;
            else if (c == 'a') sw.a = true;
            else if (c == 'n') sw.n = true;
            else if (c == 'l') {
                sw.has_line = true;
                std::string digits = first.substr(k + 1);
                if (digits.empty() && arg_is_integer(call.arg(i))) {
                    digits = call.arg(i);
                    ++i;
                }
                sw.line = std::strtoll(digits.c_str(), nullptr, 10);
                if (sw.line < 2)
                    sw.line = 1;
                break;
            } else if (c == 's' || c == 'w' || c == 'r') {
                sw.search = c;
                std::string text = first.substr(k + 1);
                if (text.empty()) {
                    if (call.arg(i).empty())
                        return script_error(nullptr, word, "", 0);
                    text = call.arg(i);
                    ++i;
                }
                if (!text.empty() && text[0] == '"') {
                    // Runs across tokens up to the closing quote.
                    std::string joined = text.substr(1);
                    std::size_t q = joined.find('"');
                    while (q == std::string::npos) {
                        if (i >= call.tokens.size())
                            return script_error(nullptr, word, "", 3);
                        joined += ' ';
                        joined += call.tokens[i++];
                        q = joined.find('"');
                    }
                    text = joined.substr(0, q);
                }
                sw.text = text;
                break;
            }
        }
    }
    std::string path;
    std::size_t last = i;
    const int f = store_file_arg(call.tokens, i, path, &last);
    if (f == 0)
        return script_error(nullptr, word, "", 0);
    if (f < 0)
        return script_error(nullptr, word, "", 3);
    if (file_is_device(path))
        return script_error(nullptr, word, path, 4);
    std::string text;
    arg_join_from(last + 1, text, call.tokens);
    const bool targeted = sw.has_line || sw.search || sw.d;
    const bool orig_empty = text.empty();
    if (!orig_empty && !sw.n && text.back() != '\n')
        text.push_back('\n');
    if (orig_empty && (sw.has_line || sw.search) && !sw.n)
        text = "\n";
    const bool exists = file_exists(path, 1) != 0;
    if (sw.c || !exists || !targeted) {
        // An empty text writes nothing, or with -i an empty line.
        const std::string payload = orig_empty ? std::string(sw.i ? "\n" : "") : text;
        if (!exists || sw.c) {
            if (!file_safe_save(path, payload, 0))
                return script_error(nullptr, text_fill_id(4803, {word, store_shown_path(path)}), "", 6);
            return kScriptDone;
        }
        if (payload.empty())
            return kScriptDone;
        text = payload;
        const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return script_error(nullptr, word, path, 4);
        struct stat st {};
        std::string out;
        bool crlf = false;
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            // The last line end of the file tells which kind its lines use.
            char tail[4096];
            const off_t from = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - static_cast<off_t>(sizeof tail) : 0;
            const ssize_t got = ::pread(fd, tail, static_cast<std::size_t>(st.st_size - from), from);
            if (got > 0) {
                const std::string_view t(tail, static_cast<std::size_t>(got));
                const std::size_t lf = t.rfind('\n');
                crlf = lf != std::string_view::npos && lf > 0 && t[lf - 1] == '\r';
                if (!sw.n && t.back() != '\n')
                    out += crlf ? "\r\n" : "\n";
            }
        }
        out += with_line_end(text, crlf);
        // A full disk takes the whole line or none of it.
        const bool ok = file_append_whole(fd, out.data(), out.size());
        ::close(fd);
        if (!ok)
            return script_error(nullptr, word, path, 14);
        return kScriptDone;
    }
    // A changed line: the file is copied line by line into a temporary
    // beside it, which then replaces it in one step. One line at a time is
    // held, so a file of any length can be changed.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return script_error(nullptr, word, path, 4);
    FileCloser closer{in};
    // The line changed by number (from 0), or -1 while a search decides.
    long long target = -1;
    if (sw.has_line) {
        target = sw.line - 1;
    } else if (!sw.search) {
        // -d alone: the last line.
        long long count = 0;
        int last = '\n';
        char block[65536];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
            count += std::count(block, block + got, '\n');
            last = static_cast<unsigned char>(block[got - 1]);
        }
        if (std::ferror(in))
            return script_error(nullptr, word, path, 4);
        if (last != '\n')
            ++count;
        target = count - 1;
        std::rewind(in);
    }
    auto copy = [&](int fd) {
        std::string out;
        bool changed = false, ends_in_lf = true, ok = true;
        bool crlf = false;   // the kind of the last line end read
        auto put = [&](std::string_view piece) {
            if (piece.empty())
                return;
            out.append(piece);
            ends_in_lf = piece.back() == '\n';
            if (out.size() >= 65536) {
                ok = ok && file_write_all(fd, out.data(), out.size());
                out.clear();
            }
        };
        char* buf = nullptr;
        std::size_t cap = 0;
        long long k = 0;
        for (ssize_t n; ok && (n = ::getline(&buf, &cap, in)) > 0; ++k) {
            std::string_view line(buf, static_cast<std::size_t>(n));
            // The byte-order mark before the first line stays at the start of
            // the file and is no text of the line searched or changed.
            if (k == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") {
                put(line.substr(0, 3));
                line.remove_prefix(3);
            }
            std::string_view bare = line;
            while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
                bare.remove_suffix(1);
            if (line.back() == '\n')
                crlf = line.size() >= 2 && line[line.size() - 2] == '\r';
            const bool hit = !changed && (sw.search ? line_matches(sw.search, bare, sw.text) : k == target);
            if (!hit) {
                put(line);
                continue;
            }
            changed = true;
            if (sw.d)
                continue;
            const std::string own = with_line_end(text, crlf);
            if (sw.i) {
                put(own);
                put(line);
            } else if (sw.a) {
                put(bare);
                put(own);
            } else {
                put(own);
            }
        }
        std::free(buf);
        if (std::ferror(in))
            return false;
        if (!changed && !sw.d) {
            if (!ends_in_lf)
                put(crlf ? "\r\n" : "\n");
            put(with_line_end(text, crlf));
        }
        return ok && file_write_all(fd, out.data(), out.size());
    };
    if (!file_safe_save_with(path, copy, 0))
        return script_error(nullptr, text_fill_id(4803, {word, store_shown_path(path)}), "", 6);
    return kScriptDone;
}

// /writeini [-n] file section item value   /remini file section [item]
int cmd_writeini(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    const bool remove = word == "remini";
    std::size_t i = 1;
    std::string sw;
    if (!remove && !call.arg(1).empty() && call.arg(1)[0] == '-') {
        sw = call.arg(1);
        i = 2;
    }
    std::string path;
    std::size_t last = i;
    const int f = store_file_arg(call.tokens, i, path, &last);
    if (f == 0)
        return script_error(nullptr, word, "", remove ? 0 : 0);
    if (f < 0)
        return script_error(nullptr, word, "", 3);
    if (file_is_device(path))
        return script_error(nullptr, word, path, 4);
    if (!remove && sw.find('n') == std::string::npos) {
        std::uint64_t size = 0;
        if (file_size64(path, size) && size >= 60000)
            return script_error(nullptr, text_fill_id(4804, {word, store_shown_path(path)}), "", 6);
    }
    std::string section;
    const int s_end = arg_get_quoted(call.tokens, last + 1, section, kMediumText, 0);
    if (s_end < 0 || section.empty())
        return script_error(nullptr, word, "", 3);
    const std::string& item = call.arg(static_cast<std::size_t>(s_end) + 1);
    if (remove) {
        const int ok = ini_write(section.c_str(), item.empty() ? nullptr : item.c_str(), nullptr, path);
        if (!ok)
            return script_error(nullptr, word, path, 14);
        return kScriptDone;
    }
    std::string value;
    arg_join_from(static_cast<std::size_t>(s_end) + 2, value, call.tokens);
    if (item.empty() || value.empty())
        return script_error(nullptr, word, "", 0);
    if (!ini_write(section.c_str(), item.c_str(), value.c_str(), path))
        return script_error(nullptr, word, path, 14);
    return kScriptDone;
}

void text_files_register()
{
    script_register_command_family("cmd_write", cmd_write);
    script_register_command_family("cmd_writeini", cmd_writeini);
}
