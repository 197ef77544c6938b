// Files and settings transfer: the copier.
#include "tools/files_transfer.h"

#include "app/command_line.h"
#include "core/files.h"
#include "core/ini.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The program's own files, never moved out of the root.
const char* const kProgramFiles[] = {"kest.exe", "uninstall.exe", "ircguide.chm", "ircguide.hlp",
                                     "kest.chm", "kest.hlp", "readme.txt", "versions.txt"};

bool is_folder(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_link(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Names the walk leaves where they are: hidden names, and whatever is
// neither a file, a link nor a folder (pipes, devices).
bool left_in_place(const std::string& folder, const std::string& name)
{
    const std::string path = folder + name;
    return name.empty() || name[0] == '.' || !(is_folder(path) || is_file(path) || is_link(path));
}

// A folder the walk could not empty only because it keeps names it leaves
// in place: not a failure, the folder simply stays.
bool holds_only_left_names(const std::string& folder)
{
    std::vector<std::string> names;
    if (!file_list_dir(folder, names))
        return false;
    for (const std::string& name : names)
        if (!left_in_place(folder, name))
            return false;
    return true;
}

// Makes a folder and each missing folder above it.
bool make_folders(const std::string& path)
{
    if (file_make_dir(path))
        return true;
    std::string parent = path;
    while (!parent.empty() && parent.back() == '/')
        parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    return make_folders(parent.substr(0, slash + 1)) && file_make_dir(path);
}

// The folder's real path, ending in "/"; empty when it cannot be had.
std::string real_folder(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string out = real;
    std::free(real);
    file_add_trailing_slash(out);
    return out;
}

bool program_file(const std::string& name)
{
    for (const char* f : kProgramFiles)
        if (name == f)
            return true;
    return name == "defaults";
}

// A path made absolute against the working folder; empty when it is empty
// or the working folder cannot be had.
std::string in_working_folder(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return std::string();
    std::string folder = here;
    std::free(here);
    file_add_trailing_slash(folder);
    return folder + path;
}

std::string state_read(const std::string& state, const char* key)
{
    std::string v;
    ini_read("update", key, "", v, 1024, state);
    return v;
}

// Moves one file: rename, else copy and delete.
bool move_file(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    return file_copy(from, to, 2) == 0 && std::remove(from.c_str()) == 0;
}

// Moves a link as a link, never through it: rename, else (on another file
// system) a new link with the same text in place of the old one.
bool move_link(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV || is_folder(to))
        return false;
    std::string text(4096, '\0');
    const ssize_t n = ::readlink(from.c_str(), text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= text.size())
        return false;
    text.resize(static_cast<std::size_t>(n));
    if ((is_file(to) || is_link(to)) && ::unlink(to.c_str()) != 0)
        return false;
    if (::symlink(text.c_str(), to.c_str()) != 0)
        return false;
    return ::unlink(from.c_str()) == 0;
}

bool move_entry(const std::string& from, const std::string& to)
{
    return is_link(from) ? move_link(from, to) : move_file(from, to);
}

// The same file twice: two links with one text, or two files of the same
// bytes. A run cut off after a file was copied (or one whose store could
// be read but not emptied) leaves such a pair behind.
bool same_content(const std::string& a, const std::string& b)
{
    if (is_link(a) || is_link(b)) {
        if (!is_link(a) || !is_link(b))
            return false;
        char ta[4096], tb[4096];
        const ssize_t na = ::readlink(a.c_str(), ta, sizeof ta);
        const ssize_t nb = ::readlink(b.c_str(), tb, sizeof tb);
        return na >= 0 && na == nb && std::memcmp(ta, tb, static_cast<std::size_t>(na)) == 0;
    }
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = fa ? std::fopen(b.c_str(), "rb") : nullptr;
    bool same = fa && fb;
    char ba[16384], bb[16384];
    while (same) {
        const std::size_t na = std::fread(ba, 1, sizeof ba, fa);
        const std::size_t nb = std::fread(bb, 1, sizeof bb, fb);
        same = na == nb && std::memcmp(ba, bb, na) == 0;
        if (na < sizeof ba) {
            same = same && !std::ferror(fa) && !std::ferror(fb);
            break;
        }
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}

}  // namespace

void files_transfer_move(const std::string& folder_in, bool root, const std::string& target_in, int& error,
                         const std::string& backup)
{
    std::string folder = folder_in, target = target_in;
    file_add_trailing_slash(folder);
    file_add_trailing_slash(target);
    std::vector<std::string> names;
    if (!file_list_dir(folder, names)) {
        error = 1;
        return;
    }
    // A move cut off while it copied a file left the part copy under a
    // temporary name in this target folder: gone once the copy is older
    // than a save still on its way could be.
    file_remove_stale_temps(target, 30);
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        if (error)
            return;
        if (name.empty() || name[0] == '.' || (root && program_file(name)))
            continue;
        const std::string from = folder + name;
        if (is_folder(from)) {
            folders.push_back(name);
            continue;
        }
        if (!is_file(from) && !is_link(from))
            continue;  // pipes and devices stay where they are
        const std::string to = target + name;
        // What the target holds goes to the backup before it is replaced,
        // unless it already is this very file: kept, it would take the
        // place of the user's own earlier file kept by the first run.
        if (!backup.empty() && (is_file(to) || is_link(to)) && !same_content(from, to)) {
            std::string kept = backup;
            file_add_trailing_slash(kept);
            if (!make_folders(kept) || !move_entry(to, kept + name)) {
                error = 1;
                return;
            }
        }
        if (!move_entry(from, to))
            error = 1;
    }
    for (const std::string& name : folders) {
        if (error)
            return;
        const std::string sub_target = target + name + "/";
        if (!file_make_dir(sub_target)) {
            error = 1;
            return;
        }
        files_transfer_move(folder + name, false, sub_target, error, backup.empty() ? backup : backup + name + "/");
        if (!error && ::rmdir((folder + name).c_str()) != 0 && !holds_only_left_names(folder + name + "/"))
            error = 1;
    }
}

int files_transfer_copy(const std::string& state_path)
{
    // Folders written by hand may be relative, as in a shell: the working
    // folder's, never the program's, where the settings layer would put them.
    const std::string store = in_working_folder(state_read(state_path, "store"));
    const std::string data = in_working_folder(state_read(state_path, "data"));
    const int save = state_read(state_path, "save") == "1";
    auto finish = [&](bool ok) {
        ini_write("update", "state", ok ? "finished" : "failed", state_path);
        return ok ? 1 : 0;
    };
    if (store.empty() || data.empty() || !is_folder(store))
        return finish(false);
    if (!ini_write("update", "state", "updating", state_path))
        return finish(false);
    std::string target = data;
    file_add_trailing_slash(target);
    // The target and the folders above it that are not there yet, deepest
    // first: made now, taken away again when the move is refused.
    std::vector<std::string> made;
    for (std::string up = target; up.size() > 1 && !is_folder(up);) {
        made.push_back(up);
        up.pop_back();
        up.erase(up.rfind('/') + 1);
    }
    if (!make_folders(target))
        return finish(false);
    // A target in the store (or the store itself) would take the store into
    // itself, folder in folder: refused before anything moves.
    const std::string real_store = real_folder(store), real_target = real_folder(target);
    if (real_store.empty() || real_target.empty() || real_target.rfind(real_store, 0) == 0) {
        for (const std::string& folder : made)
            ::rmdir(folder.c_str());
        return finish(false);
    }
    std::string backup;
    if (save) {
        backup = target + (is_folder(target + "backup") || !is_folder(target + "backups") ? "backup/" : "backups/");
        if (!file_make_dir(backup))
            return finish(false);
        backup += "vista/";
        if (!file_make_dir(backup))
            return finish(false);
    }
    int error = 0;
    files_transfer_move(store, true, target, error, backup);
    if (error)
        return finish(false);
    ::rmdir(store.c_str());  // left when the program's own files stayed in it
    return finish(true);
}

int files_transfer_check(const std::string&)
{
    if (cmdline_args.empty() || cmdline_args[0].rfind("update", 0) != 0)
        return 1;
    std::string state = cmdline_args[0].substr(6);
    if (state.empty() && cmdline_args.size() > 1)
        state = cmdline_args[1];
    // A name typed in a shell is the working folder's file; the settings
    // layer would look for it in the program's folder.
    state = in_working_folder(state);
    // Only a state file that the first instance wrote: a settings file
    // named on the command line ("updates.ini") starts the program as usual,
    // and is not written to.
    if (state.empty() || !is_file(state) || state_read(state, "state").empty())
        return 1;
    files_transfer_copy(state);
    return 0;
}
