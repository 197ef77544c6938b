// The settings layer: location, single keys, numbered lists, list files and
// file and folder settings.
#include "core/ini.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/encodings.h"
#include "core/files.h"
#include "core/ini_cache.h"
#include "core/ini_failures.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"

std::string settings_dir;
std::string main_ini_path;
std::string user_settings_dir;
int settings_to_user_dir = 0;
int ini_to_user_dir = 0;
int program_dir_writable = 0;
int private_store_in_ini = 1;
long long ini_cache_settle_ms = 2000;

int (*settings_startup_check)(const std::string& program_path) = nullptr;
Signal<void(const char*, int)> ini_list_file_error;

namespace {
int g_list_cut_line = 0;  // of the last list file read: its first cut entry
}

namespace {

// Settings files are small; anything larger is not read (nor overwritten).
constexpr std::size_t kMaxIniFile = 256u * 1024u * 1024u;
// All five kinds of formatting codes, the plain code included.
constexpr int kAllCodes = 31;
// Lines of list files are kept up to this length; the rest of a longer line is
// dropped rather than read as another line.
constexpr std::size_t kMaxListLine = 2 * kLongTextSize;
constexpr int kMaxDefaultsDepth = 32;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool ends_with_ini(const std::string& path)
{
    return path.size() >= 4 && text_equal_nocase(std::string_view(path).substr(path.size() - 4), ".ini");
}

// The UTF-8 byte-order mark some editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Takes a byte-order mark off the start of a file's text; the mark taken, or "".
std::string take_byte_order_mark(std::string& text)
{
    if (text.compare(0, kByteOrderMark.size(), kByteOrderMark) != 0)
        return std::string();
    text.erase(0, kByteOrderMark.size());
    return std::string(kByteOrderMark);
}

// ---- Name and value cleaning ----

// Copies a section or key name, removes formatting codes, replaces the
// characters an ini name can't hold by "~" and trims blanks. False when nothing
// is left.
bool clean_name(const char* in, bool is_key, std::string& out)
{
    buf_copy(out, kLongTextSize, in);
    text_strip_codes(out, kAllCodes);
    for (char& c : out)
        if (c == '[' || c == ']' || c == '\r' || c == '\n' || (is_key && c == '='))
            c = '~';
    out = std::string(trim(out));
    return !out.empty();
}

void clean_value(std::string_view in, std::string& out)
{
    buf_copy(out, kLongTextSize, in);
    text_strip_codes(out, kAllCodes);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = '~';
}

// ---- The ini document: a file as its lines ----

struct IniDoc {
    std::vector<std::string> lines;  // without line ends
    std::string eol = "\n";
    bool bom = false;
};

// Splits text into lines. Records the line end the file uses.
void split_lines(const std::string& text, std::vector<std::string>& lines, std::string* eol, bool* bom)
{
    std::size_t start = 0;
    if (bom && text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        *bom = true;
        start = 3;
    }
    bool eol_seen = false;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::size_t cut = end;
        if (nl != std::string::npos && cut > start && text[cut - 1] == '\r')
            --cut;
        if (eol && nl != std::string::npos && !eol_seen) {
            *eol = cut != end ? "\r\n" : "\n";
            eol_seen = true;
        }
        lines.emplace_back(text, start, cut - start);
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
}

// ---- The document cache ----
//
// Every read used to open, read and split the file again, and check its path
// for devices on the way: a start reads the main file a few hundred times.
// A document read once is kept with the status of the file it came from (the
// file, its size and change times) and served again while one stat of the
// path gives the same status; our own writes keep the document they saved.
// A path that held a kept document is a plain file outside the device names,
// so a hit needs no device check; a changed status loads afresh.
//
// File times are coarse (a clock tick, whole seconds on some file systems),
// so a file changed twice within one tick keeps its times. Until its change
// time lies far enough in the past (ini_cache_settle_ms) a kept document is
// therefore compared with the file's text on every use; after one such
// comparison made later than that, any further change must show in the
// status.

// Whether no change can any more be made that keeps these times.
bool stamp_settled(const FileStamp& s)
{
    return file_stamp_settled(s, ini_cache_settle_ms);
}

using DocPtr = std::shared_ptr<const IniDoc>;

struct CachedDoc {
    FileStamp stamp;
    std::shared_ptr<const std::string> text;  // the file as read, for the comparison
    DocPtr doc;
    bool settled = false;
};

// Settings files are few and small; scripts can read any number of files of
// any size, so a large file is not kept at all and the cache is emptied
// when it would hold too many files or too many bytes.
constexpr std::size_t kMaxCachedDocs = 64;
constexpr std::size_t kMaxCachedDocBytes = 1024u * 1024u;
constexpr std::size_t kMaxCachedBytes = 8u * 1024u * 1024u;

// One file too large for the cache is kept on its own, the last one read,
// without its text: a script that reads key after key of a large ini file
// (a store of thousands of entries) splits it once instead of at every key.
// It is kept only once its stamp is settled, so no comparison with its text
// is ever needed.
constexpr std::size_t kMaxLargeDocBytes = 32u * 1024u * 1024u;
struct LargeDoc {
    std::string path;
    FileStamp stamp;
    DocPtr doc;
};

// Reads can come from worker threads (the SSL settings).
std::mutex g_doc_cache_lock;
std::unordered_map<std::string, CachedDoc> g_doc_cache;
std::size_t g_doc_cache_bytes = 0;  // the texts kept, each counted twice (text and lines)
LargeDoc g_large_doc;

void forget_locked(const std::string& path)
{
    if (g_large_doc.doc && g_large_doc.path == path)
        g_large_doc = LargeDoc{};
    auto it = g_doc_cache.find(path);
    if (it == g_doc_cache.end())
        return;
    g_doc_cache_bytes -= 2 * it->second.text->size();
    g_doc_cache.erase(it);
}

void cache_forget(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_doc_cache_lock);
    forget_locked(path);
}

// The main settings file as last read or written, kept apart from the
// cache (which may drop it): when the file is deleted while the program
// runs, or its folder with it, the next write starts from this copy, so the
// sections that only other steps save (or that nobody saves, as a hand's
// or a script's) are written again with it instead of being lost.
struct KeptMain {
    std::string path;
    DocPtr doc;
};
KeptMain g_kept_main;

void cache_clear()
{
    std::lock_guard<std::mutex> hold(g_doc_cache_lock);
    g_doc_cache.clear();
    g_doc_cache_bytes = 0;
    g_large_doc = LargeDoc{};
    g_kept_main = KeptMain{};
}

void cache_put(const std::string& path, const FileStamp& stamp, std::string&& text, DocPtr doc)
{
    if (text.size() > kMaxCachedDocBytes) {
        std::lock_guard<std::mutex> hold(g_doc_cache_lock);
        forget_locked(path);
        if (text.size() <= kMaxLargeDocBytes && stamp_settled(stamp))
            g_large_doc = LargeDoc{path, stamp, std::move(doc)};
        return;
    }
    const std::size_t bytes = 2 * text.size();
    CachedDoc entry{stamp, std::make_shared<const std::string>(std::move(text)), std::move(doc), stamp_settled(stamp)};
    std::lock_guard<std::mutex> hold(g_doc_cache_lock);
    forget_locked(path);
    if (g_doc_cache.size() >= kMaxCachedDocs || g_doc_cache_bytes + bytes > kMaxCachedBytes) {
        g_doc_cache.clear();
        g_doc_cache_bytes = 0;
    }
    g_doc_cache.emplace(path, std::move(entry));
    g_doc_cache_bytes += bytes;
}

// The document of a settings file argument ("" is the main file), from the
// cache when the file is unchanged. path receives the resolved path. 1
// loaded, 0 missing (doc is an empty document), -1 unreadable, -2 not a
// usable settings path. doc is never null.
int doc_read(const std::string& file, std::string& path, DocPtr& doc)
{
    static const DocPtr empty = std::make_shared<const IniDoc>();
    doc = empty;
    const std::string& f = file.empty() ? main_ini_path : file;
    if (!file_resolve_file_path(f, path))
        return -2;
    FileStamp stamp;
    const bool plain = file_stamp(path, stamp);
    CachedDoc known;
    if (plain) {
        std::lock_guard<std::mutex> hold(g_doc_cache_lock);
        if (g_large_doc.doc && g_large_doc.path == path && g_large_doc.stamp == stamp) {
            doc = g_large_doc.doc;
            return 1;
        }
        auto it = g_doc_cache.find(path);
        if (it != g_doc_cache.end() && it->second.stamp == stamp) {
            if (it->second.settled) {
                doc = it->second.doc;
                return 1;
            }
            known = it->second;
        }
    }
    if (!known.doc) {
        cache_forget(path);
        if (file_is_device(path))
            return -2;
    }
    std::string text;
    int r = file_read_all(path, text, kMaxIniFile);
    if (r <= 0) {
        cache_forget(path);
        return r;
    }
    DocPtr fresh = known.doc;
    if (!fresh || *known.text != text) {
        auto parsed = std::make_shared<IniDoc>();
        split_lines(text, parsed->lines, &parsed->eol, &parsed->bom);
        fresh = std::move(parsed);
    }
    if (plain)
        cache_put(path, stamp, std::move(text), fresh);
    doc = std::move(fresh);
    return 1;
}

void keep_main(const std::string& path, const DocPtr& doc)
{
    std::lock_guard<std::mutex> hold(g_doc_cache_lock);
    if (g_kept_main.path != path)
        g_kept_main.path = path;
    g_kept_main.doc = doc;
}

// doc_read, keeping the main settings file's document.
int doc_get(const std::string& file, std::string& path, DocPtr& doc)
{
    const int r = doc_read(file, path, doc);
    if (r == 1 && (file.empty() || file == main_ini_path))
        keep_main(path, doc);
    return r;
}

// The kept copy of the main settings file when `path` is that file and
// the copy holds something.
DocPtr kept_main_of(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_doc_cache_lock);
    if (g_kept_main.doc && g_kept_main.path == path && !g_kept_main.doc->lines.empty())
        return g_kept_main.doc;
    return nullptr;
}

// Makes each missing folder of a file's path, from the top down.
void make_folders_of(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        file_make_dir(path.substr(0, slash));
}


bool doc_save(const std::string& path, const IniDoc& doc)
{
    std::string text;
    if (doc.bom)
        text = kByteOrderMark;
    for (const std::string& line : doc.lines) {
        text += line;
        text += doc.eol;
    }
    cache_forget(path);
    if (file_safe_save(path, text, 0) == 0)
        return false;
    auto saved = std::make_shared<const IniDoc>(doc);
    {
        std::lock_guard<std::mutex> hold(g_doc_cache_lock);
        if (g_kept_main.path == path)
            g_kept_main.doc = saved;
    }
    FileStamp stamp;
    if (file_stamp(path, stamp))
        cache_put(path, stamp, std::move(text), saved);
    return true;
}

// Before anything is written into the main settings file: the file, when it
// is gone, is written again from its kept copy. True when it was.
bool restore_main_if_gone(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    DocPtr kept = kept_main_of(path);
    if (!kept)
        return false;
    make_folders_of(path);
    return doc_save(path, *kept);
}

// The document as a copy to change and save. A main settings file that is
// gone is first written again from its kept copy.
int doc_load(const std::string& file, std::string& path, IniDoc& out)
{
    DocPtr doc;
    int r = doc_get(file, path, doc);
    if (r == 0 && restore_main_if_gone(path))
        r = doc_get(file, path, doc);
    out = *doc;
    return r;
}

bool line_section(std::string_view line, std::string_view& name)
{
    std::string_view t = trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    std::size_t close = t.rfind(']');
    if (close == std::string_view::npos || close == 0)
        return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

// A line "name=value". Comment lines (";...") are key lines too, but only a key
// name that itself begins with ";" can match one, so they never shadow a setting
// and a write of such a key finds its line again instead of adding another.
bool line_key(std::string_view line, std::string_view& key, std::string_view& value)
{
    std::string_view t = trim(line);
    if (t.empty())
        return false;
    std::string_view unused;
    if (line_section(t, unused))
        return false;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

bool is_blank(const std::string& line)
{
    return trim(line).empty();
}

// A section or key name as names are compared: the case of every letter
// ignored, Turkish and other letters beyond A to Z too ("ŞEHİR" is
// "şehir"), the dotless ı apart from i.
std::string name_key(std::string_view name) { return text_fold_case(name, false); }

// Index of the first section of that name, or -1; end receives the index of the
// next section line (or the line count).
long find_section(const IniDoc& doc, std::string_view name, std::size_t& end)
{
    std::string_view n;
    long found = -1;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        if (!line_section(doc.lines[i], n))
            continue;
        if (found >= 0) {
            end = i;
            return found;
        }
        if (text_equal_folded(n, name))
            found = static_cast<long>(i);
    }
    end = doc.lines.size();
    return found;
}

// A stored value as the read gives it: surrounding matching quotes removed.
std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

// A value longer than the reader's buffer ends before the letter that would
// not fit whole: half a letter would come back as a broken byte. A value
// is text and ends at its first zero byte, as text read from any file does.
std::string cut(std::string_view v, std::size_t capacity)
{
    v = v.substr(0, v.find('\0'));
    return std::string(v.substr(0, utf8_cut_length(v, capacity)));
}

// The keys of one section: folded name -> line of its first occurrence.
struct SectionIndex {
    long header = -1;
    std::size_t end = 0;
    std::unordered_map<std::string, std::size_t> keys;
};

SectionIndex index_section(const IniDoc& doc, std::string_view section)
{
    SectionIndex idx;
    idx.header = find_section(doc, section, idx.end);
    if (idx.header < 0)
        return idx;
    std::string_view k, v;
    for (std::size_t i = static_cast<std::size_t>(idx.header) + 1; i < idx.end; ++i)
        if (line_key(doc.lines[i], k, v))
            idx.keys.emplace(name_key(k), i);
    return idx;
}

// The index of a section of a document read before on this thread: a script
// that reads the keys of a large section one by one indexes it once. A
// document never changes once read (a changed file gives a new one), so the
// document itself tells whether an index is still good. The last few sections
// read are kept with their indexes, so reads that take turns between sections
// (a window's place, then its font) do not index them again each time.
const SectionIndex& cached_section_index(const DocPtr& doc, const std::string& section)
{
    struct Kept {
        DocPtr doc;
        std::string section;
        SectionIndex index;
    };
    constexpr std::size_t kKept = 4;
    thread_local Kept kept[kKept];
    thread_local std::size_t next = 0;
    for (Kept& k : kept)
        if (k.doc == doc && k.section == section)
            return k.index;
    Kept& k = kept[next];
    next = (next + 1) % kKept;
    k.index = index_section(*doc, section);
    k.doc = doc;
    k.section = section;
    return k.index;
}

// The stored value of a key in its read form (cut at 4,150); false when absent.
bool stored_value(const IniDoc& doc, const SectionIndex& idx, const std::string& key, std::string& value,
                  std::string* raw = nullptr)
{
    auto it = idx.keys.find(name_key(key));
    if (it == idx.keys.end())
        return false;
    std::string_view k, v;
    line_key(doc.lines[it->second], k, v);
    value = cut(unquote(v), kLongText);
    if (raw)
        *raw = std::string(v);
    return true;
}

// Whether a stored value (as the line holds it) already is the one to write.
bool holds_value(std::string_view stored, const std::string& value)
{
    return stored == value || cut(unquote(stored), kLongText) == value;
}

// Whether sets and deletes would leave the file's kept document as it is, so a
// write that changes nothing neither copies nor saves it.
bool changes_nothing(const std::string& file, const std::string& section,
                     const std::vector<std::pair<std::string, std::string>>& sets,
                     const std::vector<std::string>& deletes)
{
    std::string path;
    DocPtr held;
    if (doc_get(file, path, held) <= 0)
        return false;
    const SectionIndex& idx = cached_section_index(held, section);
    for (const auto& [key, value] : sets) {
        auto it = idx.keys.find(name_key(key));
        if (it == idx.keys.end())
            return false;
        std::string_view k, v;
        line_key(held->lines[it->second], k, v);
        if (!holds_value(v, value))
            return false;
    }
    for (const std::string& key : deletes)
        if (idx.keys.count(name_key(key)))
            return false;
    return true;
}

// Sets and deletes keys of one section in one pass. Sets replace the first line
// of their key in place or go after the last non-blank line of the section (a
// missing section is added at the end of the file). Returns whether anything
// changed.
bool doc_apply(IniDoc& doc, const std::string& section, const std::vector<std::pair<std::string, std::string>>& sets,
               const std::vector<std::string>& deletes)
{
    SectionIndex idx = index_section(doc, section);
    bool changed = false;
    std::vector<std::string> inserts;
    std::vector<bool> drop;
    for (const auto& [key, value] : sets) {
        auto it = idx.keys.find(name_key(key));
        if (it == idx.keys.end()) {
            inserts.push_back(key + "=" + value);
            continue;
        }
        std::string_view k, v;
        line_key(doc.lines[it->second], k, v);
        if (holds_value(v, value))
            continue;
        doc.lines[it->second] = std::string(k) + "=" + value;
        changed = true;
    }
    if (idx.header >= 0 && !deletes.empty()) {
        drop.assign(doc.lines.size(), false);
        for (const std::string& key : deletes) {
            auto it = idx.keys.find(name_key(key));
            if (it != idx.keys.end() && !drop[it->second]) {
                drop[it->second] = true;
                changed = true;
            }
        }
    }
    if (idx.header < 0) {
        if (inserts.empty())
            return changed;
        if (!doc.lines.empty() && !is_blank(doc.lines.back()))
            doc.lines.emplace_back();
        doc.lines.push_back("[" + section + "]");
        for (std::string& line : inserts)
            doc.lines.push_back(std::move(line));
        return true;
    }
    if (inserts.empty() && drop.empty())
        return changed;
    std::size_t header = static_cast<std::size_t>(idx.header);
    std::size_t insert_at = header + 1;
    for (std::size_t i = header + 1; i < idx.end; ++i)
        if ((drop.empty() || !drop[i]) && !is_blank(doc.lines[i]))
            insert_at = i + 1;
    std::vector<std::string> out;
    out.reserve(doc.lines.size() + inserts.size());
    for (std::size_t i = 0; i <= doc.lines.size(); ++i) {
        if (i == insert_at)
            for (std::string& line : inserts)
                out.push_back(std::move(line));
        if (i == doc.lines.size())
            break;
        if (drop.empty() || !drop[i])
            out.push_back(std::move(doc.lines[i]));
    }
    doc.lines.swap(out);
    return changed || !inserts.empty();
}

// Removes the first section of that name (its header and every line up to the
// next section).
void doc_remove_section(IniDoc& doc, const SectionIndex& idx)
{
    doc.lines.erase(doc.lines.begin() + idx.header, doc.lines.begin() + static_cast<long>(idx.end));
}

// Names, each ended by a zero byte, as long as whole names fit the capacity.
int put_name_list(const std::vector<std::string_view>& names, std::string& dest, std::size_t capacity)
{
    for (std::string_view n : names) {
        if (dest.size() + n.size() + 1 > capacity)
            break;
        dest.append(n);
        dest += '\0';
    }
    return static_cast<int>(dest.size());
}

// The key of one entry of a numbered list, cleaned as a key name.
bool numbered_key(const std::string& prefix, int index, std::string& key)
{
    std::string raw = prefix + std::to_string(index);
    return clean_name(raw.c_str(), true, key);
}

// Keys prefix+start upward, as long as each is present with a non-empty value.
std::vector<std::string> stale_keys(const IniDoc& doc, const SectionIndex& idx, const std::string& prefix, int start)
{
    std::vector<std::string> keys;
    if (idx.header < 0 || start < 0)
        return keys;
    for (long i = start; i <= static_cast<long>(start) + static_cast<long>(idx.keys.size()); ++i) {
        std::string key, value;
        if (!numbered_key(prefix, static_cast<int>(i), key) || !stored_value(doc, idx, key, value) || value.empty())
            break;
        keys.push_back(key);
    }
    return keys;
}

// ---- List files ----

struct ListLine {
    std::string text;
    bool had_lf = false;
};

void split_list_lines(const std::string& text, std::vector<ListLine>& lines, std::string& eol, std::size_t max_len)
{
    std::size_t start = 0;
    bool eol_seen = false;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::size_t cut_at = end;
        if (nl != std::string::npos && cut_at > start && text[cut_at - 1] == '\r')
            --cut_at;
        if (nl != std::string::npos && !eol_seen) {
            eol = cut_at != end ? "\r\n" : "\n";
            eol_seen = true;
        }
        ListLine line;
        line.text.assign(text, start, std::min(cut_at - start, max_len));
        line.had_lf = nl != std::string::npos;
        lines.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
}

// A line that opens the list section under a header (given in lower case):
// it holds the header and no "=". The reader, the writer and the section
// remover share the rule, so a header that a hand put blanks or a note
// around is the same section to all three.
bool is_list_header(std::string_view t, std::string_view header_lower)
{
    return t.find('=') == std::string_view::npos && text_lower_copy(t).find(header_lower) != std::string::npos;
}

// A line that ends a section: it holds "[" and no "=".
bool ends_list_section(std::string_view t)
{
    return t.find('=') == std::string_view::npos && t.find('[') != std::string_view::npos;
}

// The indexes of the lines that hold the list under a header: the lines of
// every section with that header, in file order (a file edited by hand may
// hold the section twice; a save writes the lines of both back as one).
// An ini file read without a header: its lines from the top to the first
// section line. Any other file: every line. Empty when a header is asked
// for and the file has none.
std::vector<std::size_t> list_section_lines(const std::vector<ListLine>& lines, bool is_ini, const char* header)
{
    std::vector<std::size_t> out;
    const bool by_header = is_ini && header && *header;
    const std::string h = by_header ? text_lower_copy(header) : std::string();
    bool inside = !by_header;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = lines[i].text;
        if (by_header && is_list_header(t, h)) {
            inside = true;
            continue;
        }
        if (inside && is_ini && ends_list_section(t)) {
            if (!by_header)
                break;
            inside = false;
        }
        if (inside)
            out.push_back(i);
    }
    return out;
}

// Writes the lines without the section(s) under header. Returns the
// pending-empty-line flag: 1 when the kept text ended with an empty line or
// nothing was kept.
int strip_section(const std::vector<ListLine>& lines, std::string_view header, std::string& out, const std::string& eol)
{
    const std::string h = text_lower_copy(header);
    int pending = 1;
    bool skipping = false;
    bool written = false;
    for (const ListLine& line : lines) {
        std::string_view t = line.text;
        if (is_list_header(t, h)) {
            skipping = true;
            continue;
        }
        if (skipping) {
            if (!ends_list_section(t))
                continue;
            skipping = false;
        }
        if (t.empty()) {
            pending = 1;
            continue;
        }
        if (written && pending)
            out += eol;
        out.append(t);
        if (line.had_lf)
            out += eol;
        written = true;
        pending = 0;
    }
    return pending;
}

// Reading a list file keeps at most a long text of each line, so a line
// longer than that is held cut. Writing the list back must not shorten such a
// line when nobody changed it: the old file still holds the whole line, and
// an entry that still reads exactly as its cut (leading blanks aside, which
// the script loaders re-indent) is written whole again.
class LongEntryKeeper {
    static std::string_view blanks_off(std::string_view s)
    {
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        return s.substr(i);
    }

public:
    // Takes the over-long entries of the old file's list: the section under
    // the header (or, without one, the whole file) read as the loader does.
    void take(const std::vector<ListLine>& lines, bool is_ini, const char* header)
    {
        for (const std::size_t i : list_section_lines(lines, is_ini, header)) {
            std::string_view entry = lines[i].text;
            if (is_ini) {
                std::size_t eq = entry.find('=');
                if (eq == std::string_view::npos)
                    continue;
                entry.remove_prefix(eq + 1);
            }
            if (entry.size() > kLongText)
                long_.emplace_back(entry);
        }
        used_.assign(long_.size(), false);
        // Looked up by the cut they were read as, and by its start: a file
        // of many long lines costs about one look-up per entry.
        for (std::size_t k = 0; k < long_.size(); ++k) {
            const std::string_view cut = cut_of(k);
            exact_[cut].ks.push_back(k);
            if (cut.size() >= kHead)
                head_[cut.substr(0, kHead)].ks.push_back(k);
        }
    }

    // The text to write for an entry: the whole old line when the entry is
    // its unchanged cut, else the entry itself.
    const std::string& whole(const std::string& text, std::string& out)
    {
        if (long_.empty())
            return text;
        const std::string_view body = blanks_off(text);
        if (body.empty())
            return text;
        std::size_t found = kNone;
        if (auto it = exact_.find(body); it != exact_.end())
            found = it->second.first_unused(used_);
        // Cut again after more leading blanks were put in (perhaps inside a
        // letter): as long as a line is held, and the start of the old one.
        if (found == kNone && text.size() + 3 >= kLongText && body.size() >= kHead) {
            if (auto it = head_.find(body.substr(0, kHead)); it != head_.end()) {
                Bucket& b = it->second;
                b.first_unused(used_);
                int tries = 0;
                for (std::size_t i = b.next; i < b.ks.size() && tries < kMaxTries; ++i) {
                    const std::size_t k = b.ks[i];
                    ++tries;
                    if (used_[k])
                        continue;
                    if (blanks_off(long_[k]).substr(0, body.size()) == body) {
                        found = k;
                        break;
                    }
                }
            }
        }
        if (found == kNone)
            return text;
        used_[found] = true;
        out.assign(text, 0, text.size() - body.size());
        out.append(blanks_off(long_[found]));
        return out;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kHead = 1024;
    static constexpr int kMaxTries = 64;

    // Entries in file order; those before `next` are all used.
    struct Bucket {
        std::vector<std::size_t> ks;
        std::size_t next = 0;
        std::size_t first_unused(const std::vector<bool>& used)
        {
            while (next < ks.size() && used[ks[next]])
                ++next;
            return next < ks.size() ? ks[next] : kNone;
        }
    };

    std::string_view cut_of(std::size_t k) const
    {
        const std::string_view old = long_[k];
        return blanks_off(old.substr(0, utf8_cut_length(old, kLongText)));
    }

    std::vector<std::string> long_;
    std::vector<bool> used_;
    std::unordered_map<std::string_view, Bucket> exact_;
    std::unordered_map<std::string_view, Bucket> head_;
};

// ---- Defaults ----

bool dir_is_empty(const std::string& path)
{
    DIR* d = ::opendir(path.c_str());
    if (!d)
        return true;
    bool empty = true;
    while (struct dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(d);
    return empty;
}

// Copies the files and folders of from into to (both ending in "/"). Links to
// plain files are copied as files; other links, devices and pipes are skipped.
void copy_tree(const std::string& from, const std::string& to, int depth)
{
    if (depth > kMaxDefaultsDepth)
        return;
    std::vector<std::string> names;
    if (!file_list_dir(from, names))
        return;
    for (const std::string& n : names) {
        std::string src = from + n;
        std::string dst = to + n;
        struct stat lst;
        if (::lstat(src.c_str(), &lst) != 0)
            continue;
        if (S_ISDIR(lst.st_mode)) {
            if (file_make_dir(dst))
                copy_tree(src + "/", dst + "/", depth + 1);
            continue;
        }
        struct stat st;
        if (::stat(src.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            file_copy(src, dst, 1);
    }
}

std::string home_folder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    struct passwd pw;
    struct passwd* result = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
        return result->pw_dir;
    return std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Location

int file_user_dir(std::string& out, int flags)
{
    out.clear();
    const char* var = nullptr;
    const char* fallback = nullptr;
    if (flags & 1) {
        var = "XDG_CONFIG_HOME";
        fallback = "/.config";
    } else if (flags & 2) {
        var = "XDG_DATA_HOME";
        fallback = "/.local/share";
    } else {
        return 0;
    }
    std::string base;
    const char* value = std::getenv(var);
    if (value && value[0] == '/') {
        base = value;
    } else {
        std::string home = home_folder();
        if (home.empty())
            return 0;
        base = home + fallback;
    }
    file_fix_slashes(base);
    if (base.size() > kMediumText)
        return 0;
    // The configuration folder may not exist yet on a new account.
    std::size_t pos = 1;
    while (pos <= base.size()) {
        std::size_t slash = base.find('/', pos);
        if (slash == std::string::npos)
            slash = base.size();
        std::string partial = base.substr(0, slash);
        struct stat st;
        if (::stat(partial.c_str(), &st) != 0 && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return 0;
        pos = slash + 1;
    }
    if (!file_exists(base, 2))
        return 0;
    file_add_trailing_slash(base);
    if (flags & 4)
        base += "kest/";
    out = base;
    return 1;
}

int settings_locate()
{
    settings_dir.clear();
    main_ini_path.clear();
    user_settings_dir.clear();
    settings_to_user_dir = 0;
    ini_to_user_dir = 0;
    program_dir_writable = 0;

    const char* u3_exec = std::getenv("U3_HOST_EXEC_PATH");
    const char* u3_data = std::getenv("U3_APP_DATA_PATH");
    if (u3_exec && u3_data && *u3_exec && *u3_data) {
        settings_dir = u3_data;
        file_add_trailing_slash(settings_dir);
        main_ini_path = settings_dir + "kest.ini";
        return 1;
    }

    std::string prog = file_program_path();
    if (prog.empty() || prog.size() > kMediumText)
        return 0;
    std::size_t slash = prog.rfind('/');
    if (slash == std::string::npos)
        return 0;
    settings_dir = prog.substr(0, slash + 1);
    main_ini_path = settings_dir + "kest.ini";

    file_user_dir(user_settings_dir, 1 | 4);

    std::string probe = settings_dir + file_temp_name();
    if (::mkdir(probe.c_str(), 0700) == 0 && ::rmdir(probe.c_str()) == 0)
        program_dir_writable = 1;

    if (settings_startup_check && !settings_startup_check(prog))
        return 0;

    if (!program_dir_writable || !file_exists(main_ini_path, 1)) {
        settings_to_user_dir = 1;
        ini_to_user_dir = 1;
    }
    return 1;
}

int ini_copy_defaults()
{
    if (!user_settings_dir.empty() && (settings_to_user_dir || ini_to_user_dir)) {
        if (file_make_dir(user_settings_dir)) {
            if (settings_to_user_dir)
                settings_dir = user_settings_dir;
            if (ini_to_user_dir)
                main_ini_path = user_settings_dir + "kest.ini";
        }
    }
    if (!settings_dir.empty() && dir_is_empty(settings_dir)) {
        std::string defaults = file_program_dir() + "defaults/";
        if (file_program_dir().size() > 0 && file_exists(defaults, 2) && file_make_dir(settings_dir))
            copy_tree(defaults, settings_dir, 0);
    }
    file_clear_readonly(main_ini_path);
    return 1;
}

// ---------------------------------------------------------------------------
// Single keys

static int write_one(const char* section, const char* key, const char* value, const std::string& file)
{
    if (!section && !key && !value) {
        // Every write is already on disk: only the kept copies go.
        cache_clear();
        return 1;
    }
    if (!section)
        return 0;
    std::string sec, k, v;
    if (!clean_name(section, false, sec))
        return 1;
    if (key && !clean_name(key, true, k))
        return 1;
    const bool has_value = value && *value;
    if (has_value)
        clean_value(value, v);
    if (key && !(has_value && v.empty()) &&
        (has_value ? changes_nothing(file, sec, {{k, v}}, {}) : changes_nothing(file, sec, {}, {k})))
        return 1;
    std::string path;
    IniDoc doc;
    int loaded = doc_load(file, path, doc);
    if (loaded == -2)
        return 0;
    if (has_value && v.empty())
        return 1;
    if (loaded < 0)
        return 0;  // never overwrite a file that could not be read
    SectionIndex idx = index_section(doc, sec);

    if (!key) {
        // The whole section goes; a section without keys is left alone.
        if (idx.header < 0 || (!has_value && idx.keys.empty()))
            return 1;
        doc_remove_section(doc, idx);
        return doc_save(path, doc) ? 1 : 0;
    }
    std::string stored;
    if (has_value) {
        if (!doc_apply(doc, sec, {{k, v}}, {}))
            return 1;
        return doc_save(path, doc) ? 1 : 0;
    }
    if (!stored_value(doc, idx, k, stored) || stored.empty())
        return 1;
    doc_apply(doc, sec, {}, {k});
    return doc_save(path, doc) ? 1 : 0;
}

// Several keys of one section, each set or (with an empty value) deleted as
// write_one does it, in one rewrite of the file.
static int write_keys(const char* section, const std::vector<std::pair<std::string, std::string>>& keys,
                      const std::string& file)
{
    std::string sec;
    if (!section || !clean_name(section, false, sec))
        return section ? 1 : 0;
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> deletes;
    for (const auto& [key, value] : keys) {
        std::string k, v;
        if (!clean_name(key.c_str(), true, k))
            continue;
        if (value.empty()) {
            deletes.push_back(k);
            continue;
        }
        clean_value(value, v);
        if (!v.empty())
            sets.emplace_back(k, v);
    }
    if ((sets.empty() && deletes.empty()) || changes_nothing(file, sec, sets, deletes))
        return 1;
    std::string path;
    IniDoc doc;
    const int loaded = doc_load(file, path, doc);
    if (loaded < 0)
        return 0;  // never overwrite a file that could not be read
    if (!doc_apply(doc, sec, sets, deletes))
        return 1;
    return doc_save(path, doc) ? 1 : 0;
}

int ini_read(const char* section, const char* key, const char* def, std::string& dest, std::size_t size,
             const std::string& file)
{
    dest.clear();
    std::size_t capacity = buf_text_capacity(size);
    std::string sec, k;
    if (section && !clean_name(section, false, sec))
        return 0;
    if (section && key && !clean_name(key, true, k))
        return 0;

    std::string fallback = def ? def : "";
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.pop_back();

    std::string path;
    DocPtr held;
    bool loaded = doc_get(file, path, held) > 0;
    const IniDoc& doc = *held;

    if (!section || !key) {
        if (!loaded)
            return 0;
        std::vector<std::string_view> names;
        if (!section) {
            std::string_view n;
            for (const std::string& line : doc.lines)
                if (line_section(line, n))
                    names.push_back(n);
        } else {
            std::size_t end = 0;
            long header = find_section(doc, sec, end);
            std::string_view kk, vv;
            if (header >= 0)
                for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
                    if (line_key(doc.lines[i], kk, vv) && !kk.empty() && kk.front() != ';')
                        names.push_back(kk);
        }
        return put_name_list(names, dest, capacity);
    }

    std::string value;
    if (loaded) {
        const SectionIndex& idx = cached_section_index(held, sec);
        std::string_view kk, vv;
        auto it = idx.keys.find(name_key(k));
        if (it != idx.keys.end() && line_key(doc.lines[it->second], kk, vv))
            value = std::string(unquote(vv));
        else
            value = fallback;
    } else {
        value = fallback;
    }
    dest = cut(value, capacity);
    return static_cast<int>(dest.size());
}

int ini_read_section(const char* section, std::size_t names_size, std::size_t value_size,
                     std::vector<std::pair<std::string, std::string>>& out, const std::string& file)
{
    out.clear();
    std::string sec;
    if (!section || !clean_name(section, false, sec))
        return 0;
    std::string path;
    DocPtr held;
    if (doc_get(file, path, held) <= 0)
        return 0;
    const IniDoc& doc = *held;
    // The names as the name list gives them, then each one's value as a read
    // of that key gives it: the file is read and indexed once for them all.
    std::size_t end = 0;
    const long header = find_section(doc, sec, end);
    if (header < 0)
        return 0;
    std::vector<std::string_view> names;
    std::string_view kk, vv;
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
        if (line_key(doc.lines[i], kk, vv) && !kk.empty() && kk.front() != ';')
            names.push_back(kk);
    const std::size_t names_capacity = buf_text_capacity(names_size);
    const std::size_t value_capacity = buf_text_capacity(value_size);
    const SectionIndex idx = index_section(doc, sec);
    std::size_t used = 0;
    for (std::string_view n : names) {
        if (used + n.size() + 1 > names_capacity)
            break;
        used += n.size() + 1;
        std::string value, k;
        if (clean_name(std::string(n).c_str(), true, k)) {
            auto it = idx.keys.find(name_key(k));
            if (it != idx.keys.end() && line_key(doc.lines[it->second], kk, vv))
                value = cut(unquote(vv), value_capacity);
        }
        out.emplace_back(std::string(n), std::move(value));
    }
    return static_cast<int>(out.size());
}

int ini_is_section_line(const char* line)
{
    if (!line || line[0] != '[')
        return 0;
    std::string_view t(line);
    std::size_t end = t.find_first_of("\r\n");
    if (end != std::string_view::npos)
        t = t.substr(0, end);
    std::size_t close = t.rfind(']');
    if (close == std::string_view::npos)
        return 0;
    for (std::size_t i = close + 1; i < t.size(); ++i)
        if (t[i] != ' ' && t[i] != '\t')
            return 0;
    return 1;
}

void file_clear_readonly(const std::string& path)
{
    if (path.empty())
        return;
    std::string p = path;
    file_abs_settings_dir(p);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (!(st.st_mode & S_IWUSR) && st.st_uid == ::geteuid())
        ::chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// ---------------------------------------------------------------------------
// Numbered lists

StringNode* ini_read_numbered_list(const char* section, const char* prefix, StringNode* old_list,
                                   const std::string& file, int mode)
{
    strlist_free(&old_list);
    std::string sec, path;
    if (!section || !prefix || !clean_name(section, false, sec))
        return nullptr;
    DocPtr held;
    if (doc_get(file, path, held) <= 0)
        return nullptr;
    const IniDoc& doc = *held;
    SectionIndex idx = index_section(doc, sec);
    if (idx.header < 0)
        return nullptr;

    StringNode* head = nullptr;
    std::string pre = prefix;
    for (int i = 0;; ++i) {
        std::string key, value;
        if (!numbered_key(pre, i, key) || !stored_value(doc, idx, key, value) || value.empty())
            break;
        std::string entry;
        switch (mode) {
        case 1:
            if (value.find("SERVER:") != std::string::npos) {
                entry = value;
            } else {
                std::size_t colon = value.find(':');
                if (colon == std::string::npos || colon + 1 >= value.size())
                    continue;
                std::string host = value.substr(0, colon);
                entry = host + "SERVER:" + host + ":" + value.substr(colon + 1);
            }
            break;
        case 2:
            if (value.find("URL:") == std::string::npos)
                continue;
            entry = value;
            break;
        case 3:
            if (value.find(" : ") == std::string::npos)
                continue;
            entry = value;
            break;
        default:
            entry = value;
            break;
        }
        StringNode* next = strlist_append(head, std::string_view(entry), 0);
        if (next)
            head = next;
    }
    return head;
}

static int delete_numbered_from(const char* section, const char* prefix, int start, const std::string& file)
{
    std::string sec, path;
    if (!section || !prefix || !clean_name(section, false, sec))
        return 1;
    IniDoc doc;
    int loaded = doc_load(file, path, doc);
    if (loaded <= 0)
        return loaded == 0 ? 1 : 0;
    SectionIndex idx = index_section(doc, sec);
    std::vector<std::string> deletes = stale_keys(doc, idx, prefix, start);
    if (deletes.empty() || !doc_apply(doc, sec, {}, deletes))
        return 1;
    return doc_save(path, doc) ? 1 : 0;
}

static int write_numbered_list(StringNode* list, const char* section, const char* prefix, int limit,
                               const std::string& file)
{
    std::string sec, path;
    if (!section || !prefix || !clean_name(section, false, sec))
        return 1;
    IniDoc doc;
    int loaded = doc_load(file, path, doc);
    if (loaded == -2)
        return 0;
    std::string pre = prefix;
    std::vector<std::pair<std::string, std::string>> sets;
    int number = 0;
    for (StringNode* node = list; node; node = node->next) {
        std::string value;
        clean_value(node->text, value);
        if (value.empty())
            continue;  // an empty entry takes no number: the list stays contiguous
        std::string key;
        if (!numbered_key(pre, number, key))
            return 1;
        sets.emplace_back(key, value);
        if (limit != 0 && number == limit)
            break;
        ++number;
    }
    if (loaded < 0)
        return 0;
    SectionIndex idx = index_section(doc, sec);
    std::vector<std::string> deletes = stale_keys(doc, idx, pre, static_cast<int>(sets.size()));
    if (!doc_apply(doc, sec, sets, deletes))
        return 1;
    return doc_save(path, doc) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// List files

int ini_list_file_readable(const std::string& path)
{
    std::string p;
    if (path.empty() || !file_resolve_file_path(path, p) || file_is_device(p))
        return 0;
    const int fd = file_open_plain(p, O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) <= kMaxIniFile;
    ::close(fd);
    return ok ? 1 : 0;
}

int ini_list_file_cut_line()
{
    return g_list_cut_line;
}

StringNode* ini_load_list_file(const std::string& path, const char* header, int mode, int whole_line)
{
    g_list_cut_line = 0;
    std::string p;
    if (path.empty() || !file_resolve_file_path(path, p) || file_is_device(p))
        return nullptr;
    file_clear_readonly(p);
    std::string text;
    if (file_read_all(p, text, kMaxIniFile) <= 0)
        return nullptr;
    take_byte_order_mark(text);
    std::vector<ListLine> lines;
    std::string eol = "\n";
    split_list_lines(text, lines, eol, kMaxListLine);
    text.clear();

    const bool is_ini = ends_with_ini(p);
    StringNode* head = nullptr;
    for (const std::size_t i : list_section_lines(lines, is_ini, header)) {
        std::string_view t = lines[i].text;
        std::string_view entry = t;
        if (is_ini) {
            std::size_t eq = t.find('=');
            if (eq == std::string_view::npos)
                continue;
            if (eq + 1 == t.size() && !lines[i].had_lf)
                continue;
            if (!whole_line)
                entry = t.substr(eq + 1);
        }
        if (mode == 2 && entry.find("URL:") == std::string_view::npos)
            continue;
        if (entry.empty() && mode != 1)
            continue;
        StringNode* next = strlist_append(head, entry, 0);
        if (next && g_list_cut_line == 0 && entry.size() > kLongText) {
            int number = 0;
            for (const StringNode* n = next; n; n = n->next)
                ++number;
            g_list_cut_line = number;
        }
        if (!next) {
            strlist_free(&head);
            ini_list_file_error.fire("file", 2);
            return nullptr;
        }
        head = next;
    }
    while (head && head->prev->text.empty())
        head = strlist_drop_tail(head);
    return head;
}

static int remove_section(const std::string& path, const char* header)
{
    if (path.empty() || !header || !*header)
        return 1;
    std::string p;
    if (!file_resolve_file_path(path, p) || file_is_device(p))
        return -1;
    restore_main_if_gone(p);
    file_clear_readonly(p);
    std::string text;
    int r = file_read_all(p, text, kMaxIniFile);
    if (r == 0)
        return 1;
    if (r < 0)
        return -1;
    std::string body = text;
    std::string out = take_byte_order_mark(body);
    std::vector<ListLine> lines;
    std::string eol = "\n";
    split_list_lines(body, lines, eol, body.size());
    int pending = strip_section(lines, header, out, eol);
    cache_forget(p);
    if (out != text && !file_safe_save(p, out, 0))
        return -1;
    return pending;
}

static int save_list_file(const std::string& path, const char* header, StringNode* list,
                          const std::string& read_from)
{
    std::string p;
    if (path.empty() || !file_resolve_file_path(path, p))
        return 0;
    if (file_is_device(p))
        return 0;
    restore_main_if_gone(p);
    file_clear_readonly(p);
    if (!list && !file_exists(p, 1))
        return 1;

    const bool is_ini = ends_with_ini(p);
    const bool with_header = is_ini && header && *header;
    std::string out;
    std::string eol = "\n";
    std::string old;
    std::vector<ListLine> lines;
    LongEntryKeeper keeper;
    {
        int r = file_read_all(p, old, kMaxIniFile);
        if (r < 0 && with_header)
            return 0;  // the old section could not be removed: adding another would duplicate it
        // The file keeps its byte-order mark and its line ends, rewritten
        // whole or a section of it.
        if (r > 0) {
            out = take_byte_order_mark(old);
            split_list_lines(old, lines, eol, old.size());
        }
        std::string source;
        if (!read_from.empty() && file_resolve_file_path(read_from, source) && source != p) {
            // Saved under a new name: the whole lines are in the old file.
            std::string from_text;
            std::vector<ListLine> from_lines;
            std::string from_eol;
            if (!file_is_device(source) && file_read_all(source, from_text, kMaxIniFile) > 0) {
                take_byte_order_mark(from_text);
                split_list_lines(from_text, from_lines, from_eol, from_text.size());
                keeper.take(from_lines, ends_with_ini(source), header);
            }
        } else if (r > 0) {
            keeper.take(lines, is_ini, header);
        }
    }
    std::string whole;
    int number = 0;
    auto entry_line = [&](const std::string& text) {
        std::string value = keeper.whole(text, whole);
        for (char& c : value)
            if (c == '\r' || c == '\n')
                c = '~';
        out += "n" + std::to_string(number++) + "=" + value + eol;
    };
    if (with_header) {
        int pending = strip_section(lines, header, out, eol);
        if (pending == 0)
            out += eol;
        out += header;
        out += eol;
        for (StringNode* node = list; node; node = node->next)
            entry_line(node->text);
    } else if (is_ini) {
        for (StringNode* node = list; node; node = node->next)
            entry_line(node->text);
    } else {
        for (StringNode* node = list; node; node = node->next) {
            out += keeper.whole(node->text, whole);
            out += eol;
        }
    }
    cache_forget(p);
    return file_safe_save(p, out, 0) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// File and folder settings

void file_folder_setting(std::string& path)
{
    file_fix_slashes(path);
    if (path.empty()) {
        path = settings_dir;
        return;
    }
    file_abs_settings_dir(path);
    if (path == "/")
        return;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!file_exists(path, 2)) {
        path = settings_dir;
        return;
    }
    if (path.size() > 1 && path.back() != '/')
        path += '/';
}

void file_setting_path(std::string& path, const char* default_name)
{
    const std::string def = default_name ? default_name : "";
    file_fix_slashes(path);
    if (path.empty())
        path = def;
    bool had_folder = path.find('/') != std::string::npos;
    std::string full = path;
    file_abs_settings_dir(full);
    if (had_folder && file_exists(full, 1)) {
        path = full;
        return;
    }
    std::size_t slash = full.rfind('/');
    std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    if (!name.empty() && file_exists(settings_dir + name, 1)) {
        path = settings_dir + name;
        return;
    }
    path = def;
    file_abs_settings_dir(path);
}

static int write_section(const char* section, const std::vector<std::pair<std::string, std::string>>& keys,
                         const std::string& file)
{
    std::string sec, path;
    if (!section || !clean_name(section, false, sec))
        return 1;
    IniDoc doc;
    if (doc_load(file, path, doc) < 0)
        return 0;  // never overwrite a file that could not be read
    const std::vector<std::string> before = doc.lines;
    SectionIndex idx = index_section(doc, sec);
    const bool had = idx.header >= 0;
    if (had)
        doc_remove_section(doc, idx);
    std::vector<std::pair<std::string, std::string>> sets;
    sets.reserve(keys.size());
    for (const auto& [key, value] : keys) {
        std::string k, v;
        if (!clean_name(key.c_str(), true, k))
            continue;
        clean_value(value, v);
        if (!v.empty())
            sets.emplace_back(std::move(k), std::move(v));
    }
    if (!doc_apply(doc, sec, sets, {}) && !had)
        return 1;
    if (doc.lines == before)
        return 1;   // the file already holds the section as wanted
    return doc_save(path, doc) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Failed writes

namespace {

std::mutex g_failures_lock;
unsigned long g_failures = 0;
std::string g_failed_file;

// Passes a writer's result on, counting it when it says the write failed.
int noted(int result, bool failed, const std::string& file)
{
    if (failed) {
        std::lock_guard<std::mutex> hold(g_failures_lock);
        ++g_failures;
        g_failed_file = file;
    }
    return result;
}

}  // namespace

unsigned long ini_write_failures(std::string* last_file)
{
    std::lock_guard<std::mutex> hold(g_failures_lock);
    if (last_file)
        *last_file = g_failed_file;
    return g_failures;
}

std::string ini_write_failure_text(const std::string& file)
{
    return "* Ayarlar kaydedilemedi: Açılamıyor '" + file + "'";
}

int ini_write(const char* section, const char* key, const char* value, const std::string& file)
{
    const int r = write_one(section, key, value, file);
    return noted(r, r == 0, file);
}

int ini_write_keys(const char* section, const std::vector<std::pair<std::string, std::string>>& keys,
                   const std::string& file)
{
    const int r = write_keys(section, keys, file);
    return noted(r, r == 0, file);
}

int ini_delete_numbered_from(const char* section, const char* prefix, int start, const std::string& file)
{
    const int r = delete_numbered_from(section, prefix, start, file);
    return noted(r, r == 0, file);
}

int ini_write_numbered_list(StringNode* list, const char* section, const char* prefix, int limit,
                            const std::string& file)
{
    const int r = write_numbered_list(list, section, prefix, limit, file);
    return noted(r, r == 0, file);
}

int ini_remove_section(const std::string& path, const char* header)
{
    const int r = remove_section(path, header);
    return noted(r, r < 0, path);
}

int ini_save_list_file(const std::string& path, const char* header, StringNode* list,
                       const std::string& read_from)
{
    const int r = save_list_file(path, header, list, read_from);
    return noted(r, r == 0, path);
}

int ini_write_section(const char* section, const std::vector<std::pair<std::string, std::string>>& keys,
                      const std::string& file)
{
    const int r = write_section(section, keys, file);
    return noted(r, r == 0, file);
}
