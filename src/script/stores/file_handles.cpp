/*
 * Keeps the script's open file handles in opening order and runs /fopen, /fclose, /flist, /fseek
 * and /fwrite on them. A handle is found by name, in any case of its letters, or by 1-based
 * position through fhandle_at. The handle last opened or named by a command becomes the current
 * one that fhandle_current reports. file_seek_line scans a file block by block from its offset to
 * the start of a numbered line, or of the first line matching a wildcard or regular expression,
 * and leaves the offset there; /fseek -l also remembers the last line found so a later count can
 * go on from it. Each handle owns its descriptor, which close_handle or fhandle_close_all closes
 * before the handle goes.
 */
#include "script/stores/file_handles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/files.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/binary_vars.h"
#include "script/stores/regex.h"
#include "script/stores/store_files.h"

namespace {

// Owns every handle; an entry's index plus one is the number fhandle_at takes.
std::vector<std::unique_ptr<ScriptFileHandle>> handles;
// Points into handles and is cleared whenever its handle is closed, so it never outlives that
// handle.
ScriptFileHandle* current = nullptr;

constexpr std::size_t kBlock = 8192;

bool has_wild(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Whether a handle's name matches the wildcard, the case of every letter
// ignored as when a handle is named.
bool name_matches(const std::string& folded_mask, const std::string& name)
{
    // The caller folds the mask once; only the name is folded here.
    return wild_match(folded_mask, text_letters_case(name, false), 0, 1) != 0;
}

void close_handle(ScriptFileHandle* h)
{
    // The descriptor is closed first because erasing the entry destroys the handle, and h with it.
    if (h->fd >= 0)
        ::close(h->fd);
    if (current == h)
        current = nullptr;
    for (auto it = handles.begin(); it != handles.end(); ++it)
        if (it->get() == h) {
            handles.erase(it);
            break;
        }
}

// A wildcard ignores the case of every letter, Turkish ones included, as
// $read's line search does; the line found keeps its own letters.
bool test_line(const std::string& line, const std::string& text, int kind)
{
    // Kind 2 is a wildcard. The only other kind that reaches here is 3, a regular expression
    // matched by regex_match_text.
    if (kind == 2)
        return wild_match(text_letters_case(text, false), text_letters_case(line, false), 0, 1) != 0;
    return regex_match_text(line, text) > 0;
}

}  // namespace

ScriptFileHandle* fhandle_find(std::string_view name)
{
    // A name is found in any case of its letters, Turkish ones too.
    for (auto& h : handles)
        if (text_equal_folded(h->name, name))
            return h.get();
    return nullptr;
}

ScriptFileHandle* fhandle_at(long long n)
{
    // Positions count from 1; 0, negatives and anything past the count give null.
    if (n < 1 || static_cast<std::size_t>(n) > handles.size())
        return nullptr;
    return handles[static_cast<std::size_t>(n - 1)].get();
}

std::size_t fhandle_count() { return handles.size(); }

// The time passed to file_stamp_settled before /fseek -l keeps a found line for later counts.
long long fhandle_line_settle_ms = 2000;

ScriptFileHandle* fhandle_current() { return current; }

void fhandle_set_current(ScriptFileHandle* h) { current = h; }

// Descriptors are closed before the vector is cleared, and current is reset because nothing
// remains for it to point at.
void fhandle_close_all()
{
    for (auto& h : handles)
        if (h->fd >= 0)
            ::close(h->fd);
    handles.clear();
    current = nullptr;
}

long long file_seek64(int fd, long long offset, int whence)
{
    const off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    // Every failure becomes -1, so callers test one sign.
    return r < 0 ? -1 : static_cast<long long>(r);
}

int file_seek_line(ScriptFileHandle& h, long long k, const std::string& text, int kind, bool rewind)
{
    // Both flags describe this call alone, so they start cleared.
    h.eof = 0;
    h.err = 0;
    if (h.fd < 0) {
        h.err = 1;
        return 0;
    }
    // rewind starts the scan from the top; otherwise it starts at the handle's present offset.
    if (rewind && file_seek64(h.fd, 0, SEEK_SET) < 0) {
        h.err = 1;
        return 0;
    }
    // Kinds 0 and 1 count k lines: k 1 is the line at the present offset and k 2 the one after it.
    // Kinds 2 and 3 test each line against text. When counting with k below 1, nothing matches and
    // the scan ends at end of file.
    const bool counting = kind == 0 || kind == 1;
    char buf[kBlock];
    std::string line;
    for (;;) {
        // p is the file offset of buf[0], so p + start is a line's offset in the file.
        const long long p = file_seek64(h.fd, 0, SEEK_CUR);
        if (p < 0) {
            h.err = 1;
            return 0;
        }
        ssize_t got;
        do {
            got = ::read(h.fd, buf, kBlock);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            h.err = 1;
            return 0;
        }
        if (got == 0) {
            h.eof = 1;
            return 0;
        }
        const std::size_t n = static_cast<std::size_t>(got);
        std::size_t off = 0;
        bool reread = false;
        while (off < n) {
            const std::size_t start = off;
            std::size_t e = start;
            while (e < n && buf[e] != '\n' && buf[e] != '\r')
                ++e;
            // The count is checked when a line starts, before its end is known, since only its
            // start offset is needed. Example: on "ab\ncd\n" with k 2, line "ab" leaves k at 1,
            // and line "cd" at 3 brings it to 0, so the offset becomes p + 3.
            if (counting && k > 0 && --k == 0) {
                if (file_seek64(h.fd, p + static_cast<long long>(start), SEEK_SET) < 0) {
                    h.err = 1;
                    return 0;
                }
                return 1;
            }
            std::size_t next = e + 1;
            // No line end appears in the rest of the block.
            if (e == n) {
                // The line runs to the end of the block.
                if (start != 0 && n == kBlock) {
                    // Unfinished: read again from its start.
                    if (counting)
                        ++k;
                    // The block held earlier lines and was full, so this line goes on past it. The
                    // offset moves back to the line's start and the next read begins there, with k
                    // restored because the line was counted before it was complete.
                    if (file_seek64(h.fd, p + static_cast<long long>(start), SEEK_SET) < 0) {
                        h.err = 1;
                        return 0;
                    }
                    reread = true;
                    break;
                }
                // A line that starts the block, or that lies in a short block, runs to the block's
                // end. A line longer than 8,192 bytes is therefore taken a block at a time, each
                // piece as its own line.
                next = n;
            } else if (buf[e] == '\r') {
                // A CR followed by LF ends the line at both bytes; a CR followed by anything else
                // ends it alone, as a LF does.
                if (e + 1 < n) {
                    if (buf[e + 1] == '\n')
                        next = e + 2;
                } else {
                    // A CR ends the block: a LF right after it belongs to
                    // this line; any other byte starts the next one.
                    char c = 0;
                    const ssize_t r = ::read(h.fd, &c, 1);
                    if (r < 0) {
                        h.err = 1;
                        return 0;
                    }
                    // End of file came right after the CR. When searching, that last line is still
                    // tested; then the scan ends with eof set.
                    if (r == 0) {
                        if (!counting) {
                            line.assign(buf + start, e - start);
                            if (test_line(line, text, kind)) {
                                file_seek64(h.fd, p + static_cast<long long>(start), SEEK_SET);
                                return 1;
                            }
                        }
                        h.eof = 1;
                        return 0;
                    }
                    // The extra byte starts the next line, so the offset steps back to it. A LF
                    // stays consumed, and the next block begins after it.
                    if (c != '\n')
                        file_seek64(h.fd, -1, SEEK_CUR);
                }
            }
            if (!counting) {
                line.assign(buf + start, e - start);
                if (test_line(line, text, kind)) {
                    if (file_seek64(h.fd, p + static_cast<long long>(start), SEEK_SET) < 0) {
                        h.err = 1;
                        return 0;
                    }
                    return 1;
                }
            }
            // When the inner loop ends, the outer loop reads the next block from the file's
            // present offset, which the reread branch has moved back.
            off = next;
        }
        (void)reread;
    }
}

// /fopen [-no] name file
int cmd_fopen(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::string sw;
    std::size_t i = 1;
    if (!call.arg(1).empty() && call.arg(1)[0] == '-') {
        sw = call.arg(1);
        i = 2;
    }
    const std::string& name = call.arg(i);
    if (name.empty() || call.arg(i + 1).empty())
        return script_error(nullptr, word, "", 0);
    // A name must be shorter than kShortText, hold no "*" or "?", which /fclose and /flist read as
    // a wildcard, and not start with "-", which would be taken as a switch word.
    if (name.size() >= kShortText || has_wild(name) || name[0] == '-')
        return script_error(nullptr, word, "", 3);
    // Names are unique in any case of their letters.
    if (fhandle_find(name))
        return script_error(nullptr, text_fill_id(2351, {name}), "", 6);
    std::string path;
    if (store_file_arg(call.tokens, i + 1, path, nullptr) <= 0)
        return script_error(nullptr, word, "", 3);
    // -o wins over -n, so "-no" truncates. With neither switch no O_CREAT is given, so only an
    // existing file opens.
    const bool truncate = sw.find('o') != std::string::npos;
    const bool create_new = !truncate && sw.find('n') != std::string::npos;
    int flags = O_CLOEXEC;
    if (truncate)
        flags |= O_CREAT | O_TRUNC;
    else if (create_new)
        flags |= O_CREAT | O_EXCL;
    auto h = std::make_unique<ScriptFileHandle>();
    h->name = name;
    h->path = path;
    if (!file_is_device(path)) {
        // Only a plain file: a folder, a pipe or a device gives no handle.
        h->fd = file_open_plain(path, flags | O_RDWR);
        // A file that cannot be opened for writing is opened read-only, but only when no file was
        // to be made or emptied.
        if (h->fd < 0 && !create_new && !truncate)
            h->fd = file_open_plain(path, flags | O_RDONLY);
    }
    ScriptFileHandle* raw = h.get();
    // The handle is kept and made current even when the open failed, so its name is taken and err,
    // set below, tells later commands of the failure.
    handles.push_back(std::move(h));
    current = raw;
    const bool made = truncate || create_new;
    if (raw->fd < 0) {
        raw->err = 1;
        // The message number tells whether the file was to be made or emptied.
        if (call.show)
            store_echo(call.window, text_fill_id(made ? 2353 : 2352, {name, path}));
        return kScriptDone;
    }
    if (call.show)
        store_echo(call.window, text_fill_id(made ? 2355 : 2354, {name, path}));
    return kScriptDone;
}

// /fclose name|wildcard
int cmd_fclose(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    const std::string& name = call.arg(1);
    if (name.empty())
        return script_error(nullptr, word, "", 0);
    if (name.size() >= kShortText)
        return script_error(nullptr, word, "", 3);
    // Handles to close are gathered first because close_handle erases from the vector being
    // walked.
    std::vector<ScriptFileHandle*> doomed;
    // A wildcard that matches no handle is not an error; an exact name must exist.
    if (has_wild(name)) {
        const std::string mask = text_letters_case(name, false);
        for (auto& h : handles)
            if (name_matches(mask, h->name))
                doomed.push_back(h.get());
    } else {
        ScriptFileHandle* h = fhandle_find(name);
        if (!h)
            return script_error(nullptr, word, "", 3);
        doomed.push_back(h);
    }
    for (ScriptFileHandle* h : doomed) {
        if (call.show)
            store_echo(call.window, text_fill_id(2356, {h->name, h->path}));
        close_handle(h);
    }
    return kScriptDone;
}

// /flist [wildcard]
int cmd_flist(CommandCall& call)
{
    // Nothing happens when output is not shown.
    if (!call.show)
        return kScriptDone;
    const std::string mask = text_letters_case(call.arg(1), false);
    std::vector<ScriptFileHandle*> shown;
    // An empty mask lists every handle.
    for (auto& h : handles)
        if (mask.empty() || name_matches(mask, h->name))
            shown.push_back(h.get());
    if (shown.empty()) {
        store_echo(call.window, text_load_string(2358));
        return kScriptDone;
    }
    // The header is framed like any confirmation; the entries follow one
    // under the other, and one separator line ends the list.
    store_echo(call.window, text_load_string(2357));
    for (ScriptFileHandle* h : shown)
        print_line(call.window, h->name + " " + h->path, kColorInfo2Text);
    print_separator(call.window, kColorInfoText);
    return kScriptDone;
}

// The switches and the handle named after them, made the current handle
// with its end and error flags cleared; null with the error reported.
static ScriptFileHandle* take_handle(CommandCall& call, std::string& sw, std::size_t& i)
{
    const std::string& word = call.tokens[0];
    i = 1;
    if (!call.arg(1).empty() && call.arg(1)[0] == '-') {
        sw = call.arg(1);
        i = 2;
    }
    const std::string& name = call.arg(i);
    if (name.empty()) {
        script_error(nullptr, word, "", 0);
        return nullptr;
    }
    // A name too long for any handle counts as unknown without a search.
    ScriptFileHandle* h = name.size() < kShortText ? fhandle_find(name) : nullptr;
    if (!h) {
        script_error(nullptr, word, "", 3);
        return nullptr;
    }
    // The handle becomes current, and its flags are cleared before the command acts, so they
    // report only this command's outcome.
    current = h;
    h->eof = 0;
    h->err = 0;
    return h;
}

// /fseek [-lnwr] name position|N|text
int cmd_fseek(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::string sw;
    std::size_t i = 1;
    ScriptFileHandle* h = take_handle(call, sw, i);
    // take_handle has already reported the error.
    if (!h)
        return 0;
    auto has = [&](char c) { return sw.find(c) != std::string::npos; };
    int kind = -1;
    // With several switches, the first of r, w, n and l in that order wins.
    if (has('r')) kind = 3;
    else if (has('w')) kind = 2;
    else if (has('n')) kind = 1;
    else if (has('l')) kind = 0;
    std::string text;
    arg_join_from(i + 1, text, call.tokens);
    if (kind == 1) {
        // -n moves to the start of the line after the present offset (k 2) and needs no text.
        const int ok = file_seek_line(*h, 2, "", 1, false);
        if (call.show)
            store_echo(call.window, ok ? text_fill_id(2362, {h->name}) : text_fill_id(2360, {h->name}));
        return kScriptDone;
    }
    if (text.empty())
        return script_error(nullptr, word, "", 0);
    if (kind == 0) {
        long long n = std::strtoll(text.c_str(), nullptr, 10);
        if (n < 1)
            n = 1;
        // A line at or after the one found last, in the unchanged file, is
        // counted on from there: a script stepping through a large file with
        // /fseek -l reads it once instead of from the top at every step.
        FileStamp stamp;
        const bool stamped = h->fd >= 0 && file_stamp_of(h->fd, stamp);
        int ok;
        if (stamped && h->line_found >= 1 && h->line_found <= n && h->line_stamp == stamp &&
            file_seek64(h->fd, h->line_offset, SEEK_SET) >= 0)
            ok = file_seek_line(*h, n - h->line_found + 1, "", 0, false);
        else
            ok = file_seek_line(*h, n, "", 0, true);
        // The offset reached is what a later request can count on from.
        const long long at = ok ? file_seek64(h->fd, 0, SEEK_CUR) : -1;
        // The line is remembered only when file_stamp_settled accepts the stamp taken before the
        // scan, given fhandle_line_settle_ms. Otherwise line_found is set to 0, which the check
        // above treats as nothing remembered.
        if (stamped && at >= 0 && file_stamp_settled(stamp, fhandle_line_settle_ms)) {
            h->line_found = n;
            h->line_offset = at;
            h->line_stamp = stamp;
        } else {
            h->line_found = 0;
        }
        if (call.show)
            store_echo(call.window, ok ? text_fill_id(2361, {h->name, std::to_string(n)}) : text_fill_id(2360, {h->name}));
        return kScriptDone;
    }
    if (kind >= 2) {
        // The search starts at the present offset without rewinding, and a match leaves the offset
        // at that line's start.
        const int ok = file_seek_line(*h, 0, text, kind, false);
        if (call.show)
            store_echo(call.window, ok ? text_fill_id(kind == 2 ? 2363 : 2364, {h->name, text})
                                       : text_fill_id(2360, {h->name}));
        return kScriptDone;
    }
    // With no switch, the text is a byte offset from the start of the file. A negative offset, or
    // a handle with no descriptor, sets err.
    const long long pos = std::strtoll(text.c_str(), nullptr, 10);
    const long long got = h->fd >= 0 && pos >= 0 ? file_seek64(h->fd, pos, SEEK_SET) : -1;
    if (got < 0) {
        h->err = 1;
        return kScriptDone;
    }
    if (call.show)
        store_echo(call.window, text_fill_id(2359, {h->name, std::to_string(got)}));
    return kScriptDone;
}

// /fwrite [-bn] name text|&name
int cmd_fwrite(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::string sw;
    std::size_t i = 1;
    ScriptFileHandle* h = take_handle(call, sw, i);
    if (!h)
        return 0;
    if (call.arg(i + 1).empty())
        return script_error(nullptr, word, "", 0);
    std::string data;
    // -b writes a binary variable's bytes, zero bytes included; otherwise the joined text is
    // written.
    if (sw.find('b') != std::string::npos) {
        BinaryVariable* v = bvar_find(call.arg(i + 1));
        if (!v)
            return script_error(nullptr, word, "", 3);
        data = v->bytes;
    } else {
        arg_join_from(i + 1, data, call.tokens);
    }
    const bool crlf = sw.find('n') != std::string::npos;
    bool ok = h->fd >= 0 && file_write_all(h->fd, data.data(), data.size());
    if (ok) {
        if (call.show)
            store_echo(call.window, text_fill_id(2366, {std::to_string(data.size() + (crlf ? 2 : 0)), h->name}));
        if (crlf)
            ok = file_write_all(h->fd, "\r\n", 2);
    }
    // A failure of either write sets err.
    if (!ok) {
        h->err = 1;
        if (call.show)
            store_echo(call.window, text_fill_id(2365, {h->name}));
    }
    return kScriptDone;
}

void file_handles_register()
{
    script_register_command_family("cmd_fopen", cmd_fopen);
    script_register_command_family("cmd_fclose", cmd_fclose);
    script_register_command_family("cmd_flist", cmd_flist);
    script_register_command_family("cmd_fseek", cmd_fseek);
    script_register_command_family("cmd_fwrite", cmd_fwrite);
}
