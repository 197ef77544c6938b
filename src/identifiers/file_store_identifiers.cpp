// $fopen, $fread, $fgetc, $feof and $ferr; $read, $readn and $readini;
// $compress and $decompress.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/encodings.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "identifiers/store_identifiers.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_text.h"
#include "script/stores/binary_vars.h"
#include "script/stores/file_handles.h"
#include "script/stores/store_files.h"
#include "script/stores/text_files.h"

namespace {

// Error codes handed to ident_error: kInvalid for bad arguments, kMemory when a binary variable
// can't be made or would hold too much, and kFileRead when $compress is given a device path.
constexpr int kInvalid = 6;
constexpr int kMemory = 8;
constexpr int kFileRead = 12;

// Resolves the first argument to an open handle: a number is taken as a position through
// fhandle_at, any other text as a name through fhandle_find, and null comes back when neither
// matches.
ScriptFileHandle* handle_of(const std::string& arg)
{
    // Text at or past kShortText characters can't name a handle, so no lookup is done and the
    // caller sees null.
    if (arg.size() >= kShortText)
        return nullptr;
    if (arg_is_number(arg))
        return fhandle_at(std::strtoll(arg.c_str(), nullptr, 10));
    return fhandle_find(arg);
}

// Strips one pair of enclosing double quotes, so "\"a b\"" becomes "a b"; a lone "\"" is kept,
// since both ends must be separate characters.
std::string unquote(const std::string& s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

// $fopen(name|N) with .fname .pos .eof .err; $feof and $ferr
int id_fopen(IdentCall& call)
{
    std::string& out = *call.value;
    // $feof and $ferr take no arguments; they report the flags of the handle made current by the
    // last $fread or $fgetc, or "0" when there is none, and they return without ident_finish.
    if (call.name == "feof" || call.name == "ferr") {
        ScriptFileHandle* h = fhandle_current();
        out = h ? std::to_string(call.name == "feof" ? h->eof : h->err) : "0";
        return 2;
    }
    // A non-negative step result is passed back as is; the code below runs only once
    // ident_args_step returns a negative value.
    int r = ident_args_step(call, 1);
    if (r >= 0)
        return r;
    out.clear();
    const std::string& arg = ident_arg(call, 0);
    // An argument of 0 asks for the number of open handles rather than a handle.
    if (arg_is_number(arg) && std::strtoll(arg.c_str(), nullptr, 10) == 0) {
        out = std::to_string(fhandle_count());
        return ident_finish(call);
    }
    ScriptFileHandle* h = handle_of(arg);
    if (!h)
        return ident_finish(call);
    // The property is compared in lower case, so .POS and .pos are the same; an unknown property
    // leaves the result empty.
    const std::string prop = text_lower_copy(ident_property(call));
    if (prop.empty()) {
        out = h->name;
    } else if (prop == "fname") {
        out = h->path;
    } else if (prop == "pos") {
        // Seeking 0 from SEEK_CUR reads the position without moving it; a closed descriptor or a
        // failed seek gives -1 and sets the error flag.
        const long long p = h->fd >= 0 ? file_seek64(h->fd, 0, SEEK_CUR) : -1;
        if (p < 0)
            h->err = 1;
        out = std::to_string(p);
    } else if (prop == "eof") {
        out = std::to_string(h->eof);
    } else if (prop == "err") {
        out = std::to_string(h->err);
    }
    return ident_finish(call);
}

// $fread(name|N [, M [, &name]]) and $fgetc(name|N)
int id_fread(IdentCall& call)
{
    int r = ident_args_step(call, kIdentAnyArgs);
    if (r >= 0)
        return r;
    std::string& out = *call.value;
    out.clear();
    const int argc = ident_arg_count(call);
    // The starts-with test tells $fgetc from $fread: $fgetc takes exactly one argument, $fread one
    // to three.
    const bool getc = call.name.rfind("fgetc", 0) == 0;
    if (argc < 1 || argc > (getc ? 1 : 3))
        return ident_error(call.token, call.work, kInvalid);
    const std::string& arg = ident_arg(call, 0);
    // Only $fread treats 0 as the count request; for $fgetc a 0 goes on to handle_of as a
    // position.
    if (!getc && arg_is_number(arg) && std::strtoll(arg.c_str(), nullptr, 10) == 0) {
        out = std::to_string(fhandle_count());
        return ident_finish(call);
    }
    ScriptFileHandle* h = handle_of(arg);
    if (!h)
        return ident_error(call.token, call.work, kInvalid);
    // The handle becomes current and both flags are cleared, so $feof and $ferr afterwards
    // describe this call alone.
    fhandle_set_current(h);
    h->eof = 0;
    h->err = 0;
    if (h->fd < 0) {
        h->err = 1;
        return ident_finish(call);
    }
    // One byte is read and given as its decimal value, so a byte 'A' gives "65"; at end of file
    // the result stays empty and eof is set.
    if (getc) {
        unsigned char c = 0;
        const ssize_t got = ::read(h->fd, &c, 1);
        if (got < 0)
            h->err = 1;
        else if (got == 0)
            h->eof = 1;
        else
            out = std::to_string(c);
        return ident_finish(call);
    }
    // M defaults to kLongText; 0 is an invalid argument, a negative M becomes kLongText, and
    // without &name any M above kLongText is cut to it. With &name a large M is kept and limited
    // further down.
    long long m = static_cast<long long>(kLongText);
    if (argc >= 2) {
        m = std::strtoll(ident_arg(call, 1).c_str(), nullptr, 10);
        if (m == 0)
            return ident_error(call.token, call.work, kInvalid);
        if (m < 0 || (argc == 2 && m > static_cast<long long>(kLongText)))
            m = static_cast<long long>(kLongText);
    }
    if (argc == 3) {
        const std::string& name = ident_arg(call, 2);
        if (!bvar_name_valid(name))
            return ident_error(call.token, call.work, kInvalid);
        // The M bytes asked for are read whole, as far as the file goes; more
        // than a variable holds is the memory error, before anything is read.
        // Room is made for what the file still holds, not for M.
        long long left = m;
        // Only a regular file has a size to go by: with M = 1000, a 300-byte file at position 100
        // reserves 200 bytes. A pipe or device leaves the estimate at M.
        struct stat st {};
        const long long at = file_seek64(h->fd, 0, SEEK_CUR);
        if (::fstat(h->fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0)
            left = std::min<long long>(m, std::max<long long>(st.st_size - at, 0));
        // The check comes before the variable is created, so a request that is too large creates
        // nothing and reads nothing.
        if (left > kBvarMaxBytes)
            return ident_error(call.token, call.work, kMemory);
        BinaryVariable* v = bvar_create(name, static_cast<std::size_t>(left), call.args ? call.args->scope : 0);
        if (!v)
            return ident_error(call.token, call.work, kMemory);
        // The loop runs to M capped at kBvarMaxBytes, not to the fstat estimate, so input that is
        // not a regular file is still read up to M.
        left = std::min<long long>(m, kBvarMaxBytes);
        char block[65536];
        while (left > 0) {
            const ssize_t got = ::read(h->fd, block, static_cast<std::size_t>(std::min<long long>(left, sizeof block)));
            // A read cut short by a signal is retried; any other failure ends the loop with the
            // error flag set, keeping the bytes already appended.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                h->err = 1;
                break;
            }
            if (got == 0)
                break;
            v->bytes.append(block, static_cast<std::size_t>(got));
            left -= got;
        }
        // The result is the byte count; an empty variable means end of file unless a read error
        // was flagged.
        if (v->bytes.empty()) {
            if (!h->err)
                h->eof = 1;
        } else {
            out = std::to_string(v->bytes.size());
        }
        return ident_finish(call);
    }
    // The start position is kept so that, once a block has been read and cut to one line, the
    // descriptor can be put back and moved past that line alone.
    const long long start = file_seek64(h->fd, 0, SEEK_CUR);
    if (start < 0) {
        h->err = 1;
        return ident_finish(call);
    }
    // A single read fills at most M bytes; a line longer than the block comes back cut at M.
    std::string buf(static_cast<std::size_t>(m), '\0');
    ssize_t got;
    do {
        got = ::read(h->fd, buf.data(), buf.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        h->err = 1;
        return ident_finish(call);
    }
    if (got == 0) {
        h->eof = 1;
        return ident_finish(call);
    }
    buf.resize(static_cast<std::size_t>(got));
    // The string_view is given length 3 so that the NUL is one of the stop characters; "ab\r\ncd"
    // gives "ab".
    std::size_t cut = buf.find_first_of(std::string_view("\r\n\0", 3));
    if (cut != std::string::npos)
        buf.resize(cut);
    else if (got == m)
        // The count stopped inside the line: its last letter, when cut, is
        // left out whole with the rest of the line.
        buf.resize(utf8_whole_length(buf));
    out = buf;
    // The position goes back to where the read began, and file_seek_line then moves it on from
    // there, so the next read starts after this line instead of after the whole block.
    if (file_seek64(h->fd, start, SEEK_SET) < 0) {
        h->err = 1;
        return ident_finish(call);
    }
    file_seek_line(*h, 2, "", 1, false);
    return ident_finish(call);
}

namespace {

// -p: the line is cut into its commands at " | "; the first is the result,
// the others run after the current command, in their order.
void split_commands(IdentCall& call, std::string& out)
{
    // The line is left as it is unless script_split_commands sets ok to 1 and finds at least two
    // pieces.
    int ok = 0;
    std::vector<ScriptPiece> pieces = script_split_commands(out, 0, 0, &ok);
    if (ok != 1 || pieces.size() < 2)
        return;
    out = pieces[0].text;
    // Without a queue the first piece still replaces the result, and the other pieces are dropped.
    std::vector<std::string>* queued = call.args ? call.args->queued : nullptr;
    if (!queued)
        return;
    // Pieces are pushed from the last down to the second, skipping empty ones: "a | b | c" leaves
    // "a" as the result and pushes "c", then "b".
    for (std::size_t k = pieces.size(); k-- > 1;)
        if (!pieces[k].text.empty())
            queued->push_back(pieces[k].text);
}

// The result of $read and $readini: split with -p, evaluated further
// unless -n.
int read_result(IdentCall& call, bool no_eval, bool split)
{
    if (split && !call.value->empty())
        split_commands(call, *call.value);
    // Returns 3 only when -n is absent and the value is non-empty; otherwise 2.
    return !no_eval && !call.value->empty() ? 3 : 2;
}

}  // namespace

// $read(file [, switches|N] [, text] [, N])
int id_read(IdentCall& call)
{
    int r = ident_args_step(call, kIdentAnyArgs);
    if (r >= 0)
        return r;
    std::string& out = *call.value;
    out.clear();
    const int argc = ident_arg_count(call);
    if (argc < 1 || argc > 4)
        return ident_error(call.token, call.work, kInvalid);
    ReadRequest req;
    // The file argument may be quoted; a path that doesn't resolve is an invalid argument.
    if (!file_resolve_path(unquote(ident_arg(call, 0)), req.path))
        return ident_error(call.token, call.work, kInvalid);
    bool no_eval = false, split = false;
    // Exactly two arguments with a numeric second one is the $read(file, N) form; N is kept as
    // given, so 0 reaches text_read_line.
    if (argc == 2 && arg_is_number(ident_arg(call, 1))) {
        req.has_line = true;
        req.line = std::strtoll(ident_arg(call, 1).c_str(), nullptr, 10);
    } else if (argc >= 2) {
        const std::string& sw = ident_arg(call, 1);
        // Switch letters count wherever they stand in the argument, so "np" and "pn" mean the
        // same.
        no_eval = sw.find('n') != std::string::npos;
        split = sw.find('p') != std::string::npos;
        req.plain_first = sw.find('t') != std::string::npos;
        // The first of s, w or r in the switches picks the search kind: "wr" searches with 'w'.
        for (char c : sw)
            if (c == 's' || c == 'w' || c == 'r') {
                req.search = c;
                break;
            }
        int line_arg = 2;
        // A search switch with no text argument gives an empty result, not an error.
        if (req.search) {
            if (argc < 3)
                return ident_finish(call);
            req.text = ident_arg(call, 2);
            line_arg = 3;
        }
        // An empty line argument is skipped, leaving the read without a line number.
        if (argc > line_arg && !ident_arg(call, line_arg).empty()) {
            req.has_line = true;
            // Only the bare number form asks for the count line; a line
            // number after switch letters is at least 1.
            req.line = std::max<long long>(1, std::strtoll(ident_arg(call, line_arg).c_str(), nullptr, 10));
        }
    }
    const int got = text_read_line(req, out);
    // A failed read clears the result and raises a script error naming the file as it is shown to
    // the user.
    if (got < 0) {
        out.clear();
        return script_error(nullptr, text_fill_id(4802, {store_shown_path(req.path)}), "", 6);
    }
    // The result of ident_finish is not used; read_result decides the return from the switches and
    // the value.
    ident_finish(call);
    return read_result(call, no_eval, split);
}

// $readn takes no arguments and just reports text_last_line().
int id_readn(IdentCall& call)
{
    *call.value = std::to_string(text_last_line());
    return 2;
}

// $readini(file, [np,] section, item)
int id_readini(IdentCall& call)
{
    int r = ident_args_step(call, kIdentAnyArgs);
    if (r >= 0)
        return r;
    std::string& out = *call.value;
    out.clear();
    const int argc = ident_arg_count(call);
    if (argc < 3 || argc > 4)
        return ident_error(call.token, call.work, kInvalid);
    // With four arguments the second holds the switches and section and item shift one place
    // right: in $readini(f, np, s, i), section is argument 2 and item argument 3.
    const int base = argc == 4 ? 1 : 0;
    const bool no_eval = argc == 4 && ident_arg(call, 1).find('n') != std::string::npos;
    const bool split = argc == 4 && ident_arg(call, 1).find('p') != std::string::npos;
    std::string path;
    if (!file_resolve_path(unquote(ident_arg(call, 0)), path))
        return ident_error(call.token, call.work, kInvalid);
    // A device path gives an empty result rather than being read.
    if (file_is_device(path))
        return ident_finish(call);
    const std::string section = unquote(ident_arg(call, base + 1));
    const std::string item = unquote(ident_arg(call, base + 2));
    // A missing item leaves the result empty, and the value is limited to kLongTextSize.
    ini_read(section.c_str(), item.c_str(), "", out, kLongTextSize, path);
    ident_finish(call);
    return read_result(call, no_eval, split);
}

namespace {

// Runs one deflate or inflate stream through a 32 KB input and a 32 KB output
// buffer: `more` fills the input (the bytes given, 0 at the end, -1 on a read
// error) and `put` takes each piece of output (false stops the stream). True
// when the stream came to its end.
bool run_stream(bool compress, int level, const std::function<long(char*, std::size_t)>& more,
                const std::function<bool(const char*, std::size_t)>& put)
{
    z_stream zs{};
    const int init = compress ? deflateInit(&zs, level) : inflateInit(&zs);
    if (init != Z_OK)
        return false;
    static char in[32768];
    static char out[32768];
    bool at_end = false;
    int rc = Z_OK;
    for (;;) {
        // New input is fetched only once the last block is used up; a 0 from more marks the end,
        // and every later pass asks for Z_FINISH.
        if (zs.avail_in == 0 && !at_end) {
            const long n = more(in, sizeof in);
            if (n < 0) {
                rc = Z_ERRNO;
                break;
            }
            at_end = n == 0;
            zs.next_in = reinterpret_cast<Bytef*>(in);
            zs.avail_in = static_cast<uInt>(n);
        }
        // The output buffer is handed over whole on each pass, and made is what deflate or inflate
        // put into it this time.
        zs.next_out = reinterpret_cast<Bytef*>(out);
        zs.avail_out = sizeof out;
        rc = compress ? deflate(&zs, at_end ? Z_FINISH : Z_NO_FLUSH) : inflate(&zs, at_end ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_NEED_DICT)
            break;
        const std::size_t made = sizeof out - zs.avail_out;
        // A refusal from put is turned into Z_MEM_ERROR, so the stream stops and the call returns
        // false.
        if (made > 0 && !put(out, made)) {
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc == Z_STREAM_END)
            break;
        // With no input left, the end reached and nothing produced, zlib can make no further
        // progress; without this test an inflate of cut-off data would loop forever.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && at_end && made == 0)
            break;   // truncated input
    }
    if (compress)
        deflateEnd(&zs);
    else
        inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

}  // namespace

// $compress and $decompress (file|&name [, options])
int id_compress(IdentCall& call)
{
    int r = ident_args_step(call, kIdentAnyArgs);
    if (r >= 0)
        return r;
    std::string& out = *call.value;
    // The result is "0" unless the whole stream succeeds, when it becomes "1".
    out = "0";
    const int argc = ident_arg_count(call);
    if (argc < 1 || argc > 2)
        return ident_error(call.token, call.work, kInvalid);
    // "decompress" doesn't start with "compress", so the prefix test alone sets the direction.
    const bool compress = call.name.rfind("compress", 0) == 0;
    const std::string opts = argc == 2 ? ident_arg(call, 1) : std::string();
    // Level 6 is the default; 'l' followed by a digit sets it, clamped to 1..6: "l9" gives 6, "l0"
    // gives 1, and "lx" keeps 6.
    int level = 6;
    const std::size_t l = opts.find('l');
    if (l != std::string::npos && l + 1 < opts.size() && opts[l + 1] >= '0' && opts[l + 1] <= '9') {
        level = opts[l + 1] - '0';
        level = level < 1 ? 1 : level > 6 ? 6 : level;
    }
    std::string result;
    // With 'b' the first argument names a binary variable, whose bytes are replaced in place.
    if (opts.find('b') != std::string::npos) {
        BinaryVariable* v = bvar_find(ident_arg(call, 0));
        if (!v)
            return ident_error(call.token, call.work, kInvalid);
        std::size_t fed = 0;
        const std::string& bytes = v->bytes;
        // Hands over the next slice of the variable's bytes and returns 0 once all have been fed,
        // which ends the stream.
        auto more = [&bytes, &fed](char* buf, std::size_t room) -> long {
            const std::size_t n = std::min(room, bytes.size() - fed);
            std::copy_n(bytes.data() + fed, n, buf);
            fed += n;
            return static_cast<long>(n);
        };
        // A small stream may inflate to any size: past what a variable holds fails.
        auto put = [&result](const char* p, std::size_t n) {
            // Comparing n with the room left, instead of adding n to the size, can't overflow.
            if (n > static_cast<std::size_t>(kBvarMaxBytes) - result.size())
                return false;
            result.append(p, n);
            return true;
        };
        // Only a finished, non-empty result replaces the variable; on any failure its bytes stay
        // as they were.
        if (run_stream(compress, level, more, put) && !result.empty()) {
            v->bytes.swap(result);
            out = "1";
        }
        return ident_finish(call);
    }
    std::string path;
    if (!file_resolve_path(unquote(ident_arg(call, 0)), path))
        return ident_error(call.token, call.work, kInvalid);
    if (file_is_device(path))
        return ident_error(call.token, call.work, kFileRead);
    // The file goes through the stream a block at a time, whatever its size;
    // the new contents are written beside it and renamed over it, so it is
    // never left half-written. Only a plain file is read (a pipe would wait).
    const int in = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return ident_finish(call);
    struct stat st;
    if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode)) {
        // Retries reads cut by a signal; any other failure returns -1, which makes run_stream
        // fail.
        auto more = [in](char* buf, std::size_t room) -> long {
            for (;;) {
                const ssize_t n = ::read(in, buf, room);
                if (n >= 0 || errno != EINTR)
                    return static_cast<long>(n);
            }
        };
        // file_safe_save_with supplies the descriptor to write to, and the result is "1" only when
        // it reports success.
        auto stream = [&](int fd) {
            return run_stream(compress, level, more,
                              [fd](const char* p, std::size_t n) { return file_write_all(fd, p, n); });
        };
        if (file_safe_save_with(path, stream, 0))
            out = "1";
    }
    ::close(in);
    return ident_finish(call);
}

namespace {

// The words after a bare identifier ($read -l5 file): the tokens that follow
// it on the line, taken one by one; the identifier removes what it used.
struct BareWords {
    IdentCall& call;
    EvalToken* at;
    int used = 0;
    // Words start at the token after the identifier; a call with no token has no words.
    explicit BareWords(IdentCall& c) : call(c), at(c.token ? c.token->next : nullptr) {}
    bool more() const { return at != nullptr; }
    // peek and take need more() to be true first, since they read through at without a check.
    const std::string& peek() const { return at->text; }
    std::string take()
    {
        std::string t = at->text;
        at = at->next;
        ++used;
        return t;
    }
    // A word that may be written in double quotes across several tokens.
    bool take_quoted(std::string& out)
    {
        // A word opening with '"' is joined with the following tokens by single spaces until one
        // ends in '"': tokens "\"my" and "file\"" give "my file". An unclosed quote returns false.
        if (!more())
            return false;
        out = take();
        if (out.empty() || out[0] != '"')
            return true;
        out.erase(0, 1);
        while (out.empty() || out.back() != '"') {
            if (!more())
                return false;
            out += ' ';
            out += take();
        }
        out.pop_back();
        return true;
    }
    int finish()
    {
        // The number of words consumed is recorded on the identifier's token before finishing.
        call.token->argc = used;
        return ident_finish(call);
    }
};

}  // namespace

// Bare $read [-switches] file: l N, n, p, t, s/w/r text, R.
int id_read_bare(IdentCall& call)
{
    BareWords w(call);
    std::string& out = *call.value;
    out.clear();
    ReadRequest req;
    bool no_eval = false, raw_text = false, split = false;
    bool first = true;
    // Switch tokens start with '-' and are longer than one character, so a bare "-" is taken as
    // the file name.
    while (w.more() && w.peek().size() > 1 && w.peek()[0] == '-') {
        const std::string sw = w.take();
        // -R counts only as the first switch; it makes a quote at the start of the search text
        // literal.
        if (first && sw == "-R") {
            raw_text = true;
            first = false;
            continue;
        }
        first = false;
        for (std::size_t k = 1; k < sw.size(); ++k) {
            const char c = sw[k];
            if (c == 'n') {
                no_eval = true;
            } else if (c == 'p') {
                split = true;
            } else if (c == 't') {
                req.plain_first = true;
            } else if (c == 'l') {
                std::string digits = sw.substr(k + 1);
                if (digits.empty() && w.more())
                    digits = w.take();
                req.has_line = true;
                req.line = std::strtoll(digits.c_str(), nullptr, 10);
                break;
            } else if (c == 's' || c == 'w' || c == 'r') {
                req.search = c;
                std::string text = sw.substr(k + 1);
                if (text.empty() && w.more())
                    text = w.take();
                // Quoted search text spans tokens as in take_quoted; when the closing quote never
                // comes, the words used are recorded and a script error is raised.
                if (!raw_text && !text.empty() && text[0] == '"') {
                    text.erase(0, 1);
                    while (text.empty() || text.back() != '"') {
                        if (!w.more()) {
                            w.finish();
                            return script_error(nullptr, text_load_string(4801), "", 6);
                        }
                        text += ' ';
                        text += w.take();
                    }
                    text.pop_back();
                }
                req.text = text;
                break;
            }
        }
    }
    std::string file;
    if (!w.take_quoted(file) || !file_resolve_path(file, req.path))
        return w.finish();
    if (req.search && req.has_line && req.line < 1)
        req.line = 1;
    const int got = text_read_line(req, out);
    // The consumed words are recorded before the error check, so they are removed even when the
    // read fails.
    w.finish();
    if (got < 0) {
        out.clear();
        return script_error(nullptr, text_fill_id(4802, {store_shown_path(req.path)}), "", 6);
    }
    return read_result(call, no_eval, split);
}

// Bare $readini [-np] file section item.
int id_readini_bare(IdentCall& call)
{
    BareWords w(call);
    std::string& out = *call.value;
    out.clear();
    bool no_eval = false, split = false;
    // Only one switch token is read, and 'n' and 'p' count anywhere in it.
    if (w.more() && w.peek().size() > 1 && w.peek()[0] == '-') {
        const std::string sw = w.take();
        no_eval = sw.find('n') != std::string::npos;
        split = sw.find('p') != std::string::npos;
    }
    std::string file, section, item, path;
    // A missing word, an unresolved path or a device path ends the call with an empty result,
    // still recording the words used.
    if (!w.take_quoted(file) || !w.take_quoted(section) || !w.take_quoted(item) ||
        !file_resolve_path(file, path) || file_is_device(path))
        return w.finish();
    ini_read(section.c_str(), item.c_str(), "", out, kLongTextSize, path);
    w.finish();
    return read_result(call, no_eval, split);
}
