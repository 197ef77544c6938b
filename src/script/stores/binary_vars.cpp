/*
 * Keeps script binary variables in one map keyed by the case-folded name and runs the byte
 * commands on them. The commands parse their tokens, look variables up or make them through
 * bvar_find and bvar_create, and change bytes through write_at, whose positions count from 1. The
 * file offsets that /bread, /bwrite and /btrunc take go straight to lseek or ftruncate, so those
 * count from 0. A variable stays in the map until bvar_free, bvar_scope_end or bvar_free_all
 * erases it, so a pointer from bvar_find or bvar_create is good only until then.
 * binary_vars_register hands the command functions to the script engine.
 */
#include "script/stores/binary_vars.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/files.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/store_files.h"
#include "script/stores/variables.h"

namespace {

// Variables by name, the case of every letter ignored (&Çanta is &çanta).
std::string name_key(std::string_view name) { return text_fold_case(name, false); }

// The map is built on first use and owns each variable. A unique_ptr keeps the variable at one
// address when the map rehashes, so returned pointers survive later inserts.
std::unordered_map<std::string, std::unique_ptr<BinaryVariable>>& vars()
{
    static std::unordered_map<std::string, std::unique_ptr<BinaryVariable>> map;
    return map;
}

// The switch word is the first argument only when it starts with "-"; otherwise this is empty, and
// callers take their next argument from index 1 instead of 2.
std::string switches_of(const CommandCall& call)
{
    const std::string& t = call.arg(1);
    return !t.empty() && t[0] == '-' ? t : std::string();
}

bool has(const std::string& sw, char c) { return sw.find(c) != std::string::npos; }

// A signed decimal number that must be whole; false when it is not.
bool whole_number(std::string_view text, long long& out)
{
    if (text.empty())
        return false;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    // The number counts as whole only when strtoll stopped at the terminator with no range error.
    // "12" passes, "12x" fails, and "99999999999999999999" fails with ERANGE. out is set even when
    // the result is false.
    return end && *end == 0 && errno == 0;
}

constexpr long long kMaxBytes = kBvarMaxBytes;

// Writes bytes at 1-based position `at`, growing the variable by the growth
// rule; with `cut` the length becomes the last position written.
void write_at(BinaryVariable& v, std::size_t at, std::string_view data, bool cut)
{
    // end is the 0-based index just past the last byte written. Writing "ab" at 3 into "xyz" gives
    // end 4, so the variable grows to four bytes with a zero byte and then becomes "xyab". Callers
    // keep at at 1 or more.
    const std::size_t end = at - 1 + data.size();
    if (end > v.bytes.size())
        v.bytes.resize(end, '\0');
    v.bytes.replace(at - 1, data.size(), data);
    // With cut, a longer variable loses everything after the write: "xyzwq" with "ab" at 3 becomes
    // "xyab".
    if (cut)
        v.bytes.resize(end);
}

int open_shared(const std::string& path, int flags)
{
    // The mode counts only when O_CREAT makes the file; O_CLOEXEC keeps the descriptor out of
    // child processes.
    return ::open(path.c_str(), flags | O_CLOEXEC, 0644);
}

}  // namespace

bool bvar_name_valid(std::string_view name)
{
    // "&" alone is refused; nothing else about the characters is checked.
    return name.size() >= 2 && name[0] == '&';
}

BinaryVariable* bvar_find(std::string_view name)
{
    if (!bvar_name_valid(name))
        return nullptr;
    auto it = vars().find(name_key(name));
    return it == vars().end() ? nullptr : it->second.get();
}

BinaryVariable* bvar_create(std::string_view name, std::size_t n, int scope)
{
    if (!bvar_name_valid(name))
        return nullptr;
    // operator[] inserts an empty slot for a new name, which is filled below. An existing variable
    // keeps its first spelling and its scope; only its bytes are emptied.
    auto& slot = vars()[name_key(name)];
    if (!slot) {
        slot = std::make_unique<BinaryVariable>();
        slot->name.assign(name);
        slot->scope = scope;
    }
    slot->bytes.clear();
    slot->bytes.reserve(n);
    return slot.get();
}

int bvar_free(std::string_view name)
{
    if (!bvar_name_valid(name))
        return 0;
    // Erasing by key returns how many entries went, which is 0 or 1 here.
    return vars().erase(name_key(name)) ? 1 : 0;
}

void bvar_scope_end(int scope)
{
    // erase returns the iterator after the removed entry, so the loop advances only past entries
    // it keeps.
    for (auto it = vars().begin(); it != vars().end();) {
        if (it->second->scope == scope)
            it = vars().erase(it);
        else
            ++it;
    }
}

void bvar_free_all() { vars().clear(); }

long long bvar_byte_value(std::string_view text)
{
    if (text.empty())
        return -1;
    // Digits are read as far as they go: "65" gives 65, "7x" gives 7 and "300" gives 300, which
    // callers mask or range-check. Any other text gives its first byte, so "A" gives 65 and "-1"
    // gives 45.
    if (text[0] >= '0' && text[0] <= '9')
        return std::strtoll(std::string(text).c_str(), nullptr, 10);
    return static_cast<unsigned char>(text[0]);
}

// /bread [-t] file S N &name
int cmd_bread(CommandCall& call)
{
    const std::string sw = switches_of(call);
    // i is the token where the file argument starts, after any switch word.
    std::size_t i = sw.empty() ? 1 : 2;
    const std::string& word = call.tokens[0];
    std::string path;
    std::size_t last = i;
    // Zero and negative results map to different error numbers. last is then used as the index of
    // the path's final token, so S, N and the name follow it.
    const int f = store_file_arg(call.tokens, i, path, &last);
    if (f == 0)
        return script_error(nullptr, word, "", 0);
    if (f < 0)
        return script_error(nullptr, word, "", 3);
    const std::string& s_text = call.arg(last + 1);
    const std::string& n_text = call.arg(last + 2);
    const std::string& name = call.arg(last + 3);
    if (s_text.empty() || n_text.empty() || name.empty())
        return script_error(nullptr, word, "", 0);
    long long start = 0, count = 0;
    // start keeps whatever strtoll read even when the text is not whole; its sign is checked
    // before the seek.
    whole_number(s_text, start);
    count = std::strtoll(n_text.c_str(), nullptr, 10);
    if (count < 1 || !bvar_name_valid(name))
        return script_error(nullptr, word, "", 3);
    if (file_is_device(path))
        return script_error(nullptr, word, path, 4);
    // Only a plain file is read: a folder cannot be opened as one, and a pipe
    // that took the name's place is not waited on.
    const int fd = file_open_plain(path, O_RDONLY);
    if (fd < 0)
        return script_error(nullptr, word, path, 4);
    struct stat st {};
    // A size that cannot be read counts as 0, so room becomes 0 and nothing is reserved ahead.
    if (::fstat(fd, &st) != 0)
        st.st_size = 0;
    if (start < 0 || ::lseek(fd, start, SEEK_SET) < 0) {
        ::close(fd);
        return script_error(nullptr, text_fill_id(4701, {store_shown_path(path)}), "", 6);
    }
    // Never reserve more than the file can give; a count past what a
    // variable holds is refused only when the file holds that much.
    const long long room = std::min<long long>(count, st.st_size > start ? st.st_size - start : 0);
    // Example: a 100-byte file read from 40 with N 1000 gives room 60, under the limit, and the
    // loop below stops at end of file after 60 bytes.
    if (room > kMaxBytes) {
        ::close(fd);
        return script_error(nullptr, word, "", 2);
    }
    // bvar_create empties an existing variable of that name, so it ends up holding only the bytes
    // read this time.
    BinaryVariable* v = bvar_create(name, static_cast<std::size_t>(room), call.scope);
    if (!v) {
        ::close(fd);
        return script_error(nullptr, word, "", 2);
    }
    bool failed = false;
    // Reading is bounded by the limit, not by the size fstat gave, so a file that grew since then
    // still yields at most kMaxBytes bytes.
    long long left = std::min(count, kMaxBytes);
    char buf[65536];
    while (left > 0) {
        const ssize_t got = ::read(fd, buf, static_cast<std::size_t>(std::min<long long>(left, sizeof buf)));
        if (got < 0) {
            // A read interrupted by a signal is retried. Any other error stops the loop but keeps
            // what was already appended.
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (got == 0)
            break;
        v->bytes.append(buf, static_cast<std::size_t>(got));
        left -= got;
    }
    ::close(fd);
    // -t keeps the text before the first LF, CR or zero byte, so "ab\r\ncd" becomes "ab". Each cut
    // can only shorten, so the order of the three does not change the result.
    if (has(sw, 't')) {
        std::size_t cut = v->bytes.find('\n');
        if (cut != std::string::npos)
            v->bytes.resize(cut);
        cut = v->bytes.find('\r');
        if (cut != std::string::npos)
            v->bytes.resize(cut);
        cut = v->bytes.find('\0');
        if (cut != std::string::npos)
            v->bytes.resize(cut);
    }
    // The error comes only after the variable holds the bytes read so far.
    if (failed)
        return script_error(nullptr, text_fill_id(4702, {store_shown_path(path)}), "", 6);
    return kScriptDone;
}

// /bwrite file S [N] data
int cmd_bwrite(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::string path;
    std::size_t last = 1;
    // No switch word is taken here, so the file argument always begins at token 1.
    const int f = store_file_arg(call.tokens, 1, path, &last);
    if (f == 0)
        return script_error(nullptr, word, "", 0);
    if (f < 0)
        return script_error(nullptr, word, "", 3);
    const std::string& s_text = call.arg(last + 1);
    const std::string& n_text = call.arg(last + 2);
    if (s_text.empty() || n_text.empty())
        return script_error(nullptr, word, "", 0);
    const long long start = std::strtoll(s_text.c_str(), nullptr, 10);
    long long count = -1;
    // When N is neither "-1" nor a number, no count was given and that token already starts the
    // data. For example, "/bwrite f 0 hello world" writes "hello world" at offset 0.
    std::size_t data_at = last + 2;
    if (n_text == "-1") {
        data_at = last + 3;
    } else if (n_text[0] >= '0' && n_text[0] <= '9') {
        count = std::strtoll(n_text.c_str(), nullptr, 10);
        // Text starting with a digit reads as 0 or more, so only a count of 0 lands here, and it
        // writes nothing and opens no file.
        if (count < 1)
            return kScriptDone;
        data_at = last + 3;
    }
    const std::string& first = call.arg(data_at);
    if (first.empty())
        return script_error(nullptr, word, "", 0);
    std::string data;
    // The data is a binary variable's bytes, or a "%" variable's value looked up with the caller's
    // locals when there are any, or else the joined text of the remaining tokens.
    if (first[0] == '&') {
        BinaryVariable* v = bvar_find(first);
        if (!v)
            return script_error(nullptr, word, "", 3);
        data = v->bytes;
    } else if (first[0] == '%') {
        if (!var_find(first, &data, call.locals ? *call.locals : nullptr))
            return script_error(nullptr, word, "", 3);
    } else {
        arg_join_from(data_at, data, call.tokens);
    }
    // A count only shortens the data; a count past its length writes all of it.
    if (count >= 0 && static_cast<std::size_t>(count) < data.size())
        data.resize(static_cast<std::size_t>(count));
    if (file_is_device(path))
        return script_error(nullptr, word, path, 4);
    // A missing file is created here even when there turns out to be nothing to write.
    const int fd = open_shared(path, O_RDWR | O_CREAT);
    if (fd < 0)
        return script_error(nullptr, word, path, 4);
    if (data.empty()) {
        ::close(fd);
        return kScriptDone;
    }
    // A negative S appends at the end of the file. An S past the end leaves a gap before the data,
    // which reads back as zero bytes.
    const off_t at = start < 0 ? ::lseek(fd, 0, SEEK_END) : ::lseek(fd, start, SEEK_SET);
    const bool ok = at >= 0 && file_write_all(fd, data.data(), data.size());
    ::close(fd);
    if (!ok)
        return script_error(nullptr, text_fill_id(4703, {store_shown_path(path)}), "", 6);
    return kScriptDone;
}

// /btrunc file N
int cmd_btrunc(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::string path;
    std::size_t last = 1;
    const int f = store_file_arg(call.tokens, 1, path, &last);
    if (f == 0)
        return script_error(nullptr, word, "", 0);
    if (f < 0)
        return script_error(nullptr, word, "", 3);
    const std::string& n_text = call.arg(last + 1);
    if (n_text.empty())
        return script_error(nullptr, word, "", 0);
    const long long n = std::strtoll(n_text.c_str(), nullptr, 10);
    if (n < 0)
        return script_error(nullptr, word, "", 3);
    // A size that would leave the disk all but full is refused.
    std::uint64_t current = 0;
    // current stays 0 when the size cannot be read.
    file_size64(path, current);
    const std::size_t slash = path.rfind('/');
    // The folder keeps its trailing slash: "/data/x.bin" gives "/data/", and a bare name gives
    // "/".
    const std::string folder = slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
    const std::uint64_t total = file_disk_space(folder, 1);
    if (total > 0) {
        // limit is file_disk_space(folder, 0) plus the file's present size, less 10,240,000 bytes,
        // and any N at or above it is refused. When those two add up to less than 10,240,000, the
        // limit is negative and every N, 0 included, is refused. The check is skipped when
        // file_disk_space(folder, 1) gives 0.
        const long long limit = static_cast<long long>(file_disk_space(folder, 0) + current) - 10240000LL;
        if (n >= limit)
            return script_error(nullptr, text_fill_id(4704, {store_shown_path(path)}), "", 6);
    }
    if (file_is_device(path))
        return script_error(nullptr, word, path, 4);
    // O_CREAT makes a missing file before ftruncate. ftruncate both shortens and lengthens, adding
    // zero bytes when it lengthens, so N 0 empties the file.
    const int fd = open_shared(path, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0)
        return script_error(nullptr, word, path, 4);
    const int r = ::ftruncate(fd, n);
    ::close(fd);
    if (r != 0)
        return script_error(nullptr, text_fill_id(4704, {store_shown_path(path)}), "", 6);
    return kScriptDone;
}

// /bset [-tc] &name N value [value ...]   /bcopy [-zc] &dst N &src S M
int cmd_bset(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    const std::string sw = switches_of(call);
    const std::size_t i = sw.empty() ? 1 : 2;
    const bool cut = has(sw, 'c');
    // The command word tells /bcopy from /bset; both take the same switch word before their
    // arguments.
    if (word == "bcopy") {
        const std::string& dst = call.arg(i);
        const std::string& n_text = call.arg(i + 1);
        const std::string& src = call.arg(i + 2);
        if (dst.empty() || n_text.empty() || src.empty())
            return script_error(nullptr, word, "", 0);
        const std::string& s_text = call.arg(i + 3);
        const std::string& m_text = call.arg(i + 4);
        // A missing S or M gets error 3, not the missing-argument error 0 that the first three
        // arguments get.
        if (s_text.empty() || m_text.empty())
            return script_error(nullptr, word, "", 3);
        const long long n = std::strtoll(n_text.c_str(), nullptr, 10);
        const long long s = std::strtoll(s_text.c_str(), nullptr, 10);
        long long m = std::strtoll(m_text.c_str(), nullptr, 10);
        BinaryVariable* from = bvar_find(src);
        if (!bvar_name_valid(dst) || !from || s < 1 || n < 1)
            return script_error(nullptr, word, "", 3);
        BinaryVariable* to = bvar_find(dst);
        const long long len = static_cast<long long>(from->bytes.size());
        // A start past the source's end is an error only when the destination already exists;
        // otherwise the command does nothing.
        if (s > len) {
            if (to)
                return script_error(nullptr, word, "", 3);
            return kScriptDone;
        }
        // M of -1, or any M past the end, takes the rest: a 10-byte source from S 4 gives M 7,
        // covering positions 4 to 10. Any other M below 1 copies nothing.
        if (m == -1 || m > len - s + 1)
            m = len - s + 1;
        if (m < 1)
            return kScriptDone;
        // Keeps the last position written, N + M - 1, within kMaxBytes. It is written as a
        // subtraction so the sum cannot overflow.
        if (n > kMaxBytes - m)
            return script_error(nullptr, word, "", 2);
        // The bytes are copied before -z zeroes them, so the destination gets the old bytes even
        // when it is the source variable itself.
        const std::string copy = from->bytes.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(m));
        if (has(sw, 'z'))
            from->bytes.replace(static_cast<std::size_t>(s - 1), copy.size(), copy.size(), '\0');
        // An existing destination is written over in place. Only a missing one is created, with
        // room for N + M bytes.
        if (!to) {
            to = bvar_create(dst, static_cast<std::size_t>(n + m), call.scope);
            if (!to)
                return script_error(nullptr, word, "", 2);
        }
        write_at(*to, static_cast<std::size_t>(n), copy, cut);
        return kScriptDone;
    }
    const std::string& name = call.arg(i);
    const std::string& n_text = call.arg(i + 1);
    if (name.empty() || n_text.empty() || call.arg(i + 2).empty())
        return script_error(nullptr, word, "", 0);
    const long long n = std::strtoll(n_text.c_str(), nullptr, 10);
    if (!bvar_name_valid(name) || n < 1)
        return script_error(nullptr, word, "", 3);
    std::string data;
    // -t stores the joined text as it stands. Otherwise each non-empty token becomes one byte:
    // "/bset &v 1 72 105" stores "Hi", and 321 wraps to 65 through the mask.
    if (has(sw, 't')) {
        arg_join_from(i + 2, data, call.tokens);
        if (data.empty())
            return script_error(nullptr, word, "", 0);
    } else {
        for (std::size_t k = i + 2; k < call.tokens.size(); ++k) {
            if (call.tokens[k].empty())
                continue;
            data.push_back(static_cast<char>(bvar_byte_value(call.tokens[k]) & 0xff));
        }
    }
    // This is the same overflow-proof limit check as /bcopy uses.
    if (n > kMaxBytes - static_cast<long long>(data.size()))
        return script_error(nullptr, word, "", 2);
    // An existing variable is looked up first because bvar_create would empty it; /bset changes
    // only the bytes it writes.
    BinaryVariable* v = bvar_find(name);
    if (!v && !(v = bvar_create(name, static_cast<std::size_t>(n) + data.size(), call.scope)))
        return script_error(nullptr, word, "", 2);
    write_at(*v, static_cast<std::size_t>(n), data, cut);
    return kScriptDone;
}

// /breplace &name old new [old new ...]
int cmd_breplace(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    const std::string& name = call.arg(1);
    if (name.empty() || call.arg(2).empty() || call.arg(3).empty())
        return script_error(nullptr, word, "", 0);
    BinaryVariable* v = bvar_find(name);
    if (!v)
        return script_error(nullptr, word, "", 3);
    // Each byte changes at most once: the old contents decide, the copy changes.
    unsigned char map[256];
    // Both tables are indexed by the old byte value. map is read only where set marks an entry.
    bool set[256] = {};
    // Arguments come in pairs from token 2. A trailing unpaired value is ignored, and a later pair
    // for the same old byte overrides an earlier one.
    for (std::size_t k = 2; k + 1 < call.tokens.size(); k += 2) {
        const long long from = bvar_byte_value(call.tokens[k]);
        const long long to = bvar_byte_value(call.tokens[k + 1]);
        // A pair is dropped when its old value is outside 0..255 or its new value is negative. A
        // new value above 255 is masked to its low byte.
        if (from < 0 || from > 255 || to < 0)
            continue;
        set[from] = true;
        map[from] = static_cast<unsigned char>(to & 0xff);
    }
    // A single pass through the table makes swaps work: pairs 65 66 66 65 turn "AB" into "BA", not
    // "AA".
    for (char& c : v->bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (set[b])
            c = static_cast<char>(map[b]);
    }
    return kScriptDone;
}

// /bunset &name [&name ...]
int cmd_bunset(CommandCall& call)
{
    // Invalid or unknown names are skipped without an error.
    for (std::size_t k = 1; k < call.tokens.size(); ++k)
        bvar_free(call.tokens[k]);
    return kScriptDone;
}

void binary_vars_register()
{
    script_register_command_family("cmd_bread", cmd_bread);
    script_register_command_family("cmd_bwrite", cmd_bwrite);
    script_register_command_family("cmd_btrunc", cmd_btrunc);
    script_register_command_family("cmd_bset", cmd_bset);
    script_register_command_family("cmd_breplace", cmd_breplace);
    script_register_command_family("cmd_bunset", cmd_bunset);
}
