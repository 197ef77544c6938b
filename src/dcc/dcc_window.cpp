/*
 * Builds and drives the transfer window shown for both DCC sends and gets. The window holds
 * labelled value rows, a progress bar, a read-only status box and up to three buttons, each found
 * again by its numeric object name. Installing registers the window kind for both subtypes and
 * hooks the opened, progress and ended signals. Each signal refreshes the rows through
 * update_status, which smooths the shown speed and time left in per-window figures kept in a
 * record slot. It then hands the percent and caption to the bars. Button clicks go through
 * dccwin_command to cancel, close, reopen, resend or show the folder.
 */
#include "dcc/dcc_window.h"

#include "app/frame_look.h"
#include "dcc/dcc_offers.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <string>

#include "app/window_open.h"
#include "core/numbered_texts.h"
#include "core/time_date.h"
#include "dcc/dcc_dialogs.h"
#include "dcc/dcc_engine.h"
#include "dcc/file_types.h"
#include "display/draw.h"
#include "display/window_kinds.h"
#include "model/transfer_progress.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#include "script/exec/script_text.h"

// Per-window figures (shown speed, time left, last second reckoned), created on first use by
// update_status.
RecordSlot<DccWindowFigures> dccwin_figures_slot;


namespace {

// Listener handles filled by add_once at install and used by drop at uninstall.
int g_opened_listener = 0;
int g_progress_listener = 0;
int g_ended_listener = 0;

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Byte counts scaled to a readable unit with one decimal, as the speed and size rows show them.
std::string scaled(std::int64_t bytes)
{
    std::string out;
    num_format_bytes(static_cast<double>(bytes), out, 1, 0, 0, 0, 0);
    return out;
}

std::string duration(std::int64_t seconds)
{
    return time_duration_short("", static_cast<double>(seconds), 3);
}

// The progress area: it paints through the window's drawing, which hands a
// transfer window to its transfer display.
class TransferBar : public QWidget {
public:
    explicit TransferBar(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        WindowRecord* rec = win_record_of(parentWidget());
        // The bar paints the parent window's buffer, so the window kind's paint (dccwin_paint)
        // draws the progress here.
        draw_buffer(rec, &painter, WinRect{0, 0, width(), height()});
    }
};

// A label and value pair: the label's string-table text per kind (send,
// get) and the value's id.
struct Row {
    int label;
    int send_text;
    int get_text;
    int value;
};
// Label id, send text, get text and value id for each row. Layout places the first four above the
// progress bar and the last three below it.
const Row kRows[] = {
    {102, 5553, 5553, kDccwinFile},     {104, 5554, 5554, kDccwinSize},
    {106, 5555, 5556, kDccwinNick},     {108, 5557, 5557, kDccwinFolder},
    {111, 5558, 5559, kDccwinTransferred}, {113, 5560, 5560, kDccwinTimeLeft},
    {115, 5561, 5561, kDccwinSpeed},
};

template <class T>
T* control(QWidget* hwnd, int id)
{
    // Every control is named by its id in decimal at creation, so a direct child with that name is
    // the control. A null window yields null.
    return hwnd ? hwnd->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget* window_of(const DccTransfer* t)
{
    // Null once the record is no longer a live window record, so signals arriving for a closing
    // window do nothing.
    return t && win_is_record(t->window) ? t->window->hwnd.get() : nullptr;
}

void set_value(QWidget* hwnd, int id, const std::string& text)
{
    auto* l = control<QLabel>(hwnd, id);
    const QString value = qs(text);
    // An unchanged value is not set again, so a refresh at every tick does not relabel lines that
    // stay the same.
    if (l && l->text() != value)
        l->setText(value);
}

std::int64_t done_bytes(const DccTransfer* t)
{
    // The time left is reckoned from bytes the peer has: acknowledged bytes for a send (negative
    // counted as 0), bytes on disk for a get.
    return t->kind == kDccSend ? std::max(t->acked, std::int64_t(0)) : t->position;
}

int elapsed_seconds(const DccTransfer* t) { return std::max(t->seconds, 0); }

// The progress the bars read, from the transfer.
void publish_progress(DccTransfer* t)
{
    if (!win_is_record(t->window))
        return;
    TransferProgress p;
    // The percent is truncated to an int for the bars; percent_text also covers an unknown size.
    p.percent = static_cast<int>(t->percent);
    p.running = !t->ended;
    p.percent_text = dccwin_percent_text(t);
    p.nick = t->nick;
    p.file = t->file;
    transfer_progress_set(t->window, p);
    // The caption carries it too: "60% Send nick file", shown as captions
    // are (an old client's Latin-5 nick by its letters, beside a file name
    // in UTF-8).
    const std::string caption =
        p.percent_text + (t->kind == kDccSend ? " Send " : " Get ") + t->nick + " " + t->file;
    if (caption_get(t->window) != caption)
        caption_set(t->window, caption);
}

// mode 0 refreshes the changing lines only, 1 also rewrites file, size and folder, and 2
// additionally clears the status box. The three flags select the speed and time-left rows, the
// transferred row and the bar repaint.
void update_status(DccTransfer* t, int mode, int speed_time, int transferred, int progress, const std::string& text)
{
    QWidget* hwnd = window_of(t);
    if (!hwnd)
        return;
    auto* box = control<QPlainTextEdit>(hwnd, kDccwinStatus);
    if (box && mode == 2)
        box->clear();
    if (mode) {
        set_value(hwnd, kDccwinFile, t->file);
        set_value(hwnd, kDccwinSize, t->size < 0 ? std::string() : scaled(t->size));
        set_value(hwnd, kDccwinFolder, t->folder);
    }
    // The peer's nick may change while the transfer runs (/dcc nick, the
    // nick a DCC server's answer names): its line follows at every refresh.
    set_value(hwnd, kDccwinNick, dcc_peer_text(t->conn, t->nick, t->nick));
    // get() creates the figures on the first refresh, all starting at zero.
    DccWindowFigures& f = t->window->state_slots.get(dccwin_figures_slot);
    const int seconds = elapsed_seconds(t);
    if (speed_time) {
        if (t->ended) {
            f.shown_speed = t->average_speed;
            f.time_left = 0;
        } else if (seconds != f.last_second && (seconds % 2 == 0 || f.time_left < 1)) {
            f.last_second = seconds;
            f.shown_speed = dccwin_speed_step(f.shown_speed, dccwin_speed_of(t->speed));
            f.time_left = t->size >= 0 ? dccwin_time_left(t->size, done_bytes(t), f.shown_speed) : 0;
        }
        // Speed appears from the second second of a run, before which the history is too short; an
        // ended transfer shows its average.
        if (t->ended || seconds > 1)
            set_value(hwnd, kDccwinSpeed, scaled(f.shown_speed) + "/Sec");
        // Blank while the size is unknown or while no estimate has been made. An ended transfer
        // with a known size shows the zero duration.
        set_value(hwnd, kDccwinTimeLeft, t->size >= 0 && (t->ended || f.time_left > 0) ? duration(f.time_left)
                                                                                          : std::string());
    }
    if (transferred) {
        std::string text_done = scaled(dcc_transfer_moved(t));
        // The duration is added only after the first full second, e.g. "1.5 MB in" followed by the
        // duration.
        if (seconds >= 1)
            text_done += " in " + duration(seconds);
        set_value(hwnd, kDccwinTransferred, text_done);
    }
    if (progress)
        if (QWidget* bar = control<QWidget>(hwnd, kDccwinProgress))
            bar->update();
    // A status text already in the box is not added again, so repeated refreshes with the same
    // status_text leave one line. The box then scrolls to its end.
    if (box && !text.empty() && !box->toPlainText().contains(qs(text))) {
        box->appendPlainText(qs(text));
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    }
    publish_progress(t);
}

void on_opened(DccTransfer* t)
{
    if (!window_of(t))
        return;
    // Opening does a full refresh: box cleared, fixed rows filled, buttons and layout set for a
    // running transfer.
    update_status(t, 2, 1, 1, 1, t->status_text);
    dccwin_update_buttons(t);
    dccwin_layout(t->window, 1);
}

void on_progress(DccTransfer* t)
{
    if (!window_of(t))
        return;
    update_status(t, 0, 1, 1, 1, t->status_text);
}

void on_ended(DccTransfer* t)
{
    QWidget* hwnd = window_of(t);
    if (!hwnd)
        return;
    // The ended refresh rewrites the fixed rows and shows the average speed; the buttons switch to
    // their after-end set.
    update_status(t, 1, 1, 1, 1, t->status_text);
    dccwin_update_buttons(t);
    // A transfer asked to close its window at its end (a click on the window
    // took that back) closes it once the end has been shown and told.
    if (t->close_when_done) {
        QPointer<QWidget> window = hwnd;
        // Deferred to the event loop and guarded by QPointer and the record lookup, because the
        // window may already be gone when the close would run.
        QTimer::singleShot(0, [window] {
            if (window && win_record_of(window.data()))
                win_close_request(window.data());
        });
    }
}

int text_width(const QFontMetrics& fm, int id)
{
    return fm.horizontalAdvance(QString::fromUtf8(text_load_string(id)));
}

// Open (119) on a received file: a dangerous type opens only after the
// warning, and only while the get is still there.
void open_received(WindowRecord* rec)
{
    DccTransfer* t = dcc_transfer_of(rec);
    if (!t || t->kind != kDccGet || !t->done)
        return;
    const std::string path = t->folder + t->file;
    // Both the name and the full path are checked to judge the type.
    if (dcc_file_is_dangerous(t->file, path)) {
        QPointer<QWidget> hwnd = rec->hwnd.get();
        if (!dcc_dangerous_file_dialog(hwnd.data(), t->file))
            return;
        // The warning is modal, so the window or its transfer may have closed meanwhile. Both are
        // looked up again before opening.
        if (!hwnd || !dcc_transfer_of(win_record_of(hwnd.data())))
            return;
    }
    // A failed show beeps instead of reporting.
    if (!shell_show_file(path, 2))
        beep_error(0);
}

void open_folder(WindowRecord* rec)
{
    DccTransfer* t = dcc_transfer_of(rec);
    if (!t)
        return;
    // First tries the file's full path, then the folder alone; only when both fail does it beep.
    if (!shell_show_file(t->folder + t->file, 4) && !shell_show_file(t->folder, 8))
        beep_error(0);
}

// Cancel while running: the transfer ends and its window stays.
void cancel(DccTransfer* t)
{
    // The empty status leaves the window's last status to the finish step.
    if (t->kind == kDccSend)
        dccsend_finish(t, std::string());
    else
        dccget_finish(t, std::string());
}

}  // namespace

// ---- Figures ----

std::int64_t dccwin_speed_of(const std::array<DccSpeedSample, 5>& samples)
{
    std::int64_t bytes = 0;
    std::int64_t ms = 0;
    // Sums byte and millisecond differences over each adjacent pair of the five samples.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const DccSpeedSample& a = samples[i - 1];
        const DccSpeedSample& b = samples[i];
        // Pairs touching a sample with no tick (zeroed at the start of a run) are skipped.
        if (a.tick_ms <= 0 || b.tick_ms <= 0)
            continue;
        const std::int64_t db = b.bytes - a.bytes;
        const std::int64_t dt = b.tick_ms - a.tick_ms;
        // A backwards step in bytes or time is skipped instead of lowering the sum.
        if (db < 0 || dt < 0)
            continue;
        bytes += db;
        ms += dt;
    }
    if (ms <= 0 || bytes <= 0)
        return 0;
    // Bytes per second over the summed time. For ticks 1000 and 2000 with bytes 0 and 500, the
    // result is 500 per second.
    return static_cast<std::int64_t>(static_cast<long double>(bytes) * 1000 / ms);
}

std::int64_t dccwin_speed_step(std::int64_t shown, std::int64_t speed)
{
    const std::int64_t diff = speed - shown;
    // A change of more than a tenth jumps at once (shown 1000, speed 2000 shows 2000). A smaller
    // change creeps by a thirtieth (speed 1050 gives 1001). From 0, any speed jumps.
    if ((diff < 0 ? -diff : diff) > shown / 10)
        return speed;
    return shown + diff / 30;
}

std::int64_t dccwin_time_left(std::int64_t size, std::int64_t done, std::int64_t speed)
{
    if (speed <= 0 || size < 0)
        return 0;
    if (done >= size)
        return 0;
    // Whole seconds, at least 1 while bytes remain. Size 1000, done 400 and speed 100 give 6; 50
    // bytes left at 100 per second give 1.
    return std::max<std::int64_t>(1, (size - done) / speed);
}

std::string dccwin_percent_text(const DccTransfer* t)
{
    if (!t)
        return std::string();
    // With a known size the whole percent is shown; with none, the bytes moved stand in, or 100%
    // once done.
    if (t->size >= 0)
        return std::to_string(static_cast<long long>(t->percent)) + "%";
    if (t->done)
        return "100%";
    return scaled(dcc_transfer_moved(t));
}

// ---- Drawing ----

void dccwin_draw_progress(QPainter& painter, const QRect& bar, int first, int second)
{
    first = std::clamp(first, 0, 100);
    second = std::clamp(second, 0, 100);
    if (bar.width() < 3 || bar.height() < 3)
        return;
    const QRect inner = bar.adjusted(1, 1, -1, -1);
    painter.fillRect(inner, Qt::white);
    // Widths of the two parts. With an inner width 200, first 25 and second 60 give 50 and 120.
    const int w1 = static_cast<int>(static_cast<long long>(inner.width()) * first / 100);
    const int w2 = static_cast<int>(static_cast<long long>(inner.width()) * second / 100);
    // The lighter part runs from the end of the first to the end of the second; it is drawn only
    // when the second is larger.
    if (w2 > w1)
        painter.fillRect(QRect(inner.left() + w1, inner.top(), w2 - w1, inner.height()), QColor(0, 100, 200));
    // The darker part from the left edge up to the first percent.
    if (w1 > 0)
        painter.fillRect(QRect(inner.left(), inner.top(), w1, inner.height()), QColor(0, 50, 150));
    // Grey top and left edges with black bottom and right edges give the bar a sunken frame.
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(bar.left(), bar.top(), bar.right(), bar.top());
    painter.drawLine(bar.left(), bar.top(), bar.left(), bar.bottom());
    painter.setPen(Qt::black);
    painter.drawLine(bar.left(), bar.bottom(), bar.right(), bar.bottom());
    painter.drawLine(bar.right(), bar.top(), bar.right(), bar.bottom());
}

void dccwin_paint(WindowRecord* rec, QPainter& painter, const QRect& area)
{
    DccTransfer* t = dcc_transfer_of(rec);
    if (!t) {
        // A window without a transfer still shows an empty framed bar.
        dccwin_draw_progress(painter, area, 0, 0);
        return;
    }
    // A send shows what was acknowledged and what was sent; a get its one
    // percent twice.
    const int first = static_cast<int>(t->kind == kDccSend ? t->acked_percent : t->percent);
    dccwin_draw_progress(painter, area, first, static_cast<int>(t->percent));
}

// ---- The window ----

int dccwin_create_controls(WindowRecord* rec)
{
    QWidget* hwnd = rec ? rec->hwnd.get() : nullptr;
    if (!hwnd)
        return 0;
    const bool send = rec->subtype == kDccSend;
    auto name = [](QWidget* w, int id) {
        // The object name serves control() lookups and the item id serves the dialog helpers.
        w->setObjectName(QString::number(id));
        dlg_set_item_id(w, id);
    };
    auto* heading = new QLabel(QString::fromUtf8(text_load_string(send ? 5551 : 5552)), hwnd);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    name(heading, kDccwinHeading);
    for (const Row& r : kRows) {
        auto* label = new QLabel(QString::fromUtf8(text_load_string(send ? r.send_text : r.get_text)), hwnd);
        name(label, r.label);
        // A plain static: a selectable label draws through a text document
        // that cuts the marks above capital letters (İ, Ğ, Ü) at small sizes.
        auto* value = new QLabel(hwnd);
        name(value, r.value);
    }
    auto* bar = new TransferBar(hwnd);
    name(bar, kDccwinProgress);
    auto* status_label = new QLabel(QString::fromUtf8(text_load_string(5562)), hwnd);
    name(status_label, 117);
    auto* status = new QPlainTextEdit(hwnd);
    status->setReadOnly(true);
    name(status, kDccwinStatus);
    const struct {
        int id;
        int text;
    } buttons[] = {{kDccwinOpen, send ? 5567 : 5563}, {kDccwinFolderButton, 5564}, {kDccwinCancel, 5565}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(text_load_string(b.text)), hwnd);
        button->setAutoDefault(false);
        name(button, b.id);
        const int id = b.id;
        QPointer<QWidget> owner = hwnd;
        // The click finds the record again through a guarded window pointer, so a click after the
        // window is gone does nothing.
        QObject::connect(button, &QPushButton::clicked, button, [owner, id] {
            if (owner)
                dccwin_command(win_record_of(owner.data()), id);
        });
    }
    // While running only Cancel shows.
    control<QPushButton>(hwnd, kDccwinOpen)->hide();
    control<QPushButton>(hwnd, kDccwinFolderButton)->hide();
    dccwin_layout(rec, 0);
    // Returns 1 once the controls exist, 0 when the record has no window.
    return 1;
}

void dccwin_layout(WindowRecord* rec, int redraw)
{
    QWidget* hwnd = rec ? rec->hwnd.get() : nullptr;
    if (!hwnd)
        return;
    const QFont font = rec->font ? *rec->font : hwnd->font();
    const QFontMetrics fm(font);
    const int margin = 8;
    const int line = fm.height() + 6;
    int label_width = 0;
    for (const Row& r : kRows)
        if (auto* l = control<QLabel>(hwnd, r.label))
            label_width = std::max(label_width, fm.horizontalAdvance(l->text()));
    int button_width = 0;
    // The widest of every caption the buttons can carry, so relabelling Cancel to Close or
    // swapping Open texts does not resize them. Adds 24 for padding.
    for (int id : {5564, 5563, 5567, 5565, 5566})
        button_width = std::max(button_width, text_width(fm, id));
    button_width += 24;
    const int width = hwnd->width();
    const int value_x = margin + label_width + 8;
    // Value columns never narrow below 20 pixels, even in a very narrow window.
    const int value_w = std::max(20, width - value_x - margin);
    int y = margin;
    if (auto* h = control<QLabel>(hwnd, kDccwinHeading))
        h->setGeometry(margin, y, width - 2 * margin, line);
    y += line + 4;
    auto place_row = [&](const Row& r) {
        if (auto* l = control<QLabel>(hwnd, r.label)) {
            l->setFont(font);
            l->setGeometry(margin, y, label_width, line);
        }
        if (auto* v = control<QLabel>(hwnd, r.value)) {
            v->setFont(font);
            v->setGeometry(value_x, y, value_w, line);
        }
        y += line;
    };
    // The first four rows, then a gap and the progress bar, at least 14 pixels tall, then the last
    // three rows.
    for (int i = 0; i < 4; ++i)
        place_row(kRows[i]);
    y += 4;
    if (QWidget* bar = control<QWidget>(hwnd, kDccwinProgress))
        bar->setGeometry(margin, y, width - 2 * margin, std::max(14, fm.height()));
    y += std::max(14, fm.height()) + 6;
    for (int i = 4; i < 7; ++i)
        place_row(kRows[i]);
    if (auto* l = control<QLabel>(hwnd, 117)) {
        l->setFont(font);
        l->setGeometry(margin, y, label_width, line);
    }
    const int button_h = fm.height() + 10;
    // Buttons sit at the window's bottom but never closer than three lines below the last row.
    const int buttons_y = std::max(y + 3 * line, hwnd->height() - margin - button_h);
    if (auto* s = control<QPlainTextEdit>(hwnd, kDccwinStatus)) {
        s->setFont(font);
        // The status box fills from the last row down to 6 pixels above the buttons, and is at
        // least two lines tall.
        s->setGeometry(value_x, y, value_w, std::max(line * 2, buttons_y - 6 - y));
    }
    // Buttons from the right: Cancel or Close, then Open or Resend, then
    // Open folder.
    int x = width - margin;
    for (int id : {kDccwinCancel, kDccwinOpen, kDccwinFolderButton}) {
        auto* b = control<QPushButton>(hwnd, id);
        // Hidden buttons are skipped, so the shown ones pack against the right edge.
        if (!b || b->isHidden())
            continue;
        b->setFont(font);
        x -= button_width;
        b->setGeometry(x, buttons_y, button_width, button_h);
        x -= 6;
    }
    // Keeps room for three buttons with their gaps, or for the value column plus 60 pixels,
    // whichever is wider.
    hwnd->setMinimumWidth(std::max(3 * button_width + 2 * 6 + 2 * margin, value_x + 60 + margin));
    if (redraw)
        hwnd->update();
}

void dccwin_relayout(WindowRecord* rec) { dccwin_layout(rec, 1); }

void dccwin_update_buttons(DccTransfer* t)
{
    QWidget* hwnd = window_of(t);
    if (!hwnd)
        return;
    auto* open = control<QPushButton>(hwnd, kDccwinOpen);
    auto* folder = control<QPushButton>(hwnd, kDccwinFolderButton);
    auto* cancel = control<QPushButton>(hwnd, kDccwinCancel);
    if (!open || !folder || !cancel)
        return;
    const bool running = !t->ended;
    // Once ended the Cancel button takes its closing text and closes the window instead.
    cancel->setText(QString::fromUtf8(text_load_string(running ? 5565 : 5566)));
    if (t->kind == kDccSend) {
        // A send shows its Open (resend) button only after an end that was not done.
        open->setVisible(!running && !t->done);
        folder->setVisible(false);
    } else {
        open->setVisible(!running);
        // A get shows Open and folder after any end, but Open works only when the file arrived
        // whole.
        open->setEnabled(t->done);
        folder->setVisible(!running);
    }
    dccwin_layout(t->window, 1);
}

void dccwin_command(WindowRecord* rec, int id)
{
    DccTransfer* t = dcc_transfer_of(rec);
    if (!rec || !rec->hwnd.get())
        return;
    // Any button click takes back a pending close at the end.
    if (t)
        t->close_when_done = false;
    switch (id) {
    case kDccwinCancel:
        // Without a transfer or after its end, the button closes the window. The close waits until
        // the click handler has returned, since the button is destroyed with its window.
        if (!t || t->ended) {
            // Closed once the click is over: the button goes with the window.
            QPointer<QWidget> hwnd = rec->hwnd.get();
            QTimer::singleShot(0, [hwnd] {
                if (hwnd && win_record_of(hwnd.data()))
                    win_close_request(hwnd.data());
            });
        }
        else
            cancel(t);
        break;
    case kDccwinOpen:
        if (t && t->kind == kDccGet)
            open_received(rec);
        else if (t && t->kind == kDccSend && t->ended && !t->done && !dccsend_restart(t))
            beep_error(0);
        break;
    case kDccwinFolderButton:
        open_folder(rec);
        break;
    default:
        break;
    }
}

void dcc_transfer_close_window(WindowRecord* rec)
{
    // The window goes: its transfer's file and sockets close now.
    if (DccTransfer* t = dcc_transfer_of(rec))
        dcc_transfer_close(t);
}

void dcc_window_install()
{
    WindowKind kind;
    kind.make = dccwin_create_controls;
    kind.lay_out = dccwin_relayout;
    kind.paint = dccwin_paint;
    kind.free = dcc_transfer_close_window;
    win_kind_register(kWinTransfer, kDccSend, kind);
    win_kind_register(kWinTransfer, kDccGet, kind);
    // Each listener is added once under its handle, so a second install does not double the
    // refreshes.
    dcc_transfer_opened.add_once(g_opened_listener, kDccTransferWindow, on_opened);
    dcc_transfer_progress.add_once(g_progress_listener, kDccTransferWindow, on_progress);
    dcc_transfer_ended.add_once(g_ended_listener, kDccTransferWindow, on_ended);
}

void dcc_window_uninstall()
{
    win_kind_remove(kWinTransfer, kDccSend);
    win_kind_remove(kWinTransfer, kDccGet);
    // The handles drop exactly the listeners install added.
    dcc_transfer_opened.drop(g_opened_listener);
    dcc_transfer_progress.drop(g_progress_listener);
    dcc_transfer_ended.drop(g_ended_listener);
}
