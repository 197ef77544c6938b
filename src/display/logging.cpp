// Log files of windows: names, header lines, writing, trimming, the day
// change and merging.
#include "display/logging.h"
#include "display/window_buffer.h"
#include "display/log_prompts.h"
#include "display/window_queries.h"

#include <QAction>
#include <QMenu>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "model/connection.h"
#include "display/second_tick.h"
#include "model/window_record.h"
#include "core/digest.h"
#include "core/encodings.h"
#include "core/file_append.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/time_date.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "irc/link/close.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/logon.h"
#include "irc/numerics/query_replies.h"
#include "irc/numerics/replies.h"

LogHooks log_hooks;
int log_last_day = 0;

namespace {

// Set while a window's whole buffer is written: the file stays open
// between its lines even when files are closed after each line.
int hold_open = 0;

constexpr int kTextStarted = 3701;
constexpr int kTextClosed = 3702;
constexpr int kTextStopped = 3703;
constexpr int kTextSaveAs = 3704;
constexpr int kTextLoggingStarted = 3705;
constexpr int kTextCannotOpen = 3706;
constexpr int kTextIdent = 3709;
constexpr int kTextCannotWrite = 3725;
constexpr int kTextSessionTime = 3713;
constexpr int kTextDeleteTitle = 1920;
constexpr int kTextDeleteQuestion = 1926;

// Gathered log lines are written once this many bytes wait.
constexpr std::size_t kLogPendingLimit = 64 * 1024;

// Lines longer than this without a break count as content when a file is
// searched backwards for its last real line.
constexpr std::size_t kLongestScannedLine = 65536;

std::string numbered(int id)
{
    std::string s;
    text_load_string(id, &s);
    return s;
}

// printf with one text argument, the result cut at the long-text length.
std::string format_text(int id, const std::string& arg)
{
    std::string fmt = numbered(id);
    std::string out;
    std::size_t at = fmt.find("%s");
    if (at == std::string::npos)
        out = fmt;
    else
        out = fmt.substr(0, at) + arg + fmt.substr(at + 2);
    if (out.size() > kLongText)
        out.resize(kLongText);
    return out;
}

std::time_t now()
{
    return time_clock ? time_clock() : std::time(nullptr);
}

int local_day(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return 0;
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// The part of a name after its first blank; the whole name when it has none.
std::string after_first_blank(const std::string& name)
{
    std::size_t blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(blank + 1);
}

std::string chan_types_of(Connection* conn)
{
    if (conn_is_live(conn) && !conn->chan_types.empty())
        return conn->chan_types;
    return "#&";
}

bool is_channel_name(const std::string& name, Connection* conn)
{
    return !name.empty() && chan_types_of(conn).find(name[0]) != std::string::npos;
}

// Folder (with its "/"), file name without extension, and extension.
void split_path(const std::string& path, std::string& folder, std::string& name, std::string& ext)
{
    std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        name = file;
        ext.clear();
    } else {
        name = file.substr(0, dot);
        ext = file.substr(dot);
    }
}

bool write_all(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a log for appending (created when missing); -1 on failure. Devices,
// pipes and other special files are refused.
int open_append(const std::string& path)
{
    if (path.empty() || file_is_device(path))
        return -1;
    // Without a reader a pipe put there after the test refuses at once.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The logs held open, in the order they were opened: the file and its
// window. A server can open windows without end; a file held for each
// would use up the files the program may have open, and then neither a
// new log nor the settings could be written. Past the limit the log opened
// longest ago lets go of its file and opens it again for its next line.
std::deque<std::pair<int, WindowRecord*>> g_open_logs;

void close_handle(WindowRecord* rec);

// Opens the window's log file for appending, room made first; -1 on failure.
int open_held(WindowRecord* rec)
{
    while (g_open_logs.size() >= kLogOpenMax) {
        const auto [fd, oldest] = g_open_logs.front();
        g_open_logs.pop_front();
        if (oldest != rec && win_is_record(oldest) && oldest->log_file == fd)
            close_handle(oldest);
    }
    const int fd = open_append(rec->log_path);
    if (fd != -1)
        g_open_logs.emplace_back(fd, rec);
    return fd;
}

// Notes whether lines reached the log: lines lost are said once in the
// window (on the next tick), and again only after lines went in since.
void note_written(WindowRecord* rec, bool ok)
{
    if (ok)
        rec->log_lost = 0;
    else if (rec->log_lost == 0)
        rec->log_lost = 1;
}

// Appends whole lines ("\r\n" ends each) as far as the disk takes them: a
// full disk takes the lines that fit and no line is cut in half. False when
// any line stayed out.
bool append_lines(int fd, const std::string& data)
{
    if (file_append_whole(fd, data.data(), data.size()))
        return true;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t end = data.find("\r\n", at);
        end = end == std::string::npos ? data.size() : end + 2;
        if (!file_append_whole(fd, data.data() + at, end - at))
            return false;
        at = end;
    }
    return true;
}

// Writes the gathered lines; they are dropped when the file cannot be
// opened, so nothing piles up behind a file that is gone.
void write_pending(WindowRecord* rec)
{
    if (rec->log_pending.empty())
        return;
    if (rec->log_file == -1)
        rec->log_file = open_held(rec);
    note_written(rec, rec->log_file != -1 && append_lines(rec->log_file, rec->log_pending));
    rec->log_pending.clear();
}

void close_handle(WindowRecord* rec)
{
    write_pending(rec);
    if (rec->log_file != -1) {
        const int fd = rec->log_file;
        const auto held = std::find_if(g_open_logs.begin(), g_open_logs.end(),
                                       [fd](const std::pair<int, WindowRecord*>& e) { return e.first == fd; });
        if (held != g_open_logs.end())
            g_open_logs.erase(held);
        ::close(fd);
        rec->log_file = -1;
    }
}

// The other windows writing to a file write out their lines and let go of
// it, before it is replaced or removed; they open it again for their next.
void release_others(const WindowRecord* rec, const std::string& path)
{
    for (WindowRecord* w = win_list; w; w = w->next) {
        if (w != rec && w->log_file != -1 && (w->log_path == path || file_same_path(w->log_path, path)))
            close_handle(w);
    }
}

// With the size limit on, a log that grew past it while it was open is
// trimmed as it would be when opened again; it reopens for its next line.
// Every window writing to the file lets go of it first.
void trim_when_over(WindowRecord* rec)
{
    static bool trimming = false;
    if (trimming || hold_open || rec->log_file == -1 || rec->log_path.empty() || !opt(OPT_LOG_SIZE_LIMIT))
        return;
    struct stat st;
    const std::uint64_t limit = static_cast<std::uint64_t>(log_settings().size_limit_kb) * 1000;
    if (::fstat(rec->log_file, &st) != 0 || static_cast<std::uint64_t>(st.st_size) <= limit)
        return;
    trimming = true;
    release_others(rec, rec->log_path);
    close_handle(rec);
    log_trim_file(rec->log_path);
    // The sessions' starts in the file went with its front.
    for (WindowRecord* w = win_list; w; w = w->next)
        if (w == rec || w->log_path == rec->log_path)
            w->log_session_from = -1;
    trimming = false;
}

bool ensure_open(WindowRecord* rec)
{
    if (rec->log_file != -1)
        return true;
    rec->log_file = open_held(rec);
    return rec->log_file != -1;
}

// Writes at once, behind the lines gathered before (an open file).
void write_now(WindowRecord* rec, const std::string& data)
{
    write_pending(rec);
    note_written(rec, append_lines(rec->log_file, data));
}

// The line end a file needs before more lines go after it: none when it
// is empty or ends its last line, "\n" after a lone "\r", else "\r\n".
std::string unfinished_line_end(const std::string& path, long long size)
{
    if (size <= 0)
        return {};
    const int fd = file_open_plain(path, O_RDONLY);
    char last = '\n';
    if (fd >= 0) {
        if (::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1)
            last = '\n';
        ::close(fd);
    }
    return last == '\n' ? std::string() : last == '\r' ? std::string("\n") : std::string("\r\n");
}

// A session begins with the opening lines, after whatever the file held; a
// last line left unfinished there is ended first, so that the session's
// empty opening line stays a line of its own.
void begin_session(WindowRecord* rec, std::time_t t)
{
    write_pending(rec);
    struct stat st;
    if (::fstat(rec->log_file, &st) == 0) {
        const std::string end = unfinished_line_end(rec->log_path, static_cast<long long>(st.st_size));
        if (!end.empty())
            write_now(rec, end);
    }
    rec->log_session_from = ::fstat(rec->log_file, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    write_now(rec, log_open_header(rec, t));
}

// The log stamp of the current second: the stamp is made again only when
// the second, the log stamp format or the strip option changes.
const std::string& log_stamp(int strip)
{
    static std::time_t made_at = 0;
    static int made_strip = -1;
    static std::string made_format;
    static std::string stamp;
    const std::time_t t = now();
    if (t != made_at || strip != made_strip || made_format != time_log_stamp_format ||
        time_log_stamp_format.empty()) {
        time_stamp_text(stamp, 3);
        if (strip)
            text_strip_codes(stamp, kStripBold | kStripUnderline | kStripReverse | kStripColour);
        text_collapse_char(stamp, ' ');
        made_at = t;
        made_strip = strip;
        made_format = time_log_stamp_format;
    }
    return stamp;
}

void echo(WindowRecord* rec, const std::string& text)
{
    log_echo_in_window(rec, text);
}

// Moves a log to a new name; onto an existing file it is appended.
void move_log(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty() || from == to)
        return;
    if (!file_exists(from, 1))
        return;
    if (file_exists(to, 1))
        file_move(from, to, 4);
    else
        file_move(from, to, 1);
}

// Appends the file's bytes from `start` on to `to`; on a failure `to` is cut
// back to what it held, so no line is there twice.
bool copy_tail(const std::string& from, long long start, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return false;
    const int out = open_append(to);
    struct stat st;
    const off_t before = out != -1 && ::fstat(out, &st) == 0 ? st.st_size : -1;
    bool ok = before >= 0 && ::lseek(in, static_cast<off_t>(start), SEEK_SET) == static_cast<off_t>(start);
    char block[65536];
    while (ok) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n == 0)
            break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        ok = file_append_whole(out, block, static_cast<std::size_t>(n));
    }
    if (!ok && before >= 0 && ::ftruncate(out, before) != 0)
        ok = false;
    ::close(in);
    if (out != -1)
        ::close(out);
    return ok;
}

long long size_of(const std::string& path)
{
    std::uint64_t size = 0;
    file_size64(path, size);
    return static_cast<long long>(size);
}

// A window's log goes to a new name with the lines of its own session: a file
// it did not begin holds sessions of other windows before them (another
// server's status window of an earlier run, the older days of a network's
// file), and those stay where they were written. A file the window began, or
// one whose start is not known, goes whole.
void move_session(WindowRecord* rec, const std::string& to)
{
    const std::string from = rec->log_path;
    if (from.empty() || to.empty() || from == to || !file_exists(from, 1))
        return;
    close_handle(rec);
    const long long start = rec->log_session_from;
    const long long size = size_of(from);
    const long long before = size_of(to);
    if (start <= 0 || start > size) {
        move_log(from, to);
    } else if (start < size) {
        if (!copy_tail(from, start, to) || ::truncate(from.c_str(), static_cast<off_t>(start)) != 0) {
            rec->log_session_from = -1;
            return;
        }
    }
    rec->log_session_from = before;
}

// Another logging window writes to the same file (two servers' status
// windows while their networks are unknown, for one).
bool shared_with_other(const WindowRecord* rec, const std::string& path)
{
    for (const WindowRecord* w = win_list; w; w = w->next) {
        if (w != rec && w->logging && !w->log_path.empty() &&
            (w->log_path == path || file_same_path(w->log_path, path)))
            return true;
    }
    return false;
}

// A window whose composed path changed takes its file along. A file that
// another window still writes to stays: the window leaves it with the
// closing line and begins the new one with the opening lines.
void follow_path(WindowRecord* rec, const std::string& fresh, std::time_t t, bool whole)
{
    if (!shared_with_other(rec, rec->log_path)) {
        if (whole) {
            move_log(rec->log_path, fresh);
            rec->log_session_from = -1;
        } else {
            move_session(rec, fresh);
        }
        rec->log_path = fresh;
        return;
    }
    if (ensure_open(rec))
        write_now(rec, log_close_header(t));
    close_handle(rec);
    rec->log_path = fresh;
    if (ensure_open(rec))
        begin_session(rec, t);
    close_handle(rec);
}

bool is_logging_kind(const WindowRecord* rec)
{
    return rec->type == kWinStatus || rec->type == kWinChannel || rec->type == kWinQuery ||
           (rec->type == kWinCustom && !rec->picture);
}

bool network_known(Connection* conn)
{
    return !log_network_name(conn).empty();
}

// The composed path of a window from its base path and network flag.
std::string composed_path(WindowRecord* rec, int use_network)
{
    std::string out;
    log_compose_path(rec->log_text, rec->type, use_network, 0, rec->conn, out);
    return out;
}

// A line that does not count as content of a log: empty, a header line or
// the separator, a leading colour code looked past.
bool is_header_line(std::string_view line, const std::string headers[3])
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() >= 1 && line[0] == 0x03) {
        std::size_t i = 1;
        for (int d = 0; d < 2 && i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++d)
            ++i;
        if (i + 2 < line.size() && line[i] == ',' && line[i + 1] == '9' && line[i + 2] == '9')
            i += 3;
        line.remove_prefix(i);
    }
    if (line.empty())
        return true;
    for (int h = 0; h < 3; ++h) {
        if (!headers[h].empty() && text_starts_with_nocase(line, headers[h]))
            return true;
    }
    const std::string& sep = main_settings.line_separator;
    return !sep.empty() && line == sep;
}

// Writes the buffer of the window (each printed line joined from its parts)
// into the log, each line with its own colour and without stamps.
void write_buffer(WindowRecord* rec)
{
    std::string joined;
    for (StringNode* n = rec->lines; n; n = n->next) {
        if (line_is_marker(n))
            continue;
        StringNode* last = line_join_wrapped(n, &joined);
        log_write_line(rec, joined, 1, line_colour(n));
        n = last;
    }
}

bool switch_on(WindowRecord* rec, int echo_on, int write_ini, int ask_file, const std::string& file,
               int with_buffer, int reload, bool from_default)
{
    if (!rec->logging) {
        const LogSettings s = log_settings();
        std::string base;
        std::string stored;
        log_logging_key(rec->name, 1, &stored);
        auto explicit_name = [](const std::string& t) {
            return !t.empty() && !text_equal_nocase(t, "on") && !text_equal_nocase(t, "off");
        };
        std::string base_name;
        log_base_name(rec->name, base_name, rec->conn);
        if (explicit_name(file) || explicit_name(stored)) {
            // A name without a folder lies in the log folder; another
            // relative path is taken from the settings folder.
            base = explicit_name(file) ? file : stored;
            file_fix_slashes(base);
            if (base.find('/') == std::string::npos)
                base = log_folder() + base;
        } else if (ask_file) {
            base = log_prompt_file(rec->hwnd.get(), numbered(kTextSaveAs), log_folder() + base_name);
            // The window may have closed while the question was open.
            if (base.empty() || !win_is_record(rec))
                return false;
        } else {
            base = log_folder() + base_name;
        }
        file_fix_slashes(base);
        if (!base.empty() && base[0] != '/')
            file_abs_settings_dir(base);
        rec->log_words[1] = network_known(rec->conn) ? 1 : 0;
        if (!file_avoid_device_name(base))
            return false;
        rec->log_text = base.substr(0, std::min<std::size_t>(base.size(), kMediumText));
        rec->log_path = composed_path(rec, rec->log_words[1]);
        if (s.by_network) {
            std::string plain = composed_path(rec, 0);
            if (plain != rec->log_path && file_exists(plain, 1) && !shared_with_other(rec, plain))
                move_log(plain, rec->log_path);
        }
        if (!log_open(rec, 1)) {
            echo(rec, format_text(kTextCannotOpen, rec->log_path));
            return false;
        }
        if (with_buffer) {
            hold_open = 1;
            write_buffer(rec);
            hold_open = 0;
            if (s.close_each_line)
                close_handle(rec);
        }
        if (reload)
            log_reload_into_window(rec);
        if (echo_on)
            echo(rec, format_text(kTextLoggingStarted, rec->log_path));
    }
    if (!from_default && write_ini) {
        std::string key = log_logging_key(rec->name, 0, nullptr);
        std::string rel = file_relative_to_settings_dir(rec->log_text);
        ini_write("logging", key.c_str(), rel.c_str(), "");
    }
    return true;
}

void switch_off(WindowRecord* rec, int echo_on, int write_ini, bool from_default)
{
    const bool was = rec->logging != 0;
    log_reopen_handles(0);
    if (was)
        log_close(rec, 1);
    rec->logging = 0;
    log_reopen_handles(1);
    if (was && echo_on)
        echo(rec, format_text(kTextStopped, rec->log_path));
    if (!from_default && write_ini) {
        std::string key = log_logging_key(rec->name, 0, nullptr);
        ini_write("logging", key.c_str(), "off", "");
    }
}

bool default_wanted(const WindowRecord* rec)
{
    const LogSettings s = log_settings();
    switch (rec->type) {
    case kWinChannel: return s.channels_default != 0;
    case kWinQuery: return s.queries_default != 0;
    case kWinStatus: return true;
    default: return false;
    }
}

// The menu's entries of a window's logging modes: default, on, off.
constexpr int kMenuDefault = 303;
constexpr int kMenuOn = 294;
constexpr int kMenuOff = 295;

bool has_default_entry(const WindowRecord* rec)
{
    return rec->type == kWinChannel || rec->type == kWinQuery;
}

void tick_actions(QMenu* menu, int entry)
{
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            tick_actions(sub, entry);
            continue;
        }
        const int id = win_sysmenu_action_id(a);
        if (id == kMenuDefault || id == kMenuOn || id == kMenuOff) {
            a->setCheckable(true);
            a->setChecked(id == entry);
        }
    }
}

// Ticks the entry of the mode the window now has in its system menu, when
// the menu has been made (it is made with the ticks of log_menu_entry).
void tick_menu(WindowRecord* rec, int entry)
{
    if (rec->system_menu)
        tick_actions(rec->system_menu.get(), entry);
}

// The entry of the default mode: the default entry, or on or off where the
// window has none.
int default_entry(const WindowRecord* rec)
{
    if (has_default_entry(rec))
        return kMenuDefault;
    return rec->logging ? kMenuOn : kMenuOff;
}

}  // namespace

int log_menu_entry(WindowRecord* rec)
{
    if (!rec)
        return kMenuOff;
    std::string value;
    log_logging_key(rec->name, 1, &value);
    if (value.empty() && (rec->logging != 0) == default_wanted(rec))
        return default_entry(rec);
    return rec->logging ? kMenuOn : kMenuOff;
}

// ---- Settings ----

LogSettings log_settings()
{
    LogSettings s;
    s.strip = opt(OPT_LOG_STRIP_CODES);
    s.timestamp = opt(OPT_LOG_TIMESTAMP);
    s.colours = opt(OPT_LOG_COLOURS);
    s.close_each_line = opt(OPT_LOG_UNLOCKED);
    s.size_limit = opt(OPT_LOG_SIZE_LIMIT);
    s.size_limit_kb = opt(OPT_LOG_SIZE_LIMIT_KB);
    if (s.size_limit_kb < 1)
        s.size_limit_kb = 1;
    s.by_network = opt(OPT_LOG_BY_NETWORK);
    s.network_folders = opt(OPT_LOG_MAKE_FOLDERS);
    s.dated = opt(OPT_LOG_DATE_FILENAMES);
    s.status_undated = opt(OPT_LOG_STATUS_SEPARATE);
    s.period = opt(OPT_LOG_DATE_PERIOD);
    s.channels_default = opt(OPT_LOG_CHANNELS);
    s.queries_default = opt(OPT_LOG_CHATS);
    return s;
}

std::string log_folder()
{
    std::string dir = main_settings.log_dir;
    if (dir.empty())
        dir = settings_dir + "logs/";
    file_fix_slashes(dir);
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

// ---- Names ----

int log_base_name(const std::string& window_name, std::string& out, Connection* conn)
{
    static const struct {
        const char* window;
        const char* file;
    } kFixed[] = {
        {"Status Window", "status"}, {"Message Window", "messages"}, {"Finger Window", "finger"},
        {"Links List", "links"},     {"Urls List", "urls"},          {"Notify List", "notify"},
        {"Channels List", "chanlist"},
    };
    out.clear();
    for (const auto& f : kFixed) {
        if (text_equal_nocase(window_name, f.window)) {
            out = f.file;
            break;
        }
    }
    if (out.empty()) {
        out = window_name;
        if (!is_channel_name(out, conn)) {
            std::size_t blank = out.find(' ');
            if (blank != std::string::npos)
                out.erase(0, blank + 1);
        }
    }
    // Cut before a letter that would cross the limit, never inside one.
    utf8_cut(out, kShortText);
    if (text_ends_with_nocase(out, ".log") == std::string::npos)
        out += ".log";
    file_sanitize_name(out, isupport_is_chantype(out.c_str(), conn) != 0);
    return out.size() > 4 ? 1 : 0;
}

std::string log_network_name(Connection* conn)
{
    if (!conn_is_live(conn))
        return {};
    std::string net = conn->network;
    utf8_cut(net, kShortText);
    // The name comes from the server: it is made a plain file name before it
    // goes into a folder or file name, and "." and ".." are never used.
    if (net.empty() || net == "." || net == "..")
        return {};
    file_sanitize_name(net, isupport_is_chantype(net.c_str(), conn) != 0);
    for (char& c : net) {
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    }
    if (net.empty() || net == "." || net == "..")
        return {};
    if (file_is_device(net) && !file_avoid_device_name(net))
        return {};
    return net;
}

namespace {

// The longest file name a file system holds.
constexpr std::size_t kFileNameMax = 255;

}  // namespace

int log_compose_path(const std::string& base_path, int window_type, int use_network, int days_back,
                     Connection* conn, std::string& out)
{
    const LogSettings s = log_settings();
    int used = 0;
    out = base_path;
    std::string folder, name, ext;
    split_path(out, folder, name, ext);

    std::string net_part;  // ".network" when the network goes into the name
    if (use_network && s.by_network && window_type >= kWinStatus && window_type <= kWinQuery &&
        !folder.empty() && folder[0] == '/' && !name.empty()) {
        const std::string net = log_network_name(conn);
        if (!net.empty()) {
            bool placed = false;
            if (s.network_folders) {
                const std::string root = log_folder();
                const std::string dir = root + net;
                if (file_make_dir(dir) && file_path_is_inside(dir + "/" + name + ext, root)) {
                    folder = dir + "/";
                    used = 1;
                    placed = true;
                }
            }
            if (!placed) {
                net_part = "." + net;
                used = 2;
            }
        }
    }

    std::string date_part;  // ".yyyymmdd"
    if (s.dated && !(window_type == kWinStatus && s.status_undated)) {
        std::time_t t = now();
        std::tm tm{};
        if (localtime_r(&t, &tm)) {
            tm.tm_mday -= days_back;
            tm.tm_hour = 12;
            tm.tm_min = 0;
            tm.tm_sec = 0;
            tm.tm_isdst = -1;
            std::time_t back = std::mktime(&tm);
            std::tm day{};
            if (back != static_cast<std::time_t>(-1) && localtime_r(&back, &day)) {
                int d = day.tm_mday;
                if (s.period == 1)
                    d = d >= 21 ? 21 : d >= 14 ? 14 : d >= 7 ? 7 : 1;
                else if (s.period == 2)
                    d = 1;
                char date[32];
                std::snprintf(date, sizeof date, ".%04d%02d%02d", day.tm_year + 1900,
                              day.tm_mon + 1, d);
                date_part = date;
                used |= 4;
            }
        }
    }

    // A name too long for the file system loses the end of the window's
    // name, then of the network's; the date and the extension stay whole,
    // so that every day still has a file of its own. The cut name carries a
    // mark made from the whole names, so that two windows whose names part
    // only in what was cut off still write to files of their own.
    std::string mark;
    if (name.size() + net_part.size() + date_part.size() + ext.size() > kFileNameMax &&
        date_part.size() + ext.size() < kFileNameMax - 16) {
        const std::string whole = name + net_part;
        char hex[16];
        std::snprintf(hex, sizeof hex, "~%08x",
                      static_cast<unsigned>(crc32_buffer(whole.data(),
                                                         static_cast<std::ptrdiff_t>(whole.size()))));
        mark = hex;
        const std::size_t fixed = mark.size() + date_part.size() + ext.size();
        if (!net_part.empty())
            utf8_cut(net_part, std::max<std::size_t>(
                                 2, std::min(net_part.size(), (kFileNameMax - fixed) / 2)));
        utf8_cut(name, kFileNameMax - fixed - net_part.size());
    }
    out = folder + name + mark + net_part + date_part + ext;
    return used;
}

std::string log_logging_key(const std::string& window_name, int read, std::string* value)
{
    std::string key;
    if (text_equal_nocase(window_name, "Status Window"))
        key = "status";
    else if (text_equal_nocase(window_name, "Message Window"))
        key = "messages";
    else
        key = after_first_blank(window_name);
    if (read && value) {
        value->clear();
        ini_read("logging", key.c_str(), "", *value, kMediumTextSize, "");
        std::size_t i = value->find_first_not_of(' ');
        value->erase(0, i == std::string::npos ? value->size() : i);
    }
    return key;
}

// ---- Header lines ----

std::string log_open_header(const WindowRecord* rec, std::time_t when)
{
    std::string name;
    if (rec) {
        name = rec->name;
        if (rec->type == kWinQuery && (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve))
            name = after_first_blank(name);
    }
    std::string out = "\r\n";
    out += numbered(kTextStarted) + " " + time_ctime_text(when) + "\r\n";
    out += numbered(kTextIdent) + " " + name + "\r\n";
    return out;
}

std::string log_close_header(std::time_t when)
{
    return numbered(kTextClosed) + " " + time_ctime_text(when) + "\r\n";
}

std::string log_day_line(std::time_t when)
{
    return format_text(kTextSessionTime, time_ctime_text(when));
}

// ---- Files ----

int log_open(WindowRecord* rec, int headers)
{
    if (!rec || rec->log_path.empty())
        return 0;
    const LogSettings s = log_settings();
    close_handle(rec);
    if (s.size_limit) {
        // Trimming puts a new file in the log's place.
        release_others(rec, rec->log_path);
        log_trim_file(rec->log_path);
    }
    if (!ensure_open(rec))
        return 0;
    if (headers)
        begin_session(rec, now());
    if (s.close_each_line)
        close_handle(rec);
    rec->logging = 1;
    return 1;
}

void log_close(WindowRecord* rec, int headers)
{
    if (!rec)
        return;
    rec->logging = 0;
    if (rec->log_path.empty()) {
        close_handle(rec);
        return;
    }
    if (headers && ensure_open(rec))
        write_now(rec, log_close_header(now()));
    close_handle(rec);
    if (headers && !shared_with_other(rec, rec->log_path) && log_file_has_content(rec->log_path) == 0)
        file_delete_via_temp(rec->log_path);
}

void log_write_line(WindowRecord* rec, std::string_view text_in, int no_stamp,
                    std::uint32_t colour)
{
    if (!rec || !rec->logging || rec->log_path.empty() || text_in.empty())
        return;
    const LogSettings s = log_settings();
    // The line is put together where it goes: at the end of the window's
    // gathered lines, or for a file closed after each line in a buffer of
    // its own; the stripped text has a buffer of its own too. Both keep
    // their room from one line to the next.
    static std::string stripped;
    static std::string single;
    std::string_view text = text_in;
    if (s.strip) {
        stripped.assign(text_in);
        text_strip_codes(stripped, kStripBold | kStripUnderline | kStripReverse | kStripColour);
        if (stripped.empty())
            return;
        text = stripped;
    }
    if (!ensure_open(rec)) {
        note_written(rec, false);
        return;
    }
    const bool each_line = s.close_each_line && !hold_open;
    std::string& line = each_line ? single : rec->log_pending;
    if (each_line)
        line.clear();
    if (s.colours && colour != kColorNormalText) {
        const int index = color_resolve(colour);  // 0 .. 15
        line += '\x03';
        line += static_cast<char>('0' + index / 10);
        line += static_cast<char>('0' + index % 10);
    }
    if (s.timestamp && !no_stamp) {
        const std::string& stamp = log_stamp(s.strip);
        if (!stamp.empty()) {
            line += stamp;
            line += ' ';
        }
    }
    const std::size_t text_at = line.size();
    line += text;
    // An end-of-file mark in the text would end the log for some readers.
    char* const end = line.data() + line.size();
    for (char* mark = line.data() + text_at;
         (mark = static_cast<char*>(std::memchr(mark, '\x1A', static_cast<std::size_t>(end - mark))));)
        *mark++ = ' ';
    line += "\r\n";
    if (each_line) {
        write_now(rec, line);
        trim_when_over(rec);
        close_handle(rec);
        return;
    }
    if (rec->log_pending.size() >= kLogPendingLimit) {
        write_pending(rec);
        trim_when_over(rec);
    }
}

void log_flush(WindowRecord* rec)
{
    if (!rec || rec->log_pending.empty())
        return;
    write_pending(rec);
    trim_when_over(rec);
    if (opt(OPT_LOG_UNLOCKED) && !hold_open)
        close_handle(rec);
}

void log_flush_all()
{
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        log_flush(rec);
        // Lines that could not be written are said once, in the window.
        if (rec->log_lost == 1 && rec->logging) {
            rec->log_lost = 2;
            echo(rec, format_text(kTextCannotWrite, rec->log_path));
        }
    }
}

int log_trim_file(const std::string& path)
{
    const LogSettings s = log_settings();
    std::uint64_t size = 0;
    if (!file_size64(path, size))
        return 1;
    const std::uint64_t limit = static_cast<std::uint64_t>(s.size_limit_kb) * 1000;
    if (size <= limit)
        return 1;
    const std::uint64_t from = size - limit * 2 / 3;

    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return 0;
    // The first line break at or after `from`.
    char block[512];
    std::uint64_t pos = from;
    std::uint64_t start = 0;
    bool found = false;
    while (!found) {
        ssize_t n = ::pread(in, block, sizeof block, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (block[i] == '\n') {
                start = pos + static_cast<std::uint64_t>(i) + 1;
                found = true;
                break;
            }
        }
        pos += static_cast<std::uint64_t>(n);
    }
    if (!found)
        start = size;

    std::string folder, name, ext;
    split_path(path, folder, name, ext);
    const std::string temp = folder + file_temp_name();
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return 0;
    }
    bool ok = true;
    pos = start;
    for (;;) {
        ssize_t n = ::pread(in, block, sizeof block, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!write_all(out, std::string(block, static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
        pos += static_cast<std::uint64_t>(n);
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok || file_move(temp, path, 2) != 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    return 1;
}

int log_file_has_content(const std::string& path)
{
    // A plain file only: a named pipe would hold the program.
    const int fd = file_open_plain(path, O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const std::string headers[3] = {numbered(kTextIdent), numbered(kTextStarted),
                                    numbered(kTextClosed)};
    // Read backwards in blocks; `pending` is the start of a line whose
    // beginning lies in an earlier block.
    std::uint64_t pos = static_cast<std::uint64_t>(st.st_size);
    std::string pending;
    std::string block(8192, '\0');
    int result = 0;
    while (true) {
        if (pos == 0) {
            if (!is_header_line(pending, headers))
                result = 1;
            break;
        }
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(pos, block.size()));
        pos -= want;
        ssize_t n = ::pread(fd, block.data(), want, static_cast<off_t>(pos));
        if (n != static_cast<ssize_t>(want)) {
            result = -1;
            break;
        }
        std::string text = block.substr(0, want) + pending;
        std::size_t end = text.size();
        bool done = false;
        for (;;) {
            std::size_t nl = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
            if (nl == std::string::npos)
                break;
            if (!is_header_line(std::string_view(text).substr(nl + 1, end - nl - 1), headers)) {
                result = 1;
                done = true;
                break;
            }
            end = nl;
        }
        if (done)
            break;
        pending = text.substr(0, end);
        if (pending.size() > kLongestScannedLine) {
            result = 1;
            break;
        }
    }
    ::close(fd);
    return result;
}

void log_reopen_handles(int reopen)
{
    const LogSettings s = log_settings();
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (!rec->logging)
            continue;
        if (!reopen) {
            close_handle(rec);
        } else if (!s.close_each_line) {
            ensure_open(rec);
        }
    }
}

void log_reopen_all(WindowRecord* target, Connection* conn, int cause)
{
    log_reopen_handles(0);
    const std::time_t t = now();
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (!rec->logging)
            continue;
        switch (cause) {
        case 1: {
            std::string fresh = composed_path(rec, rec->log_words[1]);
            if (fresh != rec->log_path) {
                log_close(rec, 1);
                rec->log_path = fresh;
                if (!log_open(rec, 1)) {
                    // The window stays logging and tries the file again with
                    // its next line; the user is told it could not be opened.
                    rec->logging = 1;
                    rec->log_lost = 2;
                    echo(rec, format_text(kTextCannotOpen, rec->log_path));
                }
                close_handle(rec);
            } else {
                log_write_line(rec, log_day_line(t), 1, kColorNormalText);
                close_handle(rec);
            }
            break;
        }
        case 2: {
            std::string fresh = composed_path(rec, rec->log_words[1]);
            if (fresh != rec->log_path)
                follow_path(rec, fresh, t, true);
            break;
        }
        case 3: {
            if (rec->conn != conn)
                break;
            rec->log_words[1] = 1;
            std::string fresh;
            int used = log_compose_path(rec->log_text, rec->type, 1, 0, rec->conn, fresh);
            if ((used & 3) && fresh != rec->log_path)
                follow_path(rec, fresh, t, false);
            break;
        }
        case 4: {
            if (rec->conn != conn || !rec->log_words[1])
                break;
            rec->log_words[1] = 0;
            const int known = network_known(rec->conn) ? 1 : 0;
            std::string fresh;
            int used = log_compose_path(rec->log_text, rec->type, known, 0, rec->conn, fresh);
            if (fresh != rec->log_path) {
                if (ensure_open(rec))
                    write_now(rec, log_close_header(t));
                close_handle(rec);
                const bool shared = shared_with_other(rec, rec->log_path);
                if (!shared)
                    move_session(rec, fresh);
                rec->log_path = fresh;
                if (used & 3)
                    rec->log_words[1] = 1;
                if ((used & 3) || shared) {
                    if (ensure_open(rec))
                        begin_session(rec, t);
                    close_handle(rec);
                }
            }
            break;
        }
        case 5: {
            if (rec != target)
                break;
            if (ensure_open(rec))
                write_now(rec, log_close_header(t));
            close_handle(rec);
            std::string folder, name, ext;
            split_path(rec->log_text, folder, name, ext);
            std::string base_name;
            log_base_name(rec->name, base_name, rec->conn);
            rec->log_text = folder + base_name;
            std::string fresh = composed_path(rec, rec->log_words[1]);
            if (!shared_with_other(rec, rec->log_path)) {
                move_session(rec, fresh);
                rec->log_path = fresh;
            } else if (fresh != rec->log_path) {
                rec->log_path = fresh;
                if (ensure_open(rec))
                    begin_session(rec, t);
                close_handle(rec);
            }
            break;
        }
        case 6:
            if (rec == target)
                log_close(rec, 1);
            break;
        default:
            break;
        }
    }
    log_reopen_handles(1);
}

void log_day_check()
{
    const int today = local_day(now());
    if (today == 0)
        return;
    if (log_last_day == 0) {
        log_last_day = today;
        return;
    }
    // Only a later day is a new one: a clock set back over midnight (a
    // time service's correction) would otherwise go back to yesterday's
    // file and come to the same new day a second time.
    if (today <= log_last_day)
        return;
    log_last_day = today;
    log_reopen_all(nullptr, nullptr, 1);
}

int log_set_window_mode(WindowRecord* rec, int echo_on, int write_ini, int ask_file,
                        const std::string& file, int mode, int reload)
{
    if (!rec || !is_logging_kind(rec))
        return 0;
    switch (mode) {
    case 1:
    case 2: {
        const bool on = switch_on(rec, echo_on, write_ini, ask_file, file, mode == 1, reload, false);
        if (on && win_is_record(rec))
            tick_menu(rec, kMenuOn);
        return on ? 1 : 0;
    }
    case 3:
        switch_off(rec, echo_on, write_ini, false);
        tick_menu(rec, kMenuOff);
        return 1;
    case 4: {
        if (rec->log_path.empty())
            return 0;
        if (!log_hooks.confirm_delete ||
            !log_hooks.confirm_delete(rec->hwnd.get(), numbered(kTextDeleteTitle), numbered(kTextDeleteQuestion)))
            return 0;
        // A window that closed while it was asked has left its log as it was.
        if (!win_is_record(rec))
            return 0;
        const bool was = rec->logging != 0;
        if (was)
            log_close(rec, 1);
        close_handle(rec);
        release_others(rec, rec->log_path);
        if (file_exists(rec->log_path, 1))
            file_delete(rec->log_path, 1);
        if (was)
            return log_open(rec, 1);
        return 1;
    }
    case 5: {
        const bool want = default_wanted(rec);
        bool ok = true;
        if (want)
            ok = switch_on(rec, echo_on, 0, 0, "", 0, reload, true);
        else
            switch_off(rec, echo_on, 0, true);
        if (write_ini) {
            std::string key = log_logging_key(rec->name, 0, nullptr);
            ini_write("logging", key.c_str(), nullptr, "");
        }
        if (win_is_record(rec))
            tick_menu(rec, default_entry(rec));
        return ok ? 1 : 0;
    }
    case 6: {
        std::string value;
        log_logging_key(rec->name, 1, &value);
        if (value.empty())
            return log_set_window_mode(rec, echo_on, 0, 0, "", 5, reload);
        if (text_equal_nocase(value, "off"))
            return log_set_window_mode(rec, echo_on, 0, 0, "", 3, 0);
        const bool on = switch_on(rec, echo_on, 0, 0, text_equal_nocase(value, "on") ? "" : value, 0,
                                  reload, true);
        if (win_is_record(rec))
            tick_menu(rec, rec->logging ? kMenuOn : kMenuOff);
        return on ? 1 : 0;
    }
    case 7:
        if (write_ini) {
            std::string key = log_logging_key(rec->name, 0, nullptr);
            ini_write("logging", key.c_str(), nullptr, "");
        }
        close_handle(rec);
        rec->log_path.clear();
        rec->log_text.clear();
        rec->log_words[0] = 0;
        rec->log_words[1] = 0;
        rec->logging = 0;
        return 1;
    default:
        return 0;
    }
}

// ---- Merging ----

int logview_merge(const std::vector<std::string>& sources_in, const std::string& target_in,
                  int delete_merged)
{
    if (sources_in.empty() || target_in.empty())
        return 0;
    std::string target = target_in;
    file_fix_slashes(target);
    {
        std::string folder, name, ext;
        split_path(target, folder, name, ext);
        if (ext.empty())
            target += ".log";
    }
    if (file_is_device(target))
        return 0;

    // Sources in the order of their modification times.
    struct Source {
        std::string path;
        struct timespec mtime;
        std::size_t order;
    };
    std::vector<Source> sources;
    bool target_is_source = false;
    for (std::size_t i = 0; i < sources_in.size(); ++i) {
        struct stat st;
        if (::stat(sources_in[i].c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        sources.push_back({sources_in[i], st.st_mtim, i});
        if (file_same_path(sources_in[i], target))
            target_is_source = true;
    }
    std::stable_sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
        if (a.mtime.tv_sec != b.mtime.tv_sec)
            return a.mtime.tv_sec < b.mtime.tv_sec;
        return a.mtime.tv_nsec < b.mtime.tv_nsec;
    });

    // The windows writing to any of the files close them with their header.
    std::vector<WindowRecord*> closed;
    for (WindowRecord* rec = win_list; rec; rec = rec->next) {
        if (!rec->logging)
            continue;
        bool uses = file_same_path(rec->log_path, target);
        for (const Source& s : sources)
            uses = uses || file_same_path(rec->log_path, s.path);
        if (uses) {
            log_close(rec, 1);
            closed.push_back(rec);
        }
    }

    std::string folder, name, ext;
    split_path(target, folder, name, ext);
    const std::string temp = folder + file_temp_name();
    bool ok = true;
    if (!target_is_source && file_exists(target, 1))
        ok = file_copy(target, temp, 4) == 0;
    for (const Source& s : sources) {
        if (!ok)
            break;
        ok = file_copy(s.path, temp, 4) == 0;
    }
    if (ok) {
        // Make sure the temporary file exists even when every source was empty.
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ok = fd >= 0;
        if (fd >= 0)
            ::close(fd);
    }
    if (ok) {
        int r = log_hooks.merge_replace ? log_hooks.merge_replace(temp, target)
                                        : file_move(temp, target, 2);
        ok = r == 0;
    }
    if (!ok) {
        ::unlink(temp.c_str());
    } else if (delete_merged) {
        for (const Source& s : sources) {
            if (!file_same_path(s.path, target))
                file_delete_via_temp(s.path);
        }
    }

    for (WindowRecord* rec : closed) {
        if (win_is_record(rec))
            log_open(rec, 1);
    }
    return ok ? 1 : 0;
}

// ---- Hooks ----

void log_window_close(WindowRecord* rec)
{
    if (rec->logging)
        log_close(rec, 1);
    close_handle(rec);
}

// Messages about a window's log are echoed in the window in the Info colour.
void log_echo_in_window(WindowRecord* rec, const std::string& text)
{
    if (rec && win_is_record(rec) && rec->hwnd.get())
        echo_line(rec->hwnd.get(), text, kColorInfoText);
}

void log_window_open(WindowRecord* rec)
{
    const int bits = opt(OPT_LOG_RELOAD);
    int reload = 0;
    if (rec->type == kWinChannel)
        reload = bits & 1;
    else if (rec->type == kWinQuery)
        reload = (bits & 2) ? 1 : 0;
    log_set_window_mode(rec, 0, 0, 0, "", 6, reload);
}

namespace {

int g_day_listener = 0;
int g_printed_id = 0;
int g_freeing_id = 0;
int g_home_page_id = 0;
int g_logged_on_id = 0;
int g_link_stage_id = 0;

// A freed window's open log gets its closing header.
void log_record_freeing(WindowRecord* rec)
{
    if (rec->log_file != -1 || rec->logging || !rec->log_pending.empty())
        log_window_close(rec);
}

// The first part of a printed line goes to the window's log; the separator
// line without the log stamp, in Normal text.
void log_printed(const LinePrinted& line)
{
    if (line.event != kPrintStored || !line.first_part)
        return;
    if (!line.rec->logging || print_options.no_log)
        return;
    if (line.separator)
        log_write_line(line.rec, line.text, 1, kColorNormalText);
    else
        log_write_line(line.rec, line.text, 0, line.colour);
}

// A channel's home page, shown nowhere, goes to the channel's log.
void log_home_page(WindowRecord* rec, const std::string& address)
{
    if (!win_is_record(rec) || !rec->logging)
        return;
    log_write_line(rec, text_fill_pattern(text_load_string(3556), {rec->name, address}), 0, kColorNormalText);
}

}  // namespace

void logging_install()
{
    // Each second the gathered lines go to their files, then the date is
    // looked at.
    tick_second.add_once(g_day_listener, kTickLogDay, [] {
        log_flush_all();
        log_day_check();
    });
    line_printed.add_once(g_printed_id, kPrintedLog, log_printed);
    win_record_freeing.add_once(g_freeing_id, kRecordFreeingLog, log_record_freeing);
    channel_home_page.add_once(g_home_page_id, kHomePageLog, log_home_page);
    // The network's name is known once the link is logged on: the logs of
    // its windows move to the names that carry it. When the link ends they
    // follow the name again.
    irc_logged_on.add_once(g_logged_on_id, kLoggedOnLog, [](Connection* conn) { log_reopen_all(nullptr, conn, 3); });
    irc_link_stage.add_once(g_link_stage_id, kStageLog, [](int stage, Connection* conn) {
        if (stage == 2)
            log_reopen_all(nullptr, conn, 4);
    });
}

void logging_uninstall()
{
    tick_second.drop(g_day_listener);
    line_printed.drop(g_printed_id);
    win_record_freeing.drop(g_freeing_id);
    channel_home_page.drop(g_home_page_id);
    irc_logged_on.drop(g_logged_on_id);
    irc_link_stage.drop(g_link_stage_id);
}

namespace {
int g_log_only_listener = 0;
}  // namespace

void log_install()
{
    irc_log_only_line.add_once(g_log_only_listener, kLogOnlyLineLog,
                               [](WindowRecord* rec, const std::string& text, std::uint32_t colour) {
                                   log_write_line(rec, text, 0, colour);
                               });
}
