// The seam check. The program is started the way its entry starts it (the
// subsystems joined, then a whole start with a settings folder of its own);
// then every function-pointer seam declared in a header under src/ (the
// table written by seam_scan at build time), every built-in command word and
// every built-in identifier must be set, or be named on the waiting list
// src/app/seams_waiting.inc with the work that builds it. A seam that still
// holds a default doing nothing (the stub table written by seam_scan
// --stubs from the sources) counts as unset. The list must stay
// true: an entry that is set, names nothing, repeats or carries an unknown
// tag fails too.
//
// The signals follow the same rule: every signal a header declares (the
// table written by seam_scan --signals) is fired somewhere, and after the
// start it has exactly the listeners tests/seams/listeners_expected.inc
// names, or none and a reason on tests/seams/signals_silent.inc.
#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/frame_menu.h"
#include "app/startup.h"
#include "program/subsystems.h"
#include "script/eval/identifier_table.h"
#include "script/exec/executor.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/hook_guard.h"

// One seam of the table: its name, the header that declares it, and whether
// it is set.
struct SeamEntry {
    const char* name;
    const char* header;
    bool (*is_set)();
};

// The table, with the includes of the headers it reads.
#include "seam_table.inc"

// One free seam whose default in its source file does nothing (an empty
// body, or one that only returns a constant): its name, the source that
// defines it, the default's name, and whether the seam still holds that
// default. Such a seam counts as null: a stub that answers 0 hides a dead
// feature as well as a null does.
struct SeamStub {
    const char* name;
    const char* source;
    const char* stub;
    bool (*still_held)();
};

// The stub table (written by seam_scan --stubs from the sources), ended by
// an entry without a name.
#include "seam_stubs.inc"

namespace {

struct WaitingEntry {
    const char* name;
    const char* tag;
};

const WaitingEntry kWaiting[] = {
#include "app/seams_waiting.inc"
    {nullptr, nullptr},
};

}  // namespace

// One signal a header declares: its name, the header, whether a source
// fires it, and the priorities of its live listeners (one per listener).
struct SignalEntry {
    const char* name;
    const char* header;
    bool fired;
    std::vector<int> (*priorities)();
};

// The signal table (written by seam_scan --signals from the sources), ended
// by an entry without a name.
#include "signal_table.inc"

// The headers that name the priorities the listeners listen at.
#include "app/startup.h"
#include "bars/toolbar.h"
#include "dcc/dcc_chat.h"
#include "app/tick.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/child_widgets.h"
#include "app/child_window.h"
#include "app/window_open.h"
#include "display/child_layout.h"
#include "display/flashing.h"
#include "display/hotlinks.h"
#include "display/mouse_clicks.h"
#include "display/window_lines.h"
#include "display/window_queries.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/time_date.h"
#include "model/connection.h"
#include "model/colors.h"
#include "model/line_buffer.h"
#include "model/nick_list.h"
#include "model/nick_renames.h"
#include "model/window_record.h"
#include "model/transfer_progress.h"
#include "platform/platform_utils.h"
#include "irc/dispatch/captions.h"
#include "irc/ctcp/ctcp.h"
#include "irc/numerics/query_replies.h"
#include "model/tip_events.h"
#include "app/window_ops.h"
#include "irc/numerics/numerics.h"
#include "irc/dispatch/messages.h"
#include "irc/dispatch/modes.h"
#include "irc/link/send_queue.h"
#include "irc/lists/notify_list.h"
#include "irc/link/close.h"
#include "irc/numerics/logon.h"
#include "display/line_marker.h"
#include "irc/link/conn_tick.h"
#include "irc/link/traffic_log.h"
#include "irc/lists/user_lists.h"
#include "irc/numerics/replies.h"
#include "irc/link/lookups.h"
#include "app/file_dialogs.h"
#include "app/confirm.h"
#include "display/child_controls.h"
#include "irc/lists/address_list.h"
#include "tools/address_book.h"
#include "tools/channels_list.h"
#include "tools/play_queue.h"
#include "extensions/dialog_runtime.h"
#include "extensions/sockets.h"
#include "dcc/dcc_dialogs.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_transfer.h"
#include "dcc/dcc_window.h"
#include "display/window_kinds.h"
#include "extensions/dll_calls.h"
#include "options/options_dialog.h"
#include "options/tool_dialogs.h"
#include "tools/script_editor.h"
#include "tools/channel_central.h"
#include "tools/url_catcher.h"
#include "options/drag_drop.h"
#include "media/agent_settings.h"
#include "media/sound_events.h"
#include "media/sound_player.h"
#include "dcc/dcc_server.h"
#include "dcc/dcc_toolbar_menus.h"
#include "extensions/picture_windows.h"
#include "tools/url_list_window.h"
#include "tools/notify_window.h"

namespace {

// The listeners the program's features add to its signals.
struct ExpectedListener {
    const char* signal;
    int priority;
    const char* what;
};

const ExpectedListener kExpectedListeners[] = {
#include "seams/listeners_expected.inc"
    {nullptr, 0, nullptr},
};

// The signals that may have no listener after start-up, each with its
// reason.
struct SilentSignal {
    const char* name;
    const char* reason;
};

const SilentSignal kSilentSignals[] = {
#include "seams/signals_silent.inc"
    {nullptr, nullptr},
};

// The work that a waiting entry may name.
const std::set<std::string> kTags = {
    "[stores]", "[identifiers]", "[ctcp]", "[commands]", "[net]",        "[frame]",  "[menus]", "[text]",
    "[bars]",   "[options]",     "[dcc]",  "[extensions]", "[media]", "[tools]",
};

namespace fs = std::filesystem;

// What stayed unset once the program had started.
struct Snapshot {
    bool taken = false;
    std::set<std::string> null_seams;
    std::set<std::string> bare_commands;      // "/word"
    std::set<std::string> bare_identifiers;   // "$name"
    std::set<std::string> bare_menu_commands; // "menu <id>"
    std::map<std::string, std::vector<int>> listeners;  // signal -> priorities
    std::map<std::pair<int, int>, std::string> kinds;  // window kind -> its steps
};

// The window kinds the features register, by type and subtype, with the
// steps each has.
struct ExpectedKind {
    int type;
    int subtype;
    const char* steps;
    const char* what;
};

const ExpectedKind kExpectedKinds[] = {
    {kWinTransfer, kDccSend, "make lay_out paint free", "a DCC send window"},
    {kWinTransfer, kDccGet, "make lay_out paint free", "a DCC get window"},
    {kWinQuery, kQueryDccChat, "opening free still_live", "a DCC chat window"},
    {kWinQuery, kQueryFserve, "opening free still_live", "a file server window"},
    {kWinKindPicture, 0, "make resized paint", "a picture window"},
};

// The steps a kind registered, in the order WindowKind names them.
std::string kind_steps(const WindowKind& k)
{
    std::string out;
    auto add = [&out](bool set, const char* name) {
        if (set)
            out += (out.empty() ? "" : " ") + std::string(name);
    };
    add(bool(k.opening), "opening");
    add(bool(k.make), "make");
    add(bool(k.lay_out), "lay_out");
    add(bool(k.resized), "resized");
    add(bool(k.paint), "paint");
    add(bool(k.free), "free");
    add(bool(k.still_live), "still_live");
    return out;
}

// The seams that count as unset: null, or still holding a default that
// does nothing.
template <std::size_t N, std::size_t M>
std::set<std::string> unset_seams(const SeamEntry (&table)[N], const SeamStub (&stubs)[M])
{
    std::set<std::string> out;
    for (const SeamEntry& e : table)
        if (!e.is_set())
            out.insert(e.name);
    for (const SeamStub& s : stubs)
        if (s.name && s.still_held())
            out.insert(s.name);
    return out;
}

// The default that a seam still holds, for the message ("" when none).
std::string stub_held_by(const std::string& name)
{
    for (const SeamStub& s : kSeamStubs)
        if (s.name && name == s.name && s.still_held())
            return std::string(" holds its do-nothing default ") + s.stub + " (" + s.source + ") and";
    return {};
}

Snapshot take_snapshot()
{
    Snapshot s;
    s.taken = true;
    s.null_seams = unset_seams(kSeamTable, kSeamStubs);
    for (const SignalEntry* e = kSignalTable; e->name; ++e)
        s.listeners[e->name] = e->priorities();
    for (const ExpectedKind& k : kExpectedKinds)
        if (const WindowKind* kind = win_kind_find(k.type, k.subtype))
            s.kinds[{k.type, k.subtype}] = kind_steps(*kind);
    for (int i = 0; i < command_table_size(); ++i) {
        const char* word = command_table_word(i);
        if (!command_has_handler(word))
            s.bare_commands.insert(std::string("/") + word);
    }
    for (int i = 0; i < ident_table_size(); ++i) {
        const IdentEntry* e = ident_table_entry(i);
        if (!e->handler)
            s.bare_identifiers.insert(std::string("$") + e->name);
    }
    int menu_count = 0;
    const FrameMenuCommand* menu = frame_menu_commands(&menu_count);
    for (int i = 0; i < menu_count; ++i)
        if (!frame_menu_command(menu[i].id))
            s.bare_menu_commands.insert("menu " + std::to_string(menu[i].id));
    return s;
}

// Starts the program in this process with a settings folder of its own,
// takes the snapshot once the deferred start has run, and closes the frame.
Snapshot start_and_snapshot()
{
    test_app();
    fs::path root = fs::temp_directory_path() / ("kest_seams_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "settings");
    fs::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);

    static Snapshot snapshot;
    snapshot = Snapshot();
    app_install_subsystems();
    QTimer::singleShot(300, [] {
        snapshot = take_snapshot();
        frame_close(1);
    });
    std::vector<std::string> args = {"kest", "-r", (root / "settings").string(), "-noconnect"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = app_run(static_cast<int>(args.size()), argv.data(), kShowNormal);
    EXPECT_EQ(rc, 0);
    fs::remove_all(root);
    return snapshot;
}

// The program started once for the checks that read its running state;
// the seams are put back afterwards.
const Snapshot& started()
{
    static const Snapshot snapshot = [] {
        HookGuard hooks;
        return start_and_snapshot();
    }();
    return snapshot;
}

std::string header_of(const std::string& name)
{
    for (const SeamEntry& e : kSeamTable)
        if (name == e.name)
            return e.header;
    return {};
}

bool is_command(const std::string& word)
{
    for (int i = 0; i < command_table_size(); ++i)
        if (word == command_table_word(i))
            return true;
    return false;
}

bool is_identifier(const std::string& name)
{
    for (int i = 0; i < ident_table_size(); ++i)
        if (name == ident_table_entry(i)->name)
            return true;
    return false;
}

// "menu <id>" of an id of the frame's menu-command registry.
bool is_menu_command(const std::string& name)
{
    int count = 0;
    const FrameMenuCommand* menu = frame_menu_commands(&count);
    for (int i = 0; i < count; ++i)
        if (name == "menu " + std::to_string(menu[i].id))
            return true;
    return false;
}

bool names_menu_command(const std::string& name)
{
    return name.rfind("menu ", 0) == 0;
}

}  // namespace

// The list itself: known tags, no repeats, every name of a seam, a command
// word or an identifier that exists.
TEST(SeamList, NamesOnlyThingsThatExistOnceWithAKnownTag)
{
    std::set<std::string> seams;
    for (const SeamEntry& e : kSeamTable)
        seams.insert(e.name);
    ASSERT_GT(seams.size(), 5u) << "the scan found too few seams to be reading the headers";

    std::set<std::string> seen;
    for (const WaitingEntry* w = kWaiting; w->name; ++w) {
        const std::string name = w->name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(kTags.count(w->tag)) << "unknown tag " << w->tag;
        EXPECT_TRUE(seen.insert(name).second) << "listed twice";
        if (name[0] == '/')
            EXPECT_TRUE(is_command(name.substr(1))) << "no built-in command word " << name;
        else if (name[0] == '$')
            EXPECT_TRUE(is_identifier(name.substr(1))) << "no built-in identifier " << name;
        else if (names_menu_command(name))
            EXPECT_TRUE(is_menu_command(name)) << "no frame menu command of this id in the registry";
        else
            EXPECT_TRUE(seams.count(name)) << "no seam of this name is declared in a header";
    }
}

// After a whole start, everything unset is listed and everything listed is
// unset.
TEST(SeamCheck, AfterStartEverythingUnsetIsListedAndNothingListedIsSet)
{
    const Snapshot& s = started();
    ASSERT_TRUE(s.taken) << "the program did not reach its running state";

    std::map<std::string, std::string> waiting;
    for (const WaitingEntry* w = kWaiting; w->name; ++w)
        waiting[w->name] = w->tag;

    for (const std::string& name : s.null_seams)
        EXPECT_TRUE(waiting.count(name)) << "seam " << name << " (" << header_of(name) << ")"
                                         << stub_held_by(name)
                                         << " is null after start-up and not on src/app/seams_waiting.inc";
    for (const std::string& word : s.bare_commands)
        EXPECT_TRUE(waiting.count(word)) << "command " << word
                                         << " has no handler and is not on src/app/seams_waiting.inc";
    for (const std::string& name : s.bare_identifiers)
        EXPECT_TRUE(waiting.count(name)) << "identifier " << name
                                         << " has no handler and is not on src/app/seams_waiting.inc";

    for (const std::string& name : s.bare_menu_commands)
        EXPECT_TRUE(waiting.count(name)) << name << " has no handler in the frame's registry"
                                         << " and is not on src/app/seams_waiting.inc";


    for (const auto& [name, tag] : waiting) {
        bool still = name[0] == '/'               ? s.bare_commands.count(name) != 0
                     : name[0] == '$'             ? s.bare_identifiers.count(name) != 0
                     : names_menu_command(name)   ? s.bare_menu_commands.count(name) != 0
                                                  : s.null_seams.count(name) != 0;
        EXPECT_TRUE(still) << name << " " << tag
                           << " is set after start-up: remove it from src/app/seams_waiting.inc";
    }
}

// After a whole start, every window kind a feature owns is registered with
// the steps that make, lay out, paint and free its windows.
TEST(SeamCheck, AfterStartEveryFeatureWindowHasItsKind)
{
    const Snapshot& s = started();
    ASSERT_TRUE(s.taken) << "the program did not reach its running state";
    for (const ExpectedKind& k : kExpectedKinds) {
        SCOPED_TRACE(k.what);
        auto found = s.kinds.find({k.type, k.subtype});
        ASSERT_NE(found, s.kinds.end()) << "no kind is registered after start-up";
        EXPECT_EQ(found->second, k.steps);
    }
}

namespace {

const SignalEntry* signal_named(const std::string& name)
{
    for (const SignalEntry* e = kSignalTable; e->name; ++e)
        if (name == e->name)
            return e;
    return nullptr;
}

const char kExpectedFile[] = "tests/seams/listeners_expected.inc";
const char kSilentFile[] = "tests/seams/signals_silent.inc";

}  // namespace

// The two lists name signals that exist, once each, and every signal is
// fired somewhere: one nobody fires is dead.
TEST(SignalList, NamesOnlySignalsThatExistAndAreFired)
{
    std::set<std::string> seen;
    int count = 0;
    for (const SignalEntry* e = kSignalTable; e->name; ++e) {
        ++count;
        EXPECT_TRUE(seen.insert(e->name).second) << e->name << " is declared twice";
        EXPECT_TRUE(e->fired) << "signal " << e->name << " (src/" << e->header
                              << ") is never fired: delete it, and its listeners with it";
    }
    ASSERT_GT(count, 20) << "the scan found too few signals to be reading the headers";
    for (const ExpectedListener* l = kExpectedListeners; l->signal; ++l)
        EXPECT_TRUE(signal_named(l->signal)) << kExpectedFile << " names " << l->signal << " (" << l->what
                                             << "), which no header under src/ declares";
    std::set<std::string> silent;
    for (const SilentSignal* q = kSilentSignals; q->name; ++q) {
        EXPECT_TRUE(signal_named(q->name)) << kSilentFile << " names " << q->name
                                           << ", which no header under src/ declares";
        EXPECT_TRUE(silent.insert(q->name).second) << q->name << " is listed twice in " << kSilentFile;
        EXPECT_GT(std::string(q->reason).size(), 10u) << q->name << ": an entry of " << kSilentFile
                                                     << " says why the signal may be silent";
    }
}

// After a whole start, each signal has exactly the listeners the list
// expects (as many at each priority), and a signal without any is listed
// as silent with its reason.
TEST(SignalCheck, AfterStartEverySignalHasTheListenersItExpects)
{
    const Snapshot& s = started();
    ASSERT_TRUE(s.taken) << "the program did not reach its running state";

    std::map<std::string, std::multiset<int>> expected;
    std::map<std::pair<std::string, int>, std::string> what;
    for (const ExpectedListener* l = kExpectedListeners; l->signal; ++l) {
        expected[l->signal].insert(l->priority);
        what[{l->signal, l->priority}] = l->what;
    }
    std::set<std::string> silent;
    for (const SilentSignal* q = kSilentSignals; q->name; ++q)
        silent.insert(q->name);

    for (const auto& [name, live] : s.listeners) {
        SCOPED_TRACE(name);
        const std::multiset<int> have(live.begin(), live.end());
        const std::multiset<int>& want = expected[name];
        for (int p : std::set<int>(want.begin(), want.end()))
            if (have.count(p) < want.count(p))
                ADD_FAILURE() << "listener of " << name << " at priority " << p << " (" << what[{name, p}]
                              << ", " << kExpectedFile << ") is not present after start-up";
        for (int p : std::set<int>(have.begin(), have.end()))
            if (have.count(p) > want.count(p))
                ADD_FAILURE() << name << " has " << have.count(p) << " listener(s) at priority " << p
                              << " after start-up, and " << kExpectedFile << " names " << want.count(p)
                              << ": name each listener there with what listens (or find the one added twice)";
        if (live.empty() && want.empty()) {
            EXPECT_TRUE(silent.count(name))
                << "signal " << name << " (src/" << signal_named(name)->header
                << ") has no listener after start-up: what fires it reaches nobody. Add the listener its feature "
                   "needs, delete the signal, or list it in "
                << kSilentFile << " with the reason it may be silent";
        }
        if (!live.empty()) {
            EXPECT_FALSE(silent.count(name)) << name << " has listeners after start-up: remove it from "
                                             << kSilentFile;
        }
    }
}

// A stub default counts as null: a seam left at a default that does nothing
// is named like a null one, and stops being named once something real is
// put in.
namespace {

int answers_nothing(int) { return 0; }
int answers_double(int x) { return 2 * x; }
int (*probe_stub_seam)(int) = answers_nothing;
int (*probe_null_seam)(int) = nullptr;
int (*probe_real_seam)(int) = answers_double;
const auto probe_stub_loaded = probe_stub_seam;

const SeamEntry kProbeTable[] = {
    {"probe_stub_seam", "probe.h", [] { return probe_stub_seam != nullptr; }},
    {"probe_null_seam", "probe.h", [] { return probe_null_seam != nullptr; }},
    {"probe_real_seam", "probe.h", [] { return probe_real_seam != nullptr; }},
};
const SeamStub kProbeStubs[] = {
    {"probe_stub_seam", "probe.cpp", "answers_nothing", [] { return probe_stub_seam == probe_stub_loaded; }},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

TEST(SeamCheck, AStubDefaultCountsAsNullUntilSomethingRealIsSet)
{
    EXPECT_EQ(unset_seams(kProbeTable, kProbeStubs),
              (std::set<std::string>{"probe_stub_seam", "probe_null_seam"}));
    probe_stub_seam = answers_double;
    probe_null_seam = answers_double;
    EXPECT_EQ(unset_seams(kProbeTable, kProbeStubs), std::set<std::string>{});
    // Put back, the stub is found again.
    probe_stub_seam = answers_nothing;
    EXPECT_EQ(unset_seams(kProbeTable, kProbeStubs), std::set<std::string>{"probe_stub_seam"});
    probe_null_seam = nullptr;
    EXPECT_EQ(probe_real_seam(2), 4);
}

// The program's stub table names the seams whose defaults do nothing and
// none whose default does real work.
TEST(SeamList, TheStubTableNamesDefaultsThatDoNothing)
{
    std::set<std::string> stubs;
    for (const SeamStub& s : kSeamStubs)
        if (s.name)
            stubs.insert(s.name);
    std::set<std::string> seams;
    for (const SeamEntry& e : kSeamTable)
        seams.insert(e.name);
    for (const std::string& name : stubs)
        EXPECT_TRUE(seams.count(name)) << name << " is in the stub table but no seam of that name is declared";
    // Defaults that do the work themselves (the clock, the desktop's opener)
    // are not stubs.
    for (const char* real : {"time_clock", "timer_clock_ms", "desktop_open_hook"})
        EXPECT_FALSE(stubs.count(real)) << real;
}
