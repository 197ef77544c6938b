/*
 * Locks the program behind a password and restricts its features and joins. lock_options holds
 * what is kept in the private store: a 32-bit password digest, flag bits and the allowed channels.
 * lock_running.digest is nonzero only while the program is locked. Dialog template 600 serves both
 * to set or remove a password and to unlock. lock_request locks and unlocks the program. A filter
 * on the main window keeps it minimised while locked until the right password is given.
 * lock_join_allowed checks joins against the channel list, and $lock( reports the options to
 * scripts.
 */
#include "app/locks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <cstdlib>
#include <iterator>

#include "app/startup.h"
#include "core/hash_table.h"
#include "core/numbered_texts.h"
#include "core/private_store.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "irc/link/connect.h"
#include "irc/numerics/isupport.h"
#include "model/colors.h"
#include "model/connection.h"
#include "model/line_buffer.h"
#include "app/dialog_opener.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"

// lock_running.last keeps a password set with the assistant earlier in this run, so locking again
// does not ask for a new one.
LockOptions lock_options;
RunningLock lock_running;

namespace {

constexpr int kPasswordTemplate = 600;
// Passwords are cut to this many bytes in the edit boxes and again before hashing, so a longer
// typed text matches its cut form.
constexpr std::size_t kPasswordMax = 256;

// The password dialog: the password (131), its confirmation (133) with its
// label (132).
const DlgControl k600[] = {
    {130, kDlgLabel, "&Şifre:", 6, 8, 50, 8},
    {131, kDlgEdit, "", 60, 6, 110, 12, kDlgPassword, static_cast<int>(kPasswordMax)},
    {132, kDlgLabel, "&Onay:", 6, 24, 50, 8},
    {133, kDlgEdit, "", 60, 22, 110, 12, kDlgPassword, static_cast<int>(kPasswordMax)},
    {1, kDlgDefButton, "Tamam", 66, 42, 50, 14},
    {2, kDlgButton, "İptal", 120, 42, 50, 14},
};
const DlgTemplate kTemplate600 = {kPasswordTemplate, "Kilit Şifresi", 176, 62, k600, std::size(k600)};

// Returned by lock_dialog_window, and cleared after each modal run.
QPointer<QDialog> g_dialog;    // the password dialog while it is up
// Keeps unlock prompts from nesting, e.g. when a second restore of the main window comes while one
// is being asked.
bool g_unlock_running = false;

std::string field(QDialog* d, int id)
{
    std::string s = dlg_text(d, id);
    if (s.size() > kPasswordMax)
        s.resize(kPasswordMax);
    return s;
}

void empty_field(QDialog* d, int id)
{
    dlg_set_text(d, id, std::string());
}

void focus_password(QDialog* d)
{
    if (QWidget* w = dlg_item(d, 131))
        w->setFocus();
}

void show_assistant_look(QDialog& d)
{
    d.setWindowTitle(QString::fromUtf8(text_load_string(4651)));
    // At start-up the password is asked before the main window has given
    // the program its icon.
    QIcon icon = qApp ? qApp->windowIcon() : QIcon();
    if (icon.isNull())
        icon = img_load_icon(std::string(), 1, 1);
    d.setWindowIcon(icon);
}

// Wires OK and Cancel: OK runs `ok`, which ends the dialog or keeps it open.
template <class Ok>
void wire(QDialog& d, Ok ok)
{
    if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 1)))
        QObject::connect(b, &QAbstractButton::clicked, &d, ok);
    if (auto* b = qobject_cast<QAbstractButton*>(dlg_item(&d, 2)))
        QObject::connect(b, &QAbstractButton::clicked, &d, [&d] { d.done(0); });
}

// Splits the stored channel text: leading spaces skipped, pieces at
// commas, spaces after each comma skipped, each cut at its first space.
std::vector<std::string> parse_channels(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    // Using <= gives the text after a final comma its turn. " #a, #b x,,#c" yields "#a", "#b" and
    // "#c", and an empty text yields nothing.
    while (i <= text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t comma = text.find(',', i);
        if (comma == std::string::npos)
            comma = text.size();
        std::string piece = text.substr(i, comma - i);
        piece = piece.substr(0, piece.find(' '));
        if (!piece.empty())
            out.push_back(piece);
        i = comma + 1;
    }
    return out;
}

// ---- $locked and $lock( ----

// $lock(word | N | #channel)
int id_lock(IdentCall& call)
{
    struct Word {
        const char* word;
        int bit;
    };
    // Matched without regard to case. "query" shares the chat bit and "utfdecode" the decode bit,
    // and an unknown word leaves the result empty.
    static const Word kWords[] = {
        {"channels", kLockChannels}, {"send", kLockDccSend}, {"get", kLockDccGet},   {"chat", kLockDccChat},
        {"query", kLockDccChat},     {"fserve", kLockFserve}, {"com", kLockCom},      {"decode", kLockDecode},
        {"utfdecode", kLockDecode},  {"dll", kLockDll},       {"run", kLockRun},
    };
    std::string out;
    const std::string& a = ident_arg(call, 0);
    const std::vector<std::string>& list = lock_options.channels;
    if (a.empty()) {
        // nothing
    } else if (a[0] >= '0' && a[0] <= '9') {
        // $lock(0) gives the count of channels. With the list #a,#b, $lock(2) gives "#b", and a
        // number past the list gives an empty result.
        long n = std::strtol(a.c_str(), nullptr, 10);
        if (n > 9998)
            n = 9998;
        if (n == 0)
            out = std::to_string(list.size());
        else if (n > 0 && static_cast<std::size_t>(n) <= list.size())
            out = list[static_cast<std::size_t>(n - 1)];
    } else if (isupport_is_chantype(a.c_str(), call.conn()) ||
               ((!conn_is_live(call.conn()) || call.conn()->chan_types.empty()) && (a[0] == '#' || a[0] == '&'))) {
        // Case is ignored for every letter, as the join gate ignores it.
        bool found = false;
        for (const std::string& c : list)
            found = found || text_equal_folded(c, a);
        out = ident_truth(found);
    } else {
        for (const Word& w : kWords)
            if (text_equal_nocase(a, w.word))
                out = ident_truth((lock_options.flags & w.bit) != 0);
    }
    return ident_result(call, out);
}

// A locked main window is not restored until the password is given: the
// restore is undone and the password asked; the right one lifts the lock
// and restores the window.
class RestoreGuard : public QObject {
public:
    using QObject::QObject;
    // Acts only while the program is locked, and only on a change out of the minimised state. It
    // re-minimises the window and then asks for the password.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::WindowStateChange || !lock_running.digest || busy_)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (!w || !(change->oldState() & Qt::WindowMinimized) || (w->windowState() & Qt::WindowMinimized))
            return false;
        // busy_ lets the state event caused by the re-minimise, and later by the restore, pass
        // through unhandled.
        busy_ = true;
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
        busy_ = false;
        QPointer<QWidget> guarded = w;
        // Deferred so the password dialog runs outside this event's delivery. The QPointer covers
        // a window deleted meanwhile, and lock_request(2) gives 1 only once the lock is lifted.
        QTimer::singleShot(0, this, [this, guarded] {
            if (lock_request(2) && guarded) {
                busy_ = true;
                guarded->setWindowState(guarded->windowState() & ~Qt::WindowMinimized);
                busy_ = false;
            }
        });
        // Returning false lets the event reach the window in every case.
        return false;
    }

private:
    bool busy_ = false;
};

QPointer<RestoreGuard> g_restore_guard;

// The guard goes on the main window when the program is first locked.
void ensure_restore_guard()
{
    if (frame_window && !g_restore_guard) {
        // Parented to the main window, so it is deleted with it and g_restore_guard then reads
        // null.
        g_restore_guard = new RestoreGuard(frame_window.data());
        frame_window->installEventFilter(g_restore_guard);
    }
}

}  // namespace

// Callers treat a zero digest as no password.
std::uint32_t lock_password_digest(std::string_view password)
{
    if (password.size() > kPasswordMax)
        password = password.substr(0, kPasswordMax);
    return hash_text_bits(password, 32);
}

void lock_options_read()
{
    lock_options = LockOptions();
    std::string text;
    // The stored text is "digest,flags". Without a comma or anything after it, the reset defaults
    // stay.
    if (private_value_get("LockOptions", text)) {
        const std::size_t comma = text.find(',');
        if (comma != std::string::npos && comma + 1 < text.size()) {
            int flags = static_cast<int>(std::strtol(text.c_str() + comma + 1, nullptr, 10));
            lock_options.digest = static_cast<std::uint32_t>(std::strtoul(text.substr(0, comma).c_str(), nullptr, 10));
            // Older flag bits are turned into their newer sets: the old command bit becomes the
            // com, run, dll and decode bits.
            if (flags & kLockOldCommands)
                flags = (flags & ~kLockOldCommands) | kLockCom | kLockRun | kLockDll | kLockDecode;
            if (flags & kLockOldDll)
                flags = (flags & ~kLockOldDll) | kLockDll;
            lock_options.flags = flags;
        }
    }
    if (private_value_get("Channels", text))
        lock_options.channels = parse_channels(text);
}

int lock_options_load()
{
    lock_options_read();
    // Gives 0 only when the password is asked at start and not given.
    if (lock_options.digest && (lock_options.flags & kLockAskAtStart))
        return lock_unlock_dialog(nullptr, lock_options.digest) == 1 ? 1 : 0;
    return 1;
}

std::string lock_channels_text(const std::vector<std::string>& channels, std::size_t limit)
{
    std::string out;
    for (const std::string& c : channels) {
        // Names are joined until the first one that would pass the limit. With a limit of 6 and
        // "#ab","#cd","#e", the result is "#ab"; "#e" is dropped too, though it alone would fit.
        const std::size_t grown = out.size() + (out.empty() ? 0 : 1) + c.size();
        if (grown > limit)
            break;
        if (!out.empty())
            out += ',';
        out += c;
    }
    return out;
}

void lock_options_save()
{
    const std::string value = std::to_string(static_cast<unsigned long>(lock_options.digest)) + "," +
                              std::to_string(lock_options.flags);
    private_value_set("LockOptions", value.c_str());
    // The store refuses a text whose enciphered form would not fit, and would
    // then keep the list saved before: the names are joined only as far as it
    // can hold them.
    private_value_set("Channels", lock_channels_text(lock_options.channels, kPrivateValueMax).c_str());
}

int lock_join_allowed(Connection* conn, std::string_view text, int report)
{
    if (!(lock_options.flags & kLockChannels))
        return 1;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    text.remove_prefix(i);
    // A blank text is refused without any report.
    if (text.empty())
        return 0;
    if (text.size() >= 5 && text_equal_nocase(text.substr(0, 5), "JOIN "))
        text.remove_prefix(5);
    if (text.size() > kLongText)
        text = text.substr(0, kLongText);
    bool refused = false;
    std::size_t start = 0;
    while (start <= text.size() && !refused) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view piece = text.substr(start, comma - start);
        start = comma + 1;
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        // Each piece is cut at its first blank or line end, so only the name is compared.
        piece = piece.substr(0, piece.find_first_of(" \n\r"));
        if (piece.empty())
            continue;
        // Case is ignored for every letter, so that "#çay" is the listed
        // "#Çay" as the Lock page's Add and Delete already take it.
        bool listed = false;
        for (const std::string& c : lock_options.channels)
            listed = listed || text_equal_folded(c, piece);
        // With the list "#A", "JOIN #a,#b" accepts #a, refuses #b and stops there.
        refused = !listed;
    }
    if (!refused)
        return 1;
    // Bit 1 of report prints a notice in the connection's status window, and bit 2 beeps.
    if ((report & 1) && conn_is_live(conn)) {
        if (QWidget* status = link_status_window(conn))
            print_line(status, std::string_view(text_load_string(2224)), kColorInfoText);
    }
    if (report & 2)
        beep_error(0);
    return 0;
}

QWidget* lock_dialog_window()
{
    return g_dialog.data();
}

int opt_lock_password_dialog(QWidget* owner, std::uint32_t* staging, int assistant)
{
    if (!staging)
        return 0;
    dlg_template_register(kTemplate600);
    const int r = dlg_show_modal(owner, kPasswordTemplate, [staging, assistant](QDialog& d) {
        g_dialog = &d;
        if (assistant)
            show_assistant_look(d);
        // A set password hides the confirmation, and OK then checks for the current password so it
        // can be removed. With none set, OK takes a new one.
        const bool has_password = *staging != 0;
        if (has_password) {
            for (int id : {132, 133})
                if (QWidget* w = dlg_item(&d, id))
                    w->hide();
        }
        d.raise();
        d.activateWindow();
        focus_password(&d);
        wire(d, [&d, staging, has_password] {
            if (has_password) {
                // The right password clears staging and ends with 2. A wrong one empties the box,
                // beeps and keeps the dialog open.
                if (lock_password_digest(field(&d, 131)) == *staging) {
                    *staging = 0;
                    d.done(2);
                    return;
                }
                empty_field(&d, 131);
            } else {
                const std::string password = field(&d, 131);
                // A new password must be non-empty and equal to its confirmation, and it ends with
                // 1.
                if (!password.empty() && password == field(&d, 133)) {
                    *staging = lock_password_digest(password);
                    d.done(1);
                    return;
                }
                empty_field(&d, 131);
                empty_field(&d, 133);
            }
            focus_password(&d);
            beep_error(0);
        });
    });
    g_dialog = nullptr;
    // Gives 1 for a password set, 2 for one removed, and 0 for Cancel or a dialog that could not
    // be shown.
    return r < 0 ? 0 : r;
}

int lock_unlock_dialog(QWidget* owner, std::uint32_t digest)
{
    dlg_template_register(kTemplate600);
    // The third wrong password closes the dialog with 0.
    int wrong = 0;
    const int r = dlg_show_modal(owner, kPasswordTemplate, [digest, &wrong](QDialog& d) {
        g_dialog = &d;
        show_assistant_look(d);
        for (int id : {132, 133})
            if (QWidget* w = dlg_item(&d, id))
                w->hide();
        d.raise();
        d.activateWindow();
        focus_password(&d);
        wire(d, [&d, digest, &wrong] {
            if (lock_password_digest(field(&d, 131)) == digest) {
                d.done(1);
                return;
            }
            empty_field(&d, 131);
            beep_error(0);
            if (++wrong >= 3)
                d.done(0);
            else
                focus_password(&d);
        });
    });
    g_dialog = nullptr;
    return r == 1 ? 1 : 0;
}

int lock_unlock_prompt()
{
    if (g_unlock_running)
        return 0;
    g_unlock_running = true;
    QWidget* owner = frame_window.data();
    // A hidden main window does not own the dialog.
    if (owner && !owner->isVisible())
        owner = nullptr;
    const int r = lock_unlock_dialog(owner, lock_running.digest);
    g_unlock_running = false;
    return r;
}

std::intptr_t lock_request(std::intptr_t flags)
{
    // Bit 1 is tested first, so flags 3 locks. It locks with the stored password, then with the
    // assistant's from this run, else asks for a new one.
    if (flags & 1) {
        ensure_restore_guard();
        if (lock_running.digest)
            return 1;
        if (lock_options.digest) {
            lock_running.digest = lock_options.digest;
            return 1;
        }
        // A password set with the assistant earlier in this run serves again.
        if (lock_running.last) {
            lock_running.digest = lock_running.last;
            return 1;
        }
        std::uint32_t staging = 0;
        QWidget* owner = frame_window.data();
        if (owner && !owner->isVisible())
            owner = nullptr;
        if (opt_lock_password_dialog(owner, &staging, 1) == 1 && staging) {
            lock_running.digest = staging;
            lock_running.last = staging;
            return 1;
        }
        return 0;
    }
    // Unlocking a program that is not locked succeeds at once.
    if (flags & 2) {
        if (!lock_running.digest)
            return 1;
        if (lock_unlock_prompt() == 1) {
            lock_running.digest = 0;
            return 1;
        }
        return 0;
    }
    return 0;
}

int lock_program_locked()
{
    return lock_running.digest != 0 ? 1 : 0;
}

bool lock_decode_locked()
{
    return (lock_options.flags & kLockDecode) != 0;
}

int lock_flag_on(int bit)
{
    return (lock_options.flags & bit) != 0 ? 1 : 0;
}

int lock_hides_tips()
{
    // Tips and tray windows are hidden only while the program is locked, not merely because the
    // flags are set.
    return lock_running.digest != 0 && (lock_options.flags & kLockHideTips) ? 1 : 0;
}

int lock_hides_tray_windows()
{
    return lock_running.digest != 0 && (lock_options.flags & kLockHideTray) ? 1 : 0;
}

int lock_join_gate(const std::string& channel, Connection* conn)
{
    // Report 1 prints the refusal notice but does not beep.
    return lock_join_allowed(conn, channel, 1);
}

void locks_install()
{
    dlg_template_register(kTemplate600);
    ident_register("lock(", id_lock);
}

void locks_uninstall()
{
    // The filter is removed before the guard is deleted, so the main window is left without a
    // dangling filter.
    if (g_restore_guard) {
        if (frame_window)
            frame_window->removeEventFilter(g_restore_guard);
        delete g_restore_guard.data();
    }
    dlg_template_unregister(kPasswordTemplate);
}
