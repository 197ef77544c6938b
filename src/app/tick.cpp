// The one-second tick's own steps.
#include "app/tick.h"
#include "app/command_line.h"
#include "app/frame_proc.h"
#include "app/startup.h"
#include "irc/services/ident.h"

#include "app/ssl_prompts.h"
#include "irc/link/proxy.h"
#include "irc/lists/ignore_list.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/local_ipc.h"
#include "script/file_watcher.h"
#include "script/stores/hash_tables.h"
#include "script/stores/timers.h"
#include "script/stores/variables.h"

#include <QWidget>

#include <sys/stat.h>

int tick_dde_countdown = 0;
TickDialog tick_request_dialogs[2];
int tick_update_check_pending = 1;
Signal<void()> tick_dde_due;
Signal<void(QWidget* dialog)> tick_request_timed_out;
Signal<bool()> tick_update_check_blocked;
Signal<void()> tick_update_check_due;

// Zero or a negative count is idle and stays unchanged. A count of 3 returns 0, 0, then 1 on the
// third call, and 0 after that until it is set again.
int tick_countdown_step(int& countdown)
{
    if (countdown <= 0)
        return 0;
    return --countdown == 0 ? 1 : 0;
}

// ---- The tick's own steps ----

namespace {

// One tick step: its place in tick_second's order and the function it runs.
struct OwnStep {
    int order;
    void (*run)();
};

// A slot whose window is gone is skipped, so its countdown neither moves nor fires.
void request_dialogs_step()
{
    for (TickDialog& d : tick_request_dialogs) {
        if (!d.window)
            continue;
        if (tick_countdown_step(d.countdown))
            tick_request_timed_out.fire(d.window.data());
    }
}

// Fires at most once per run. While a listener blocks, the flag stays set and later ticks retry;
// the flag is cleared before firing.
void update_check_step()
{
    if (!tick_update_check_pending || tick_update_check_blocked.any())
        return;
    tick_update_check_pending = 0;
    tick_update_check_due.fire();
}

// A copy started while another served the hand-over socket runs without
// it; once that one has ended and its socket is gone, this copy takes the
// links a second start hands over. Nothing is asked of a socket still there.
void hand_over_step()
{
    if (app_exit_under_way() || ipc_server_running(kHandOverService))
        return;
    const std::string path = ipc_socket_path(kHandOverService);
    struct stat st;
    // An empty path, or a file still present at the path (lstat succeeds), keeps the server off
    // for this tick; a later tick tries again.
    if (path.empty() || ::lstat(path.c_str(), &st) == 0)
        return;
    ipc_server_start(kHandOverService, frame_ipc_request);
}

const OwnStep kOwnSteps[] = {
    {kTickWatcher, watcher_poll},
    {kTickHashTables, htable_tick},
    {kTickIgnore, dcc_ignore_tick},
    {kTickDdeCountdown, [] {
         if (tick_countdown_step(tick_dde_countdown))
             tick_dde_due.fire();
     }},
    {kTickHandOver, hand_over_step},
    {kTickVariables, var_tick_second},
    {kTickTimedIgnores, [] { ignore_tick_timed(0); }},
    {kTickIdentCountdown, [] {
         if (tick_countdown_step(tick_ident_countdown))
             ident_client_done();
     }},
    {kTickRequestDialogs, request_dialogs_step},
    {kTickProxies, proxy_tick},
    {kTickTimers, timer_tick_seconds},
    {kTickUpdateCheck, update_check_step},
    {kTickWindowSeconds, win_count_second},
    {kTickSslPrompts, ssl_prompts_tick},
};
constexpr std::size_t kOwnStepCount = sizeof kOwnSteps / sizeof kOwnSteps[0];
int own_listeners[kOwnStepCount] = {};

} // namespace

void tick_install()
{
    // Each step is added with its own order value, so its place among other tick listeners comes
    // from the kTick constants, not from this table's order.
    for (std::size_t i = 0; i < kOwnStepCount; ++i)
        tick_second.add_once(own_listeners[i], kOwnSteps[i].order, kOwnSteps[i].run);
}
