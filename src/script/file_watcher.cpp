/*
 * Keeps a QFileSystemWatcher on the folders of the loaded alias, popup and remote files and on
 * those files, and reloads changed files when the user agrees. The one-second watcher_poll
 * compares watcher_folders() with the folders in use. It then either restarts the watch through
 * watcher_restart or adds back folders that were deleted and are present again. Change signals
 * only queue one watcher_check per event-loop turn. The check walks the three lists with
 * walk_list, compares write times, asks through watcher_ask and runs watcher_command for each yes,
 * repeating whole passes until nothing changed. g_watch holds the single watcher, its folder list
 * and the flags that keep checks from stacking or nesting.
 */
#include "script/file_watcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include "model/connection.h"
#include "core/files.h"
#include "core/text_buffer.h"
#include "script/events/remote_files.h"
#include "script/exec/executor.h"
#include "script/popups.h"
#include "script/stores/alias_files.h"
#include "script/stores/timers.h"

int watcher_enabled = 1;
int watcher_check_box = 0;
int (*watcher_ask)(const std::string& path) = nullptr;
Signal<void(int)> script_files_changed;

namespace {

// The watcher is held by a QPointer, so it reads null once the object is deleted; every user
// checks that before touching it.
struct WatcherState {
    QPointer<QFileSystemWatcher> watcher;
    std::vector<std::string> folders;   // the folders in use
    int checking = 0;                   // a check is running
    int check_queued = 0;               // a check waits in the event queue
};
WatcherState g_watch;

QString qs(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The folder part of a path (with its last '/'), empty for none.
std::string folder_of(const std::string& path)
{
    // "/s/a.ini" gives "/s/"; "a.ini" gives an empty string, which watcher_folders skips.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Order matters, so both lists must come sorted the same way; watcher_folders sorts ignoring case,
// and "C:/S/" equals "c:/s/" here.
bool same_lists(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!text_equal_nocase(a[i], b[i]))
            return false;
    return true;
}

// The loaded files whose folder is watched.
QStringList watched_files()
{
    QStringList out;
    // A path loaded in two stores is taken twice; refresh_file_watch drops the duplicate before
    // adding.
    auto take = [&](const std::string& path) {
        const std::string folder = folder_of(path);
        for (const std::string& f : g_watch.folders)
            if (text_equal_nocase(f, folder)) {
                out << qs(path);
                return;
            }
    };
    for (AliasFile* f = alias_files_head; f; f = f->next)
        take(f->path);
    for (PopupFile* f = popup_files_head; f; f = f->next)
        take(f->path);
    for (ScriptFile* f = remote_list; f; f = f->next)
        take(f->path);
    return out;
}

// Files replaced on disk drop out of the watch; the loaded ones are
// watched again, the unloaded ones no more.
void refresh_file_watch()
{
    QFileSystemWatcher* w = g_watch.watcher.data();
    if (!w)
        return;
    const QStringList want = watched_files();
    const QStringList have = w->files();
    QStringList gone;
    for (const QString& f : have)
        if (!want.contains(f))
            gone << f;
    if (!gone.isEmpty())
        w->removePaths(gone);
    QStringList missing;
    for (const QString& f : want)
        if (!have.contains(f) && !missing.contains(f))
            missing << f;
    if (!missing.isEmpty())
        w->addPaths(missing);
}

void queue_check()
{
    // Any number of notifications before the queued call runs collapse into one check; the timer
    // fires on a later event-loop turn with the watcher as its context.
    if (g_watch.check_queued)
        return;
    g_watch.check_queued = 1;
    QTimer::singleShot(0, g_watch.watcher.data(), [] {
        g_watch.check_queued = 0;
        watcher_check();
    });
}

bool is_watched(const QStringList& dirs, const std::string& folder)
{
    const QString f = qs(folder);
    // folder_of keeps the trailing slash but directories() may list the folder without it, so
    // "/s/" is looked up as "/s/" and as "/s".
    return dirs.contains(f) || dirs.contains(f.chopped(f.endsWith('/') ? 1 : 0));
}

// A watched folder that is deleted leaves the watch. Once it is there again
// (a checkout or an unpacked copy puts the scripts back) it is watched
// again, and its files are compared at once: they may have been written
// while nothing listened.
void rewatch_folders()
{
    QFileSystemWatcher* w = g_watch.watcher.data();
    if (!w)
        return;
    const QStringList dirs = w->directories();
    // Folders already watched count against kWatcherFolderLimit, so re-adding never goes past it.
    int watched = static_cast<int>(dirs.size());
    bool added = false;
    for (const std::string& folder : g_watch.folders) {
        if (watched >= kWatcherFolderLimit)
            break;
        // A folder still absent is skipped now and tried again at the next poll.
        if (is_watched(dirs, folder) || !QFileInfo(qs(folder)).isDir())
            continue;
        if (w->addPath(qs(folder))) {
            ++watched;
            added = true;
        }
    }
    // The files are put back on the watch first; the queued check then compares their times, which
    // may have changed while the folder was gone.
    if (added) {
        refresh_file_watch();
        queue_check();
    }
}

void start_watch()
{
    // Parented to the application object so it is destroyed with it; the signal connections below
    // use the watcher as context and go with it.
    auto* w = new QFileSystemWatcher(QCoreApplication::instance());
    g_watch.watcher = w;
    int watched = 0;
    for (const std::string& folder : g_watch.folders) {
        if (watched >= kWatcherFolderLimit)
            break;
        if (w->addPath(qs(folder)))
            ++watched;
    }
    // Folders beyond the limit, or that could not be watched, are dropped.
    std::vector<std::string> in_use;
    const QStringList dirs = w->directories();
    for (const std::string& folder : g_watch.folders) {
        QString f = qs(folder);
        if (dirs.contains(f) || dirs.contains(f.chopped(f.endsWith('/') ? 1 : 0)))
            in_use.push_back(folder);
    }
    // refresh_file_watch briefly sees only the folders actually watched, so it adds no files of
    // dropped folders. The full list is then restored so that same_lists in watcher_poll still
    // matches watcher_folders() and does not restart the watch every second.
    const std::vector<std::string> all = g_watch.folders;
    g_watch.folders = in_use;
    refresh_file_watch();
    g_watch.folders = all;
    QObject::connect(w, &QFileSystemWatcher::directoryChanged, w, [] { queue_check(); });
    QObject::connect(w, &QFileSystemWatcher::fileChanged, w, [] { queue_check(); });
}

// The id and kind of a file still loaded at that id; 0 when gone.
bool alias_file_alive(int id)
{
    for (AliasFile* f = alias_files_head; f; f = f->next)
        if (f->id == id)
            return true;
    return false;
}

bool popup_file_alive(int id)
{
    for (PopupFile* f = popup_files_head; f; f = f->next)
        if (f->id == id)
            return true;
    return false;
}

bool remote_file_alive(int id)
{
    for (ScriptFile* f = remote_list; f; f = f->next)
        if (f->id == id)
            return true;
    return false;
}

// The user's answer for one path (1 yes, 0 no), kept for the rest of one watcher_check.
struct Answer {
    std::string path;
    int yes;
};

// One walk of a list; returns 1 when the whole pass must start again (a
// file vanished while its question was shown).
template <class File>
int walk_list(File* (*head)(), bool (*alive)(int), int list, std::vector<Answer>& answers,
              bool& changed)
{
restart:
    // head() reads the list's head anew at each restart, because a run command may have replaced
    // the nodes.
    for (File* f = head(); f; f = f->next) {
        const std::int64_t t = file_write_time(f->path);
        // A zero time leaves the recorded time alone; an equal time means no change.
        if (t == 0 || t == f->file_time)
            continue;
        // The new time is recorded before asking, so a "no" is not asked again at the next check.
        // `changed` makes watcher_check run one more full pass.
        f->file_time = t;
        changed = true;
        const std::string path = f->path;
        const int kind = f->kind;
        int yes = -1;
        // Answers match by path ignoring case, so a file loaded in two stores is asked about once
        // per check.
        for (const Answer& a : answers)
            if (text_equal_nocase(a.path, path))
                yes = a.yes;
        if (yes < 0) {
            const int id = f->id;
            yes = watcher_ask ? (watcher_ask(path) ? 1 : 0) : 0;
            // The question may run code that unloads files, leaving f dangling; only the saved id
            // is checked. Returning 1 makes watcher_check restart, since `changed` is already
            // true.
            if (!alive(id))
                return 1;
            answers.push_back({path, yes});
        }
        if (!yes)
            continue;
        Connection* conn = conn_current();
        // With no live connection the rest of this list is left; watcher_check still walks the
        // other lists.
        if (!conn_is_live(conn))
            return 0;
        // The path is ours but may hold any character: the command is run
        // as it stands, never evaluated or split.
        script_exec_plain_command(timer_status_window(conn),
                                  watcher_command(list, kind, path, watcher_check_box), conn, 0);
        // The command may have freed f, so the walk starts again from the head.
        goto restart;
    }
    return 0;
}

AliasFile* alias_head()
{
    return alias_files_head;
}

PopupFile* popup_head()
{
    return popup_files_head;
}

ScriptFile* remote_head()
{
    return remote_list;
}

}  // namespace

std::string watcher_command(int list, int kind, const std::string& path, int load)
{
    // For example, list 1, kind 2, path "a b.ini", load 0 gives `!.reload -pq "a b.ini"`.
    std::string cmd = load ? "!.load -" : "!.reload -";
    switch (list) {
    case 0:
        cmd += "a";
        break;
    case 1: {
        cmd += "p";
        static const char letters[] = {'s', 'c', 'q', 'n', 'm'};
        // A popup kind outside 0 to 4 adds no letter, leaving just "-p".
        if (kind >= 0 && kind < 5)
            cmd += letters[kind];
        break;
    }
    default:
        cmd += "r";
        cmd += kind == kRemoteUsers ? 'u' : kind == kRemoteVariables ? 'v' : 's';
        break;
    }
    return cmd + " \"" + path + "\"";
}

std::vector<std::string> watcher_folders()
{
    std::vector<std::string> out;
    auto add = [&](const std::string& path) {
        const std::string folder = folder_of(path);
        if (folder.empty())
            return;
        for (const std::string& f : out)
            if (text_equal_nocase(f, folder))
                return;
        out.push_back(folder);
    };
    for (AliasFile* f = alias_files_head; f; f = f->next)
        add(f->path);
    for (PopupFile* f = popup_files_head; f; f = f->next)
        add(f->path);
    for (ScriptFile* f = remote_list; f; f = f->next)
        add(f->path);
    // Sorting lowercase copies gives the order-independent-of-case list that same_lists compares
    // entry by entry.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return text_lower_copy(a) < text_lower_copy(b);
    });
    return out;
}

void watcher_stop()
{
    delete g_watch.watcher.data();
    g_watch.watcher = nullptr;
    g_watch.folders.clear();
}

std::vector<std::string> watcher_watched_folders()
{
    std::vector<std::string> out;
    if (!g_watch.watcher)
        return out;
    const QStringList dirs = g_watch.watcher->directories();
    // Only folders the watcher really holds are reported, with both slash forms tried as in
    // is_watched.
    for (const std::string& f : g_watch.folders) {
        QString q = qs(f);
        if (dirs.contains(q) || dirs.contains(q.chopped(q.endsWith('/') ? 1 : 0)))
            out.push_back(f);
    }
    return out;
}

void watcher_restart()
{
    if (!watcher_enabled) {
        watcher_stop();
        return;
    }
    std::vector<std::string> folders = watcher_folders();
    if (g_watch.watcher) {
        // Same folders: only the file set is brought up to date. Different folders: the watch
        // stops, and the next poll finds no watcher and starts afresh.
        if (same_lists(folders, g_watch.folders)) {
            script_watch_recheck = 0;
            refresh_file_watch();
        } else {
            watcher_stop();
        }
        return;
    }
    script_watch_recheck = 0;
    // Nothing is watched without folders or before the application object exists; the next poll
    // tries again.
    if (folders.empty() || !QCoreApplication::instance())
        return;
    g_watch.folders = std::move(folders);
    start_watch();
}

void watcher_poll()
{
    if (!watcher_enabled) {
        if (g_watch.watcher)
            watcher_stop();
        return;
    }
    // The loaded files are few: their folders are compared every second,
    // so a list that changed without saying so is noticed too.
    if (script_watch_recheck || !g_watch.watcher ||
        !same_lists(watcher_folders(), g_watch.folders))
        watcher_restart();
    else
        rewatch_folders();
}

void watcher_check()
{
    // A call arriving while a check runs, such as one from an event loop inside the question,
    // returns at once.
    if (g_watch.checking)
        return;
    g_watch.checking = 1;
    std::vector<Answer> answers;
    // Starts true to enter the loop. Each pass resets it, and any changed file or restart forces
    // another pass; `answers` survive across passes.
    bool changed = true;
    while (changed) {
        changed = false;
        if (walk_list<AliasFile>(alias_head, alias_file_alive, 0, answers, changed))
            continue;
        if (walk_list<PopupFile>(popup_head, popup_file_alive, 1, answers, changed))
            continue;
        if (walk_list<ScriptFile>(remote_head, remote_file_alive, 2, answers, changed))
            continue;
    }
    // Reloads may have changed which files are loaded, so the file watch is brought in line
    // afterwards.
    refresh_file_watch();
    g_watch.checking = 0;
}
