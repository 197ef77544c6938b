/*
 * Holds the log viewer's model: it lists the .log files of one folder with their sizes and
 * modification times, filters them by a search over names and over contents, and orders them by
 * handing the names to the shared list sort. The search text and every text compared with it go
 * through the same case folding, so one folded search string serves both the name test and the
 * block-by-block content scan. The chosen order lives in one file-wide value, and the dialog's
 * sort hook reads it back from there. Merge, rename and delete accept only plain names and work on
 * paths joined inside the folder.
 */
#include "tools/log_viewer.h"

#include "core/encodings.h"
#include "core/files.h"
#include "display/logging.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "core/string_list.h"
#include "core/wildcard.h"
#include "core/text_buffer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The chosen sort order, 0..7. logview_set_order keeps it in that range and logview_order hands it
// out, also to the list sort's hook.
int g_order = 0;

// A plain file name: no folder part, not "." or "..", not empty.
bool plain_name(const std::string& name)
{
    // Rejecting both slash kinds and a NUL keeps any name joined onto the folder inside that
    // folder: "../x" and "a/b" fail, "a.log" passes.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// Modification time in whole seconds. It is 0 when stat fails, for example when the file vanished
// after it was listed.
long long mtime_of(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return 0;
    return static_cast<long long>(st.st_mtime);
}

// A search ignores the case of every letter, Turkish ones included, and
// either i finds the other: "ILIK" finds "ılık", "izmir" finds "İZMİR".
std::string search_fold(std::string_view text)
{
    return text_fold_case(text, true);
}

// Both texts folded already.
bool folded_matches(const std::string& search, const std::string& text)
{
    // A '*' or '?' anywhere makes the whole search a wildcard pattern matched against the text.
    // Otherwise it is a plain substring test.
    if (search.find_first_of("*?") != std::string::npos)
        return wild_match(search, text, 0, 1);
    return text.find(search) != std::string::npos;
}

// Searches one file's content in 16,384-byte blocks overlapping by 50.
// Returns 1 on a match, 0 none, -1 stopped.
int content_matches(const fs::path& path, const std::string& search, long long& done,
                    long long total, int& last_pct, const std::function<int(int)>& progress)
{
    // An unreadable file counts as no match and does not stop the search.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    constexpr std::size_t kBlock = 16384;
    constexpr std::size_t kOverlap = 50;
    // carry holds the last 50 folded bytes of the previous block. A match that straddles a block
    // border is still seen when it fits inside that overlap.
    std::string carry;
    std::string unfinished;   // the first bytes of a letter the block border cut
    std::string buf(kBlock, '\0');
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(kBlock));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0)
            break;
        // done counts raw bytes read from the file, not folded ones, so the percentage follows the
        // files' sizes.
        done += static_cast<long long>(got);
        std::string raw = unfinished + buf.substr(0, got);
        // While more data may follow, a trailing partial UTF-8 letter is held back for the next
        // block, so folding never sees half a letter; at the end everything left is folded.
        // Example: a block ending in the first byte of a two-byte letter gives whole = got - 1,
        // and that byte moves to unfinished.
        const std::size_t whole = in ? utf8_whole_length(raw) : raw.size();
        unfinished = raw.substr(whole);
        raw.resize(whole);
        std::string block = carry + search_fold(raw);
        if (folded_matches(search, block))
            return 1;
        carry = block.size() > kOverlap ? block.substr(block.size() - kOverlap) : block;
        if (progress && total > 0) {
            // The percentage covers all bytes of all listed files: done 16384 of total 200000
            // gives 8. It is reported only when it changes, and last_pct starts at -1 so the first
            // value always goes out. A 0 from the callback ends the scan with -1.
            const int pct = static_cast<int>(std::min<long long>(100, done * 100 / total));
            if (pct != last_pct) {
                last_pct = pct;
                if (!progress(pct))
                    return -1;
            }
        }
    }
    return 0;
}

} // namespace

int logview_order()
{
    return g_order;
}

void logview_set_order(int order)
{
    // Anything outside 0..7, such as a damaged settings value, falls back to order 0.
    g_order = (order < 0 || order > 7) ? 0 : order;
}

std::vector<std::string> logview_fill_folders(const std::string& log_dir)
{
    // The empty name comes first and stands for the log folder itself. A folder that cannot be
    // read gives only this entry.
    std::vector<std::string> out{""};
    std::error_code ec;
    std::vector<std::string> subs;
    for (fs::directory_iterator it(log_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // Links to folders are left out; only real subfolders are offered.
        if (it->is_directory(e2) && !it->is_symlink(e2))
            subs.push_back(it->path().filename().string());
    }
    // Sorted by lower-cased name, so names differing only in case sit together.
    std::sort(subs.begin(), subs.end(),
              [](const std::string& a, const std::string& b) { return text_lower_copy(a) < text_lower_copy(b); });
    out.insert(out.end(), subs.begin(), subs.end());
    return out;
}

std::string logview_folder_path(const std::string& log_dir, const std::string& sub)
{
    std::string base = log_dir;
    // Example: log_dir "/logs" with sub "irc" gives "/logs/irc/". Sub "../x" fails plain_name and
    // gives "/logs/".
    if (!base.empty() && base.back() != '/')
        base += '/';
    if (sub.empty() || !plain_name(sub))
        return base;
    return base + sub + "/";
}

int logview_text_matches(const std::string& search, const std::string& text)
{
    // An empty search matches every text.
    if (search.empty())
        return 1;
    return folded_matches(search_fold(search), search_fold(text)) ? 1 : 0;
}

std::vector<LogViewEntry> logview_refresh(const std::string& folder, const std::string& search,
                                          int names_only, const std::function<int(int)>& progress)
{
    std::vector<LogViewEntry> all;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2))
            continue;
        const std::string name = it->path().filename().string();
        // Only regular files whose last four characters are ".log" in any case, such as
        // "Chat.LOG", are listed.
        if (name.size() < 4 || text_lower_copy(name.substr(name.size() - 4)) != ".log")
            continue;
        LogViewEntry e;
        e.name = name;
        e.size = static_cast<long long>(it->file_size(e2));
        e.modified = mtime_of(it->path());
        all.push_back(std::move(e));
    }

    std::vector<LogViewEntry> found;
    if (search.empty()) {
        found = all;
    } else {
        // The search is folded once here for the content scan; logview_text_matches folds its own
        // arguments again for the name test.
        const std::string s = search_fold(search);
        long long total = 0, done = 0;
        for (const auto& e : all)
            total += e.size;
        int last_pct = -1;
        for (const auto& e : all) {
            // A file whose name matches is kept without being read. Its bytes still count toward
            // done, so the percentage stays in step.
            if (logview_text_matches(s, e.name)) {
                found.push_back(e);
                done += e.size;
                continue;
            }
            if (names_only)
                continue;
            // A stop (-1) ends the whole search; files found so far are still sorted and returned.
            const int r = content_matches(fs::path(folder) / e.name, s, done, total, last_pct, progress);
            if (r < 0)
                break;
            if (r > 0)
                found.push_back(e);
        }
    }

    // Sorted through the list sort's log-name order.
    StringNode* head = nullptr;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Each node carries the modification time clamped to INT_MAX as its number, its size
        // clamped the same way in wrapMode, and its index into found in extra[0]. The index is
        // what maps the sorted nodes back to whole entries.
        StringNode* h = strlist_append(head, found[i].name, static_cast<int>(std::min<long long>(found[i].modified, INT_MAX)));
        // If an append fails, the remaining files are left out of the result.
        if (!h)
            break;
        head = h;
        // The node just appended is the head's prev, the tail reached from the head, or the head
        // itself when it is the only node.
        StringNode* last = head->prev ? head->prev : head;
        last->wrapMode = static_cast<int>(std::min<long long>(found[i].size, INT_MAX));
        last->extra[0] = static_cast<std::intptr_t>(i);
    }
    head = strlist_sort(head, 5);
    std::vector<LogViewEntry> sorted;
    for (StringNode* n = head; n; n = n->next)
        sorted.push_back(found[static_cast<std::size_t>(n->extra[0])]);
    // The nodes are freed only after the entries have been copied out by index.
    strlist_free(&head);
    return sorted;
}

void logview_filter_history_add(std::vector<std::string>& history, const std::string& text)
{
    if (text.empty())
        return;
    // Duplicates are judged on folded text: adding "Hata" removes an older "HATA". The new
    // spelling then goes first and the list is cut to ten.
    const std::string l = search_fold(text);
    history.erase(std::remove_if(history.begin(), history.end(),
                                 [&](const std::string& h) { return search_fold(h) == l; }),
                  history.end());
    history.insert(history.begin(), text);
    if (history.size() > 10)
        history.resize(10);
}

void logview_filter_history_save(const std::vector<std::string>& history, const std::string& ini)
{
    std::vector<std::pair<std::string, std::string>> keys;
    // Entries are written as keys n0..n9 of one [logmatch] section.
    for (std::size_t i = 0; i < history.size() && i < 10; ++i)
        keys.emplace_back("n" + std::to_string(i), history[i]);
    ini_write_section("logmatch", keys, ini);
}

std::vector<std::string> logview_filter_history_load(const std::string& ini)
{
    std::vector<std::string> out;
    for (int i = 0; i < 10; ++i) {
        std::string v;
        const std::string key = "n" + std::to_string(i);
        ini_read("logmatch", key.c_str(), "", v, 1024, ini);
        // Loading stops at the first empty or missing key, so entries after a gap are not read.
        if (v.empty())
            break;
        out.push_back(v);
    }
    return out;
}

int logview_merge(const std::string& folder, const std::vector<std::string>& sources, std::string target,
                  int delete_merged)
{
    // Every name is checked before any path is built. One bad name refuses the whole merge with 0,
    // and no file is touched.
    if (sources.empty() || !plain_name(target))
        return 0;
    std::vector<std::string> paths;
    for (const auto& s : sources) {
        if (!plain_name(s))
            return 0;
        paths.push_back((fs::path(folder) / s).string());
    }
    // The full paths go to the path-based logview_merge at global scope, which does the merging
    // itself.
    return ::logview_merge(paths, (fs::path(folder) / target).string(), delete_merged);
}

int logview_rename(const std::string& folder, const std::string& from, const std::string& to)
{
    if (!plain_name(from) || !plain_name(to) || from == to)
        return 0;
    const fs::path dir(folder);
    std::error_code ec;
    // The source must be a regular file and the target must not exist yet.
    if (!fs::is_regular_file(dir / from, ec) || fs::exists(dir / to, ec))
        return 0;
    // A result of 0 from file_move counts as success and becomes this function's 1.
    return file_move((dir / from).string(), (dir / to).string(), 1) == 0 ? 1 : 0;
}

int logview_delete(const std::string& folder, const std::vector<std::string>& names)
{
    int n = 0;
    for (const auto& name : names)
        if (plain_name(name) && file_delete((fs::path(folder) / name).string(), 1))
            ++n;
    return n;
}
