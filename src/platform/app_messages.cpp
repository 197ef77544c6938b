// Posted private messages: a custom event per message, delivered on the UI thread, and
// the frame's table that dispatches them.
#include "platform/app_messages.h"
#include "platform/frame_timers.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <iterator>
#include <map>
#include <mutex>

namespace {

// Carries one posted message: its number, two words, an optional test run just before delivery and
// an optional step run afterwards. Its type comes from app_message_event_type, which is how
// app_message_event recognises it and casts back to this class.
class AppMessageEvent : public QEvent
{
public:
    AppMessageEvent(int message, uintptr_t wparam, intptr_t lparam,
                    std::function<bool()> still_wanted, std::function<void()> after)
        : QEvent(app_message_event_type()), message_(message), wparam_(wparam), lparam_(lparam),
          still_wanted_(std::move(still_wanted)), after_(std::move(after))
    {
    }
    // app_message_event empties after_ once it has run the step, so this runs it only for an event
    // deleted undelivered. The step is moved to a local and cleared before the call, so it runs at
    // most once.
    ~AppMessageEvent() override
    {
        // A message discarded without delivery (its receiver was destroyed) still
        // releases what it carried.
        if (after_) {
            auto after = std::move(after_);
            after_ = nullptr;
            after();
        }
    }

    int message_;
    uintptr_t wparam_;
    intptr_t lparam_;
    // An empty test counts as wanted. An empty after_ means there is nothing to run.
    std::function<bool()> still_wanted_;
    std::function<void()> after_;
};

// The receiver used while no frame is registered.
class MessageSink : public QObject
{
public:
    // Posted messages are consumed here and go to the frame's handler. Every other event goes on
    // to QObject.
    bool event(QEvent *e) override
    {
        if (app_message_event(e))
            return true;
        return QObject::event(e);
    }
};

// Catches posted messages on a registered frame object.
class FrameFilter : public QObject
{
public:
    // The watched object is ignored. Returning true for a posted message keeps it from the frame
    // object's own event(), and every other event passes through.
    bool eventFilter(QObject *, QEvent *e) override { return app_message_event(e); }
};

// Shared by all posting threads: the receiver fields are read and written only under mutex, while
// handler is touched without it.
struct State {
    std::mutex mutex;               // guards the receiver pointers below
    QPointer<QObject> frame;        // the registered frame
    bool frame_registered = false;  // a frame was registered and not cleared
    QObject *sink = nullptr;        // internal receiver, owned by the application object
    FrameFilter *filter = nullptr;
    AppMessageHandler handler;      // user-interface thread only
};

// Built on first use. Every caller gets the same instance.
State &state()
{
    static State *s = new State; // never destroyed: worker threads may post at exit
    return *s;
}

// Makes the internal receiver when it is missing (user-interface thread, mutex not held:
// parenting sends events that may post).
void ensure_sink(State &s)
{
    {
        // The checks are made under the lock, but the lock is released before the sink is made. A
        // registered frame, even a destroyed one, means no sink is needed.
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.sink || s.frame_registered)
            return;
    }
    auto *sink = new MessageSink;
    // Parented to the application object, so it is deleted with it.
    sink->setParent(QCoreApplication::instance());
    // Clears the pointer when the sink dies, so later posts find no receiver and take the
    // no-target path instead of posting to a deleted object.
    QObject::connect(sink, &QObject::destroyed, [] {
        State &st = state();
        std::lock_guard<std::mutex> lock(st.mutex);
        st.sink = nullptr;
    });
    // Relocked only to publish the finished sink.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = sink;
}

// The object that receives posts, or null.  Called with the mutex held.
QObject *receiver_locked(State &s)
{
    // Once a frame is registered, the sink is never used again until
    // app_messages_set_frame(nullptr) clears the flag.
    if (s.frame_registered)
        return s.frame.data(); // null once the frame is gone: the post is dropped
    return s.sink;
}

} // namespace

QEvent::Type app_message_event_type()
{
    // Registered once. Function-local static initialisation is thread-safe, so every thread gets
    // the same type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool on_ui_thread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // False before the application object exists.
    return app && QThread::currentThread() == app->thread();
}

void app_messages_set_handler(AppMessageHandler handler)
{
    // Not under the mutex: it is meant to be set and read on the user-interface thread only.
    state().handler = std::move(handler);
}

void app_messages_set_frame(QObject *frame)
{
    State &s = state();
    // The filter is made on the first non-null frame and reused for later ones.
    if (frame && !s.filter)
        s.filter = new FrameFilter; // lives for the run, on the UI thread
    std::lock_guard<std::mutex> lock(s.mutex);
    // Detaches the filter only from a previous frame that is still alive and is a different
    // object.
    if (s.frame && s.frame != frame)
        s.frame->removeEventFilter(s.filter);
    s.frame = frame;
    // A null frame clears the registration, so receiver_locked falls back to the internal sink.
    s.frame_registered = frame != nullptr;
    if (frame)
        frame->installEventFilter(s.filter);
}

int post_app_message_checked(int message, uintptr_t wparam, intptr_t lparam,
                             std::function<bool()> still_wanted, std::function<void()> after)
{
    State &s = state();
    // Only the user-interface thread makes the sink; a worker relies on the branch below.
    if (on_ui_thread())
        ensure_sink(s);
    std::unique_lock<std::mutex> lock(s.mutex);
    // Without an application object there is no target, so the message is not queued and 0 is
    // returned.
    QObject *target = QCoreApplication::instance() ? receiver_locked(s) : nullptr;
    // This branch covers an existing application object, no frame registered and no sink yet. A
    // registered frame that is gone is excluded, and its post is dropped below.
    if (!target && QCoreApplication::instance() && !s.frame_registered) {
        // First post from a worker before the UI thread made its receiver: have the UI
        // thread make it and deliver there, keeping this post in order with later ones.
        auto *ev = new AppMessageEvent(message, wparam, lparam, std::move(still_wanted), std::move(after));
        // Released before queueing, since the lambda takes the same mutex on the other thread.
        lock.unlock();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ev] {
                State &st = state();
                ensure_sink(st);
                QObject *t;
                {
                    std::lock_guard<std::mutex> l(st.mutex);
                    t = receiver_locked(st);
                }
                if (t)
                    QCoreApplication::sendEvent(t, ev);
                delete ev;
            },
            Qt::QueuedConnection);
        // Reports success although delivery happens later in the lambda.
        return 1;
    }
    // No application object, or the registered frame is destroyed. The test is never run.
    if (!target) {
        // Unlocked before the after step, which may post again; std::mutex is not recursive.
        lock.unlock();
        if (after)
            after();
        return 0;
    }
    // postEvent takes ownership of the event. If the target is deleted first, the pending event is
    // deleted, and its destructor runs the after step.
    QCoreApplication::postEvent(target, new AppMessageEvent(message, wparam, lparam,
                                                            std::move(still_wanted), std::move(after)));
    return 1;
}

int post_app_message(int message, uintptr_t wparam, intptr_t lparam)
{
    // A plain post: no test and no after step.
    return post_app_message_checked(message, wparam, lparam, nullptr, nullptr);
}

int post_app_message_to(QObject *target, int message, uintptr_t wparam, intptr_t lparam)
{
    // The sink and frame in the shared state are bypassed entirely.
    if (!target || !QCoreApplication::instance())
        return 0;
    // The target must call app_message_event from event() or a filter. Nothing else reads this
    // event type.
    QCoreApplication::postEvent(target, new AppMessageEvent(message, wparam, lparam, nullptr, nullptr));
    return 1;
}

intptr_t send_app_message(int message, uintptr_t wparam, intptr_t lparam)
{
    // The handler is called directly on the user-interface thread, or when there is no application
    // object at all.
    if (on_ui_thread() || !QCoreApplication::instance()) {
        State &s = state();
        if (!s.handler)
            return 0;
        AppMessageHandler h = s.handler; // the handler may replace itself
        return h(message, wparam, lparam);
    }
    intptr_t result = 0;
    // The lambda runs on the application object's thread and re-enters this function there, taking
    // the direct branch. BlockingQueuedConnection keeps the caller waiting until it returns, and
    // the result is copied into result.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [message, wparam, lparam]() -> intptr_t { return send_app_message(message, wparam, lparam); },
        Qt::BlockingQueuedConnection, &result);
    return result;
}

// A null handler pointer selects the frame's handler. A pointer to an empty handler runs nothing,
// so the message is consumed silently.
bool app_message_event(QEvent *event, const AppMessageHandler *handler)
{
    if (!event || event->type() != app_message_event_type())
        return false;
    auto *m = static_cast<AppMessageEvent *>(event);
    // The test runs here, on the delivering thread, just before the handler.
    bool wanted = !m->still_wanted_ || m->still_wanted_();
    if (wanted) {
        if (handler && *handler) {
            (*handler)(m->message_, m->wparam_, m->lparam_);
        } else if (!handler) {
            // A copy, so the handler may replace the stored one while it runs.
            AppMessageHandler h = state().handler;
            if (h)
                h(m->message_, m->wparam_, m->lparam_);
        }
    }
    // Runs whether the message was wanted or not. It is cleared first so the event's destructor
    // does not run it again.
    if (m->after_) {
        auto after = std::move(m->after_);
        m->after_ = nullptr;
        after();
    }
    // True even for a dropped message, so the event counts as handled.
    return true;
}

int app_message_number(const QEvent *event, uintptr_t *wparam, intptr_t *lparam)
{
    // 0 means the event is not a posted message.
    if (!event || event->type() != app_message_event_type())
        return 0;
    auto *m = static_cast<const AppMessageEvent *>(event);
    if (wparam)
        *wparam = m->wparam_;
    if (lparam)
        *lparam = m->lparam_;
    return m->message_;
}

// ---- The frame's table ----

namespace {

// Membership in this table is what the frame functions below check, by linear scan on the number.
// WM_APP_WINDOW_KEY, WM_APP_CHILD_ACTIVATED, WM_APP_EDITOR_CLOSE, WM_APP_DEFERRED_LAYOUT and
// WM_APP_LAYOUT_ALL have no row, so frame_set_handler refuses them and frame_wnd_proc returns 0
// for them.
const FrameMessageRow kMessages[] = {
    {WM_APP_LOCAL_HOST_RESOLVED, "local host-name lookup completion", "the connection's local-host handler"},
    {WM_APP_HOST_LOOKUP_DONE, "host lookup completion", "the lookup handler"},
    {WM_APP_SERVER_RESOLVED, "server host lookup completion", "the server connect step"},
    {WM_APP_SERVER_CONNECTED, "server socket, connect event", "the logon step"},
    {WM_APP_SERVER_SOCKET, "server socket, other events", "the read loop"},
    {WM_APP_DCCGET_SOCKET, "DCC get socket", "the DCC-server request step of the get"},
    {WM_APP_DCCGET_LISTEN, "DCC get listening socket", "accept the sender"},
    {WM_APP_DCCGET_PENDING, "DCC get", "the get's pending-work step"},
    {WM_APP_DCCGET_DATA, "DCC get data socket", "read or write"},
    {WM_APP_DCCSEND_SOCKET, "DCC send socket", "the DCC-server handshake of the send"},
    {WM_APP_DCCSEND_LISTEN, "DCC send listening socket", "accept the receiver"},
    {WM_APP_DCCSEND_DATA, "DCC send data socket", "read acknowledgements or write"},
    {WM_APP_DCCCHAT_CONNECT, "DCC chat socket", "connected"},
    {WM_APP_DCCCHAT_LISTEN, "DCC chat listening socket", "accept"},
    {WM_APP_DCCCHAT_PENDING, "DCC chat", "process pending chat lines"},
    {WM_APP_DCCCHAT_SOCKET, "DCC chat or file-server socket", "read or write"},
    {WM_APP_FINGER_RESOLVED, "finger client lookup completion", "finger client"},
    {WM_APP_FINGER_SOCKET, "finger client socket", "finger client socket event"},
    {WM_APP_FINGER_PENDING, "finger client", "finger client pending step"},
    {WM_APP_IDENT_START, "deferred start", "start the ident server"},
    {WM_APP_IDENT_ACCEPT, "ident listening socket", "accept an ident client"},
    {WM_APP_IDENT_SERVE, "ident client socket", "serve the client"},
    {WM_APP_IDENT_CLOSE, "ident client socket", "close the client"},
    {WM_APP_FINGERD_START, "deferred start", "start the finger server"},
    {WM_APP_FINGERD_ACCEPT, "finger server listening socket", "accept"},
    {WM_APP_FINGERD_SERVE, "finger server client socket", "serve"},
    {WM_APP_FINGERD_CLOSE, "finger server client socket", "close"},
    {WM_APP_PROXY_CONNECT, "proxy socket, connect", "proxy connect step"},
    {WM_APP_PROXY_REPLY, "proxy socket, reply", "proxy reply step"},
    {WM_APP_DCCSERVER_START, "deferred start", "start the DCC server"},
    {WM_APP_DCCSERVER_ACCEPT, "DCC server listening socket", "accept"},
    {WM_APP_DCCSERVER_SERVE, "DCC server client socket", "serve"},
    {WM_APP_SCRIPT_SOCK_ACCEPT, "script socket", "script socket connect/accept step"},
    {WM_APP_SCRIPT_SOCK_EVENT, "script socket", "read, write or nothing by the event"},
    {WM_APP_SCRIPT_UDP, "script UDP socket", "the UDP step"},
    {WM_APP_SCRIPT_SOCKWRITE, "script socket writer", "fire SOCKWRITE"},
    {WM_APP_DEFERRED_START, "start-up", "the deferred start"},
    {WM_APP_CHANNEL_CENTRAL, "channel central", "open channel central"},
    {WM_APP_LOGON_SEQUENCE, "logon", "run the logon sequence"},
    {WM_APP_COLOURS_CLOSE, "colours dialog", "close the colour sub-dialog"},
    {WM_APP_TRAY_REQUEST, "tray", "tray icon request"},
    {WM_APP_BARS_REPAINT, "activation tracking and others", "pending switchbar repaint, treebar branch"},
    {WM_APP_LOCK_PASSWORD, "lock", "ask for the lock password"},
    {WM_APP_SPEECH_AGENT, "none: no agent server here", "speech agent probe or refresh"},
    {WM_APP_SCRIPT_LOAD_EVENTS, "script loading", "fire LOAD for newly loaded scripts"},
    {WM_APP_HIRES_TIMERS, "script timers", "run due high-resolution script timers"},
    {WM_APP_SEND_QUEUE, "send queue", "continue sending the queue"},
    {WM_APP_OPTIONS_REQUEST, "dialogs", "the options-dialog request"},
    {WM_APP_SCRIPTS_CHANGED, "script-folder watcher", "reload changed script files"},
    {WM_APP_SIGNALS, "/signal", "run pending signals"},
    {WM_APP_CHANNELS_FOLDER, "menu command 142 and others", "open the channels folder"},
    {WM_APP_CONNECT_TOGGLE, "menu commands 101 and 102, toolbar", "connect or disconnect"},
    {WM_APP_DIALOG_REQUEST, "dialogs", "the dialog request"},
    {WM_APP_CONNECTION_REQUEST, "connection lifecycle", "the connection request"},
    {WM_APP_URL_QUEUE, "URL opening", "queue a URL"},
    {WM_APP_FILETYPE_WARNING, "file-type check", "open the file-type warning dialog"},
    {WM_APP_COM_DONE, "COM worker", "finish an asynchronous COM call"},
    {WM_APP_DLL_DONE, "DLL worker", "finish an asynchronous DLL call"},
    {WM_APP_SSL_DONE, "SSL worker", "SSL handshake result"},
    {WM_APP_MDI_REFRESH, "window layout", "repaint the MDI client"},
    {WM_USER_RUN_COMMAND, "external control", "run a command line"},
    {WM_USER_EVALUATE, "external control", "evaluate identifiers"},
};

// The period column is 0 where the owner chooses it. Ids 125 and 135 have no row, so
// frame_timer_row returns null for them and frame_on_timer serves them under FRAME_TIMER_OTHER.
const FrameTimerRow kTimers[] = {
    {FRAME_TIMER_TICK, 1000, "deferred start", "the one-second tick"},
    {FRAME_TIMER_BEEP, 0, "repeated beeps", "next beep"},
    {FRAME_TIMER_ACTIVATION, 50, "activation update", "activation update with no window and no flags"},
    {FRAME_TIMER_DDE, 0, "DDE", "DDE timer step"},
    {FRAME_TIMER_BLINK, 0, "switchbar blinking", "next blink"},
    {FRAME_TIMER_POPUP, 1000, "end of a menu loop", "discard the current popup"},
    {FRAME_TIMER_FLASH, 0, "window flashing", "next flash step"},
    {FRAME_TIMER_TRAY_CHANGE, 0, "tray activity", "modify the tray icon when it changed"},
    {FRAME_TIMER_CUSTOM_MOUSE, 50, "custom windows", "check whether the mouse left a custom window"},
    {FRAME_TIMER_TRAY_ACTIVITY0, 0, "tray activity", "one-shot: clear tray activity bit 0"},
    {FRAME_TIMER_TRAY_ACTIVITY1, 0, "tray activity", "one-shot: clear tray activity bit 1"},
    {FRAME_TIMER_TRAY_REFRESH, 200, "tray activity", "refresh the tray icon"},
    {FRAME_TIMER_DCCSEND, 0, "DCC sends", "DCC send timer step"},
    {FRAME_TIMER_AGENT_REQUESTS, 500, "speech agent", "agent request time-outs"},
    {FRAME_TIMER_AGENT_IDLE, 0, "speech agent", "hide idle characters"},
    {FRAME_TIMER_TOPMOST, 100, "deferred start", "keep the frame topmost; stops after its eleventh tick"},
    {FRAME_TIMER_COUNTDOWNS, 100, "printing to windows", "per-window countdowns"},
    {FRAME_TIMER_UPDATE_CHECK, 0, "update check", "update check step"},
};

// User-interface thread only.
struct Handlers {
    // A handler in set takes precedence over the entry in defaults for the same key.
    std::map<int, FrameMessageHandler> set;       // handlers set by the rows' owners
    std::map<int, FrameMessageHandler> defaults;  // the frame's own rows
    // Keyed by timer id, or by FRAME_TIMER_OTHER for ids without a row.
    std::map<int, FrameTimerFn> timers;
    std::map<int, FrameTimerFn> timer_defaults;
};

Handlers &handlers()
{
    // Function-local static, built on first use.
    static Handlers h;
    return h;
}

bool timer_key_ok(int id)
{
    // Accepts the rows' ids and FRAME_TIMER_OTHER (-1); anything else is refused.
    return id == FRAME_TIMER_OTHER || frame_timer_row(id);
}

template <typename Fn>
void put(std::map<int, Fn> &map, int key, Fn fn)
{
    // A null function erases the key rather than storing null, so lookups fall through to the
    // default.
    if (fn)
        map[key] = fn;
    else
        map.erase(key);
}

template <typename Fn>
Fn find(const std::map<int, Fn> &map, int key)
{
    auto it = map.find(key);
    // Null when the key is absent.
    return it != map.end() ? it->second : nullptr;
}

} // namespace

const FrameMessageRow *frame_message_row(int message)
{
    // Linear scan; the first row with the number wins.
    for (const FrameMessageRow &r : kMessages)
        if (r.message == message)
            return &r;
    return nullptr;
}

const FrameTimerRow *frame_timer_row(int id)
{
    for (const FrameTimerRow &r : kTimers)
        if (r.id == id)
            return &r;
    return nullptr;
}

int frame_set_handler(int message, FrameMessageHandler fn)
{
    // An unlisted message leaves the maps untouched and returns 0.
    if (!frame_message_row(message))
        return 0;
    put(handlers().set, message, fn);
    return 1;
}

int frame_set_timer_handler(int id, FrameTimerFn fn)
{
    // Returns 0 for an id outside the table, leaving the timer maps untouched.
    if (!timer_key_ok(id))
        return 0;
    put(handlers().timers, id, fn);
    return 1;
}

int frame_set_default_handler(int message, FrameMessageHandler fn)
{
    if (!frame_message_row(message))
        return 0;
    // Same check as frame_set_handler, but it writes the default map, which frame_handlers_reset
    // leaves alone.
    put(handlers().defaults, message, fn);
    return 1;
}

int frame_set_default_timer_handler(int id, FrameTimerFn fn)
{
    if (!timer_key_ok(id))
        return 0;
    put(handlers().timer_defaults, id, fn);
    return 1;
}

void frame_handlers_reset()
{
    // Only the replaced handlers are cleared; the defaults stay, so every row falls back to its
    // default.
    handlers().set.clear();
    handlers().timers.clear();
}

intptr_t frame_wnd_proc(int message, uintptr_t wparam, intptr_t lparam)
{
    // Unlisted messages return 0 without any lookup.
    if (!frame_message_row(message))
        return 0;
    Handlers &h = handlers();
    FrameMessageHandler fn = find(h.set, message);
    if (!fn)
        fn = find(h.defaults, message);
    return fn ? fn(wparam, lparam) : 0; // the owner is absent: nothing happens
}

void frame_on_timer(int id)
{
    // An id without a row is looked up under FRAME_TIMER_OTHER; for example, id 125 gives key -1.
    // The handler still receives the real id.
    int key = frame_timer_row(id) ? id : FRAME_TIMER_OTHER;
    Handlers &h = handlers();
    FrameTimerFn fn = find(h.timers, key);
    if (!fn)
        fn = find(h.timer_defaults, key);
    if (fn)
        fn(id);
    else
        frame_timer_stop(id);
}
