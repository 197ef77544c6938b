// Platform utilities: sounds, clipboard, counters, numbers, controls, help,
// opening files and the main window's title.
#include "platform/platform_utils.h"
#include "platform/desktop_open.h"
#include "platform/help_topics.h"
#include "platform/dialog_item_maker.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>
#include <QEvent>
#include <QPointer>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "platform/app_messages.h"
#include "platform/frame_timers.h"

// Fired by listbox_select_item after each change it makes, with the dialog and the control id. It
// does not fire when the index is out of range or no list control is found.
Signal<void(QWidget*, int)> listbox_selection_set;

// Goes through the QByteArray's size rather than its C string, so embedded NUL characters survive
// into the std::string.
std::string to_utf8(const QString& text)
{
    const QByteArray b = text.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

namespace {

// The kind is ignored: whatever beep_error asks for, the toolkit's one system beep plays. Nothing
// plays while no application object exists.
void default_beep(int)
{
    if (qApp)
        QApplication::beep();
}

// Text for a title, a message or the clipboard: UTF-8 as it is; bytes that
// are no UTF-8 (a peer's Latin-5 among Turkish words) read as legacy text is
// shown, each as its Windows-1252 character, the UTF-8 letters around them
// staying letters.
QString to_qstring(const std::string& text)
{
    // When utf8_detect gives a nonzero answer, the whole text converts in one call. Otherwise the
    // byte walk below keeps each well-formed sequence and maps every other byte by itself.
    if (utf8_detect(text) != 0)
        return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    std::size_t i = 0;
    while (i < text.size()) {
        // A legal length of 2 or more is a UTF-8 letter and is kept whole. Plain ASCII bytes
        // (length 1) and broken bytes both go through the Windows-1252 table. For example, the
        // bytes C3 A9 stay one letter, é, while a lone FD byte becomes one Windows-1252 character.
        const int legal = utf8_legal_length_at(text, i);
        if (legal >= 2) {
            out += QString::fromUtf8(text.data() + i, legal);
            i += static_cast<std::size_t>(legal);
        } else {
            out += QChar(cp1252_char(static_cast<unsigned char>(text[i])));
            ++i;
        }
    }
    return out;
}

// text_ends_with_nocase returns a position or npos; only whether it matched matters here.
bool ends_with_nocase(const std::string& text, const char* tail)
{
    return text_ends_with_nocase(std::string_view(text), std::string_view(tail)) !=
           std::string_view::npos;
}

// The box is modeless and deleted on close, so the call returns at once without a nested event
// loop. The box frees itself when it is dismissed.
void default_message_dialog(const std::string& caption, const std::string& text)
{
    if (!qApp)
        return;
    auto* box = new QMessageBox(QMessageBox::Information, to_qstring(caption), to_qstring(text),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

// Whether the target begins with a URL scheme: a letter, then letters,
// digits, "+", "-" or ".", then ":" ("callto:", "news:" have no "//"). One
// letter before the ":" is a drive, not a scheme.
static bool has_scheme(const std::string& target)
{
    // Traces: for "C:\x" the scan stops at i=1 and fails i >= 2, so it is a path. For "news:x" it
    // stops at i=4 on ':' and is a scheme. For "abc" the scan runs to the end and fails the i <
    // size test.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (target.empty() || !letter(target[0]))
        return false;
    std::size_t i = 1;
    while (i < target.size() && (letter(target[i]) || (target[i] >= '0' && target[i] <= '9') || target[i] == '+' ||
                                 target[i] == '-' || target[i] == '.'))
        ++i;
    return i >= 2 && i < target.size() && target[i] == ':';
}

// A target with a scheme is parsed as a URL as it stands; anything else becomes a file URL of a
// local path.
static QUrl desktop_url_of(const std::string& target)
{
    if (has_scheme(target))
        return QUrl(QString::fromUtf8(target.c_str()));
    return QUrl::fromLocalFile(QString::fromUtf8(target.c_str()));
}

// The target becomes fully encoded URL text through desktop_open_url and is read back with
// fromEncoded, so the desktop gets exactly the text desktop_open_url reports. An empty target, or
// no application object, gives 0.
int default_desktop_open(const std::string& target)
{
    if (!qApp || target.empty())
        return 0;
    const std::string url = desktop_open_url(target);
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url))) ? 1 : 0;
}

// Repeated-beep state of timer 121.
int beep_repeat_count = 0;

// Timer ids.
int timer_counter = 200;

// In this code only sys_minimize_animation reads and writes it; 1 means on.
int minimize_animation_on = 1;

}  // namespace

// These hooks start at the toolkit defaults above and may be replaced. beep_error, help_open and
// shell_show_file call through them, never the defaults directly.
void (*beep_play_hook)(int kind) = default_beep;
// timer_alloc_id asks it with a candidate id and skips the id when any listener reports it taken.
Signal<int(int)> timer_ids_taken;
void (*message_dialog_hook)(const std::string&, const std::string&) = default_message_dialog;
int (*desktop_open_hook)(const std::string&) = default_desktop_open;
// os_detect_version resets it to its defaults; nothing in this file fills it further.
OsVersion os_version;

// ---- Sounds ----

int beep_error(int level)
{
    // Only levels 0 and 1 beep, and any other level is passed back unchanged. Only level 0 obeys
    // OPT_SOUNDS_ENABLED, so level 1, which the repeated beeps use, sounds even with sounds off.
    if (level != 0 && level != 1)
        return level;
    if (level == 0 && !opt(OPT_SOUNDS_ENABLED))
        return level;
    // The hook gets kind 1 whenever OPT_BEEP_SPEAKER is set. Otherwise it gets 0 or 60, chosen by
    // OPT_BEEP_BUILTIN_SOUNDS.
    int error_sound = opt(OPT_BEEP_BUILTIN_SOUNDS);
    int speaker = opt(OPT_BEEP_SPEAKER);
    if (!error_sound)
        beep_play_hook(speaker ? 1 : 0);
    else
        beep_play_hook(speaker ? 1 : 60);
    return level;
}

void beep_repeat_timer(int step)
{
    // Steps 0 and 1 start a series (step 0 only with sounds on), step 2 is one tick, and any other
    // step stops the series. A series already running is left alone, so a second error during the
    // beeps does not restart the count.
    if (step == 0 || step == 1) {
        if (step == 0 && !opt(OPT_SOUNDS_ENABLED))
            return;
        if (frame_timer_is_running(121))
            return;
        beep_repeat_count = opt(OPT_BEEP_COUNT);
        int interval = opt(OPT_BEEP_DELAY);
        // A count of 0 or less, or a negative delay, starts nothing; a delay of 0 is accepted.
        if (beep_repeat_count <= 0 || interval < 0)
            return;
        frame_set_timer_handler(FRAME_TIMER_BEEP, [](int) { beep_repeat_timer(2); });
        frame_timer_start(FRAME_TIMER_BEEP, interval);
        return;
    }
    // Trace with OPT_BEEP_COUNT 3: the ticks beep and bring the count 3→2→1→0. The third tick
    // falls through and stops the timer, so the series gives exactly three beeps. A stray tick
    // with the count at 0 also stops it.
    if (step == 2 && beep_repeat_count > 0) {
        beep_error(1);
        --beep_repeat_count;
        if (beep_repeat_count > 0)
            return;
    }
    frame_timer_stop(121);
    beep_repeat_count = 0;
}

// ---- Clipboard ----

std::optional<std::string> clip_get_text(int kind)
{
    // Kinds 1 and 2 read the same plain-text clipboard, and any other kind gives no value. A null
    // QString gives no value, while an empty non-null one gives an empty string.
    if (!qApp || (kind != 1 && kind != 2))
        return std::nullopt;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    QString text = clipboard->text();
    if (text.isNull())
        return std::nullopt;
    return to_utf8(text);
}

// Empty text changes nothing yet reports success. Mode 1 appends to what the clipboard holds, and
// any other mode replaces it. The window record is not used.
int clip_set_text(WindowRecord*, const std::string& text, int mode)
{
    if (!qApp)
        return 0;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return 0;
    if (text.empty())
        return 1;
    QString value = to_qstring(text);
    if (mode == 1)
        value = clipboard->text() + value;
    clipboard->setText(value);
    return 1;
}

int clip_save_playqueue(std::string& file)
{
    std::optional<std::string> text = clip_get_text(1);
    if (!text)
        return 0;
    std::string path = file;
    if (path.empty()) {
        for (int n = 1; n < 100000; ++n) {
            std::string candidate = settings_dir + "playq" + std::to_string(n) + ".txt";
            struct stat st;
            if (stat(candidate.c_str(), &st) != 0) {
                path = candidate;
                break;
            }
        }
        if (path.empty())
            return 0;
    } else {
        file_abs_settings_dir(path);
    }
    if (file_is_device(path))
        return 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return 0;
    // The text is split on LF, every CR is removed, each line is cut to kLongText bytes and
    // written with CRLF. The piece after the last LF is written only when non-empty. So "a\nb\n"
    // gives two lines, while "a\n\nb" keeps its empty middle line.
    std::size_t start = 0;
    const std::string& t = *text;
    while (start <= t.size()) {
        std::size_t end = t.find('\n', start);
        std::string line = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
        text_remove_char(line, '\r');
        if (line.size() > kLongText)
            line.resize(kLongText);
        if (!(end == std::string::npos && line.empty()))
            out << line << "\r\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    file = path;
    // `file` is set before the result is known: after a failed write it still names the path
    // tried, and the result is 0.
    return out.good() ? 1 : 0;
}

// ---- System ----

void os_detect_version(std::string* out)
{
    // Resets os_version and, when asked, reports the fixed name "Vista"; nothing is read from the
    // running system.
    os_version = OsVersion{};
    if (out)
        *out = "Vista";
}

// CLOCK_MONOTONIC does not follow changes to the system clock, so the difference of two readings
// is elapsed time; key_break_pressed and key_break_keyboard_down rely on such differences.
// Nanoseconds are truncated to whole milliseconds.
std::uint64_t time_ticks_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

void ip_long_to_text(double number, std::string& out, int order)
{
    const double two32 = 4294967296.0;
    std::uint32_t value = 0;
    if (std::isfinite(number)) {
        // Up to 100 subtractions handle numbers a little over 2^32 exactly, keeping any fraction
        // for the cast to drop: 4294967297.5 becomes 1.5, then 1, printed 0.0.0.1. A negative
        // number wraps, so -1 gives 255.255.255.255.
        for (int i = 0; i < 100 && number >= two32; ++i)
            number -= two32;
        // What the subtraction could not bring into range (a huge or negative
        // number) is wrapped, never converted out of range.
        if (number >= two32 || number < 0)
            number = std::fmod(std::fmod(std::trunc(number), two32) + two32, two32);
        value = static_cast<std::uint32_t>(number);
    }
    unsigned b[4] = {(value >> 24) & 255u, (value >> 16) & 255u, (value >> 8) & 255u, value & 255u};
    char buf[32];
    if (order)
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[3], b[2], b[1], b[0]);
    else
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    out = buf;
}

// ---- Numbers ----

int timer_alloc_id()
{
    // Ids start at 200. The search begins at the last id handed out, because the counter is not
    // advanced after a hit. It skips ids a connection uses as its connect timer or a listener
    // claims, and wraps from INT32_MAX to 200. A caller must make its id known before asking
    // again, or it gets the same id.
    if (timer_counter < 200)
        timer_counter = 200;
    int start = timer_counter;
    while (conn_by_connect_timer(timer_counter) || timer_ids_taken.any(timer_counter)) {
        timer_counter = timer_counter == INT32_MAX ? 200 : timer_counter + 1;
        if (timer_counter == start)
            break;
    }
    return timer_counter;
}

void timer_alloc_id_reset()
{
    // Only moves where the next search begins; ids in use are still skipped by the checks in
    // timer_alloc_id.
    timer_counter = 200;
}

// ---- Windows and controls ----

namespace {

// The controls below one widget by control id: for each id the first
// descendant in the order a walk of the tree meets them. Reading a widget's
// property walks its class's property names, so a walk per look-up made
// filling a dialog of many controls quadratic. The index listens to every
// object it walked: a child added or removed anywhere below, or a property
// set on one of them, drops it, and the next look-up walks again.
class ControlIndex final : public QObject {
public:
    // Parented to the dialog, so it is destroyed with it, and it filters the dialog's own events
    // too. stale_ starts true, so the first find walks the tree.
    explicit ControlIndex(QWidget* root) : QObject(root), root_(root) { root->installEventFilter(this); }

    // A missing id, or one whose widget was deleted (the QPointer reads null), goes to the maker,
    // which may create the control. The index is rebuilt if that changed the tree, then looked up
    // once more. Without a maker, or when the maker returns false, the result is null.
    QWidget* find(int control_id)
    {
        if (stale_)
            rebuild();
        auto it = ids_.find(control_id);
        if ((it == ids_.end() || !it->second) && maker_) {
            // The maker may look controls up itself (and make others).
            const std::function<bool(int)> maker = maker_;
            if (!maker(control_id))
                return nullptr;
            if (stale_)
                rebuild();
            it = ids_.find(control_id);
        }
        return it == ids_.end() ? nullptr : it->second.data();
    }

    void set_maker(std::function<bool(int)> maker) { maker_ = std::move(maker); }

protected:
    // Never consumes an event; it only marks the index stale. dlg_set_item_id's setProperty with
    // an undeclared name arrives as DynamicPropertyChange, and a new child may carry a controlId.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::DynamicPropertyChange:
            stale_ = true;
            break;
        default:
            break;
        }
        return false;
    }

private:
    // findChildren walks the whole subtree, and emplace keeps the first widget for an id, so of
    // two controls sharing an id the one met first wins. Every object, widget or not, gets the
    // filter, so changes deep in the tree reach the index.
    void rebuild()
    {
        ids_.clear();
        const QList<QObject*> below = root_->findChildren<QObject*>();
        for (QObject* object : below) {
            // Skipped so the index never filters itself.
            if (object == this)
                continue;
            object->installEventFilter(this);
            if (!object->isWidgetType())
                continue;
            const QVariant v = object->property("controlId");
            if (v.isValid())
                ids_.emplace(v.toInt(), static_cast<QWidget*>(object));
        }
        stale_ = false;
    }

    QWidget* root_;
    std::unordered_map<int, QPointer<QWidget>> ids_;
    std::function<bool(int)> maker_;
    bool stale_ = true;
};

// Looks only among the dialog's direct children, so each dialog gets at most one index, made on
// first use.
ControlIndex* control_index(QWidget* dialog)
{
    ControlIndex* index = nullptr;
    for (QObject* child : dialog->children())
        if ((index = dynamic_cast<ControlIndex*>(child)))
            break;
    if (!index)
        index = new ControlIndex(dialog);
    return index;
}

}  // namespace

// A null dialog gives null without creating an index.
QWidget* dlg_item(QWidget* dialog, int control_id)
{
    if (!dialog)
        return nullptr;
    return control_index(dialog)->find(control_id);
}

// The maker is kept for the dialog's lifetime and is called by find for every id it cannot
// resolve.
void dlg_set_item_maker(QWidget* dialog, std::function<bool(int)> maker)
{
    if (dialog)
        control_index(dialog)->set_maker(std::move(maker));
}

// A window with a record answers its fixed controls from the record's fields; qobject_cast gives
// null when the held object is not a widget. Any other id, and any widget without a record, goes
// to the control-id index.
QWidget* win_get_control(QWidget* hwnd, int control_id)
{
    if (!hwnd)
        return nullptr;
    if (WindowRecord* rec = win_record_of(hwnd)) {
        switch (control_id) {
        case kCtlTextArea:
            return qobject_cast<QWidget*>(rec->text_area.object());
        case kCtlScrollBar:
            return qobject_cast<QWidget*>(rec->scroll_bar.object());
        case kCtlListBox:
            return qobject_cast<QWidget*>(rec->listbox.object());
        case kCtlEditBox:
            return qobject_cast<QWidget*>(rec->editbox.object());
        case kCtlEditBox2:
            return qobject_cast<QWidget*>(rec->editbox2.object());
        default:
            break;
        }
    }
    return dlg_item(hwnd, control_id);
}

// Stored as the dynamic property that the index reads. On a control the index has walked, setting
// it marks the index stale, so the next look-up sees the new id.
void dlg_set_item_id(QWidget* control, int control_id)
{
    if (control)
        control->setProperty("controlId", control_id);
}

// The text is cut to kLongText bytes and then compared after a round trip through QString. Text
// that the conversion alters is therefore compared in its converted form, and repeated calls with
// the same text set nothing.
void win_set_text_if_changed(QWidget* hwnd, const std::string& text)
{
    if (!hwnd)
        return;
    std::string cut = text.size() > kLongText ? text.substr(0, kLongText) : text;
    // A child window shows its title on the MDI sub-window that holds it.
    QWidget* frame = hwnd;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(hwnd->parentWidget()))
        frame = sub;
    // The window widget holds the newest title while the sub-window's title
    // bar waits to take it: the text is set when it differs from either.
    auto shows = [&](const QWidget* w) {
        std::string current = to_utf8(w->windowTitle());
        if (current.size() > kLongText)
            current.resize(kLongText);
        return current;
    };
    QString value = to_qstring(cut);
    const std::string wanted = to_utf8(value);
    if (wanted != shows(frame) || wanted != shows(hwnd)) {
        frame->setWindowTitle(value);
        if (frame != hwnd)
            hwnd->setWindowTitle(value);
    }
}

namespace {

// qobject_cast and dynamic_cast give null for any other kind of control, letting
// listbox_select_item try RowList first and QListWidget second.
QListWidget* list_control(QWidget* dialog, int control_id)
{
    return qobject_cast<QListWidget*>(win_get_control(dialog, control_id));
}

RowList* row_list(QWidget* dialog, int control_id)
{
    return dynamic_cast<RowList*>(win_get_control(dialog, control_id));
}

}  // namespace

// Returns the index, or -1 when the index is out of range or no list control is found. In
// multi-selection lists only that row's state changes and the caret moves to it. In
// single-selection lists, selecting clears the other rows, while deselecting clears only that row.
int listbox_select_item(QWidget* dialog, int control_id, int index, int select, int clear_first)
{
    if (RowList* rows = row_list(dialog, control_id)) {
        if (index < 0 || index >= rows->count())
            return -1;
        if (clear_first)
            rows->clearSelection();
        if (rows->extendedSelection()) {
            rows->setRowSelected(index, select != 0);
            rows->setCaret(index);
        } else if (select) {
            rows->selectOnly(index);
        } else {
            rows->setRowSelected(index, false);
        }
        listbox_selection_set.fire(dialog, control_id);
        return index;
    }
    QListWidget* list = list_control(dialog, control_id);
    if (!list || index < 0 || index >= list->count())
        return -1;
    QAbstractItemView::SelectionMode mode = list->selectionMode();
    bool multi = mode == QAbstractItemView::MultiSelection ||
                 mode == QAbstractItemView::ExtendedSelection;
    if (clear_first)
        list->clearSelection();
    if (multi) {
        list->item(index)->setSelected(select != 0);
        // NoUpdate moves the current row without undoing the selection state just set.
        list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    } else {
        if (select)
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        else
            list->item(index)->setSelected(false);
    }
    listbox_selection_set.fire(dialog, control_id);
    return index;
}

// The full path is kept in the fullPath property. The shown text is shortened in the middle,
// trying four widths 5 pixels apart starting 30 below the control width, then cut at the right.
// Example: a 200-pixel label tries 170, 165, 160 and 155.
void dlg_set_path_label(QWidget* dialog, int control_id, const std::string& path)
{
    QWidget* control = win_get_control(dialog, control_id);
    auto* label = qobject_cast<QLabel*>(control);
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!label && !button)
        return;
    QString full = to_qstring(path);
    control->setProperty("fullPath", full);
    QFontMetrics fm(control->font());
    int width = control->width() - 30;
    QString shown;
    bool fits = false;
    for (int i = 0; i < 4 && !fits; ++i) {
        int w = width - 5 * i;
        shown = fm.elidedText(full, Qt::ElideMiddle, w > 0 ? w : 0);
        fits = fm.horizontalAdvance(shown) <= control->width();
    }
    if (!fits)
        shown = fm.elidedText(full, Qt::ElideRight, width > 0 ? width : 0);
    if (label)
        label->setText(shown);
    else
        button->setText(shown);
}

// Flag 8 wins over 4, and 4 over 1. 16 needs flag 1 without flag 2, and every other combination, 0
// included, gives 32. For example, flags 3 give 32, and flags 5 give the style's large icon size.
int img_icon_size(int size_flags)
{
    if (size_flags & 8)
        return 48;
    if (size_flags & 4) {
        QStyle* style = qApp ? QApplication::style() : nullptr;
        return style ? style->pixelMetric(QStyle::PM_LargeIconSize) : 32;
    }
    if ((size_flags & 1) && !(size_flags & 2))
        return 16;
    return 32;
}

namespace {

// The contexts of the program's own icon theme (the Oxygen theme's
// folders), looked in where the desktop's theme lacks a name.
constexpr const char* kOwnThemeContexts[] = {"actions", "apps",   "mimetypes",  "places",
                                             "status",  "devices", "categories"};

// The pixmap is asked for at device pixel ratio 1, so the image has the requested pixel size. A
// theme picture of another size is scaled keeping its aspect ratio, so a non-square one comes out
// smaller than `size` on one side.
QImage square_argb(const QIcon& icon, int size)
{
    if (icon.isNull())
        return QImage();
    QImage img = icon.pixmap(QSize(size, size), 1.0).toImage();
    if (img.isNull())
        return img;
    if (img.size() != QSize(size, size))
        img = img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// The icon-theme names standing for the program's icons, by number: the
// first name a theme has gives the picture.
struct OwnIcon {
    int number;
    const char* names[2];
};
// Numbers absent here (3, 16, 18 to 22, 26) give no picture, and 27 to 30 are drawn by
// status_state_icon instead.
constexpr OwnIcon kOwnIcons[] = {
    {1, {"internet-group-chat", nullptr}},            // the program (drawn where no theme has it)
    {2, {"accessories-text-editor", nullptr}},        // the script editor
    {4, {"network-server", nullptr}},                 // status windows
    {5, {"irc-channel-active", "system-users"}},      // channels
    {6, {"im-user", "user-identity"}},                // queries and the message window
    {7, {"view-list-text", nullptr}},                 // the channels list
    {8, {"document-export", "go-up"}},                // DCC sends
    {9, {"document-import", "go-down"}},              // DCC gets
    {10, {"view-conversation-balloon", "im-user"}},   // DCC chats
    {11, {"folder-remote", "folder"}},                // file-server chats
    {12, {"edit-find-user", "system-search"}},        // finger
    {13, {"internet-web-browser", nullptr}},          // the URL catcher
    {14, {"system-users", nullptr}},                  // the notify list
    {15, {"network-workgroup", nullptr}},             // links
    {17, {"preferences-system-windows", "window-new"}},  // script windows
    {23, {"user-online", "user-available"}},          // notify entries: on line
    {24, {"user-away", "user-online"}},               // on line, address not matching
    {25, {"user-offline", "user-invisible"}},         // off line
};

// The program's own picture: a blue speech balloon with a white "#".
QImage drawn_program_icon(int size)
{
    // Drawn on a 16-unit grid scaled to `size`, so every size has the same shape. simplified()
    // merges the tail and the rounded rectangle into one outline, so the border is not drawn
    // across their join.
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 16.0, size / 16.0);
    QPainterPath balloon;
    balloon.addRoundedRect(QRectF(0.5, 0.5, 15, 11.5), 3, 3);
    QPolygonF tail;
    tail << QPointF(3, 11) << QPointF(3, 15.5) << QPointF(7.5, 11);
    balloon.addPolygon(tail);
    balloon.setFillRule(Qt::WindingFill);
    p.setPen(QPen(QColor(20, 60, 140), 1));
    p.setBrush(QColor(50, 110, 210));
    p.drawPath(balloon.simplified());
    p.setPen(QPen(Qt::white, 1.4));
    p.drawLine(QPointF(6.5, 2.5), QPointF(5.5, 10));
    p.drawLine(QPointF(10.5, 2.5), QPointF(9.5, 10));
    p.drawLine(QPointF(3.5, 5), QPointF(12.5, 5));
    p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
    return img;
}

// A status window's picture for a link state: the status picture with a
// lamp at its lower right, grey (not connected), yellow (connecting),
// orange (connected, not yet registered) or green (registered).
QImage status_state_icon(int number, int size)
{
    // Builds on picture 4, or on a transparent square when no theme has it. `number` must be 27 to
    // 30, which img_own_picture alone ensures: 27 is grey, 28 yellow, 29 orange and 30 green.
    QImage img = img_own_picture(4, size);
    if (img.isNull()) {
        img = QImage(size, size, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
    }
    static const QColor lamps[] = {QColor(140, 140, 140), QColor(240, 200, 0), QColor(250, 130, 0),
                                   QColor(40, 180, 60)};
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 16.0, size / 16.0);
    p.setPen(QPen(QColor(30, 30, 30), 0.8));
    p.setBrush(lamps[number - 27]);
    p.drawEllipse(QPointF(11.5, 11.5), 3.6, 3.6);
    return img;
}

}  // namespace

// Search order: the desktop theme by name, then in each data folder the bundled Oxygen files at
// the asked size, then at 16 pixels, across the contexts in table order. Example: size 32 and
// "folder" try .../base/32x32/actions/folder.png, then apps and the other contexts, then the 16x16
// ones, before the next folder.
QImage img_theme_picture(const char* name, int size, const QStringList& data_dirs)
{
    if (!name || !*name || size <= 0)
        return QImage();
    const QString icon_name = QString::fromLatin1(name);
    if (QIcon::hasThemeIcon(icon_name))
        if (QImage img = square_argb(QIcon::fromTheme(icon_name), size); !img.isNull())
            return img;
    // The file of the size asked for, else the 16-pixel one scaled.
    const int sizes[] = {size, 16};
    for (const QString& dir : data_dirs)
        for (int from : sizes) {
            const QString base = dir + QStringLiteral("/icons/oxygen/base/%1x%1/").arg(from);
            for (const char* context : kOwnThemeContexts) {
                const QString path = base + QLatin1String(context) + QLatin1Char('/') + icon_name +
                                     QLatin1String(".png");
                if (QFileInfo::exists(path))
                    if (QImage img = square_argb(QIcon(path), size); !img.isNull())
                        return img;
            }
        }
    return QImage();
}

// A size outside 1 to 256 gives a null image. Only number 1 has a drawn fallback; any other number
// without a theme picture gives a null image.
QImage img_own_picture(int number, int size)
{
    if (size <= 0 || size > 256)
        return QImage();
    if (number >= 27 && number <= 30)
        return status_state_icon(number, size);
    for (const OwnIcon& own : kOwnIcons) {
        if (own.number != number)
            continue;
        // Looked up only for numbers found in the table, so an unknown number costs no path
        // search.
        const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        for (const char* name : own.names)
            if (QImage img = img_theme_picture(name, size, dirs); !img.isNull())
                return img;
        return number == 1 ? drawn_program_icon(size) : QImage();
    }
    return QImage();
}

QImage img_read_icon(const std::string& file, int index)
{
    // A named pipe or a device would hold the program in its open or reads.
    if (index < 0 || file.empty() || file_is_device(file))
        return QImage();
    // jumpToImage picks one image of a multi-image file; index 0 reads the first image without
    // jumping.
    QImageReader reader(QString::fromStdString(file));
    if (index > 0 && !reader.jumpToImage(index))
        return QImage();
    // The toolkit's reader leaves the rows past the end of a cut BMP file as
    // the memory held them.
    if (reader.format() == "bmp" && !img_bmp_rows_complete(file))
        return QImage();
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// Reads the file header and the start of the info header: the pixel offset at byte 10 and the
// header size at 14. A 12-byte core header holds 16-bit width, height and depth. Larger headers
// hold signed 32-bit ones, with the compression at 30. Other compressions cannot be checked by
// size and pass.
bool img_bmp_rows_complete(const std::string& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    unsigned char head[34] = {};
    if (!f)
        return false;
    const std::size_t got = std::fread(head, 1, sizeof head, f.get());
    auto le16 = [&](int at) { return static_cast<std::uint32_t>(head[at] | head[at + 1] << 8); };
    auto le32 = [&](int at) { return le16(at) | le16(at + 2) << 16; };
    if (got < 26)
        return false;
    const std::uint32_t offset = le32(10), header = le32(14);
    long long width = 0, height = 0, bits = 0, compression = 0;
    if (header == 12) {
        width = le16(18);
        height = le16(20);
        bits = le16(24);
    } else {
        if (got < 30)
            return false;
        width = static_cast<std::int32_t>(le32(18));
        height = static_cast<std::int32_t>(le32(22));
        bits = le16(28);
        compression = got >= 34 ? le32(30) : 0;
    }
    // 0 plain rows, 3 and 6 plain rows with bit-field masks.
    if (compression != 0 && compression != 3 && compression != 6)
        return true;
    // Rows are padded to 4 bytes, and height is taken as absolute because a negative height means
    // top-down rows. A 10-pixel-wide 24-bit image needs (240+31)/32*4 = 32 bytes a row, so 5 rows
    // at offset 54 need 214 bytes of file.
    const long long stride = (std::abs(width) * bits + 31) / 32 * 4;
    // The size comes from the open file, not the earlier stat, so the check applies to the file
    // actually read.
    if (::fstat(::fileno(f.get()), &st) != 0)
        return false;
    return static_cast<long long>(offset) + stride * std::abs(height) <= static_cast<long long>(st.st_size);
}

// An empty file means the program's own pictures, cached by index*1024+size; an index below 0 or
// above 1000 gives an empty icon. Other files are made absolute against the settings folder, read
// at their index and scaled to one size.
QIcon img_load_icon(const std::string& file, int index, int size_flags)
{
    int size = img_icon_size(size_flags);
    if (file.empty()) {
        // The program's own icons are looked up once a run for each size.
        static std::unordered_map<int, QIcon> own;
        const int key = index * 1024 + size;
        if (index < 0 || index > 1000)
            return QIcon();
        auto it = own.find(key);
        if (it == own.end()) {
            // The size asked for, and the two sizes the windows' title bars
            // and the desktop take from the same icon.
            QIcon icon;
            // The 16 and 32 pixel images are added only after the asked size gave an image, so a
            // cached icon is either empty or holds the asked size.
            for (int at : {size, 16, 32})
                if (at == size || !icon.isNull())
                    if (const QImage img = img_own_picture(index, at); !img.isNull())
                        icon.addPixmap(QPixmap::fromImage(img));
            it = own.emplace(key, icon).first;
        }
        return it->second;
    }
    std::string p = file;
    file_abs_settings_dir(p);
    const QImage image = img_read_icon(p, index);
    if (image.isNull())
        return QIcon();
    return QIcon(QPixmap::fromImage(image).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// ---- Help, files and programs ----

std::string help_file_path(const std::string& file)
{
    // A named file is only made absolute, not checked. Otherwise the order is kest.chm in the
    // settings folder, then the program's folder, where kest.html is chosen only when kest.chm is
    // absent there. A program path without a slash returns the settings-folder path, even though
    // it is missing.
    std::string path = file;
    if (!path.empty()) {
        file_abs_settings_dir(path);
        return path;
    }
    path = settings_dir + "kest.chm";
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    std::string dir = file_program_path();
    std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return path;
    dir.resize(slash + 1);
    // Where no help file of that name was put, the program's own help
    // document beside it stands in.
    if (stat((dir + "kest.chm").c_str(), &st) != 0 && stat((dir + "kest.html").c_str(), &st) == 0)
        return dir + "kest.html";
    return dir + "kest.chm";
}

namespace {

// A help document in HTML opens at the topic of a keyword: the anchor of
// that name (the keyword lower-cased, a leading "/" or "$" kept out).
std::string help_topic_url(const std::string& path, const std::string& keyword)
{
    // Only the first word counts: "/Join #x" becomes "/Join", then "Join", then the anchor "join".
    // A keyword of only slashes or dollars gives the file URL without a fragment.
    std::string topic = keyword.substr(0, keyword.find(' '));
    while (!topic.empty() && (topic[0] == '/' || topic[0] == '$'))
        topic.erase(0, 1);
    text_lower(topic);
    QUrl url = QUrl::fromLocalFile(QString::fromUtf8(path.c_str()));
    if (!topic.empty())
        url.setFragment(QString::fromUtf8(topic.c_str()));
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

// A missing .chm file shows a message made of two numbered texts; a missing file of any other kind
// fails quietly. For HTML, a positive context wins over the keyword: context 12 opens the anchor
// "topic-12". Other files open as they are, returning what the desktop hook gives.
int help_open(const std::string& file, const std::string& keyword, int context)
{
    std::string path = help_file_path(file);
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!exists) {
        if (ends_with_nocase(path, ".chm")) {
            std::string caption = text_load_string(613);
            std::string text = text_load_string(614);
            message_dialog_hook(caption, text);
        }
        return 0;
    }
    const bool html = ends_with_nocase(path, ".html") || ends_with_nocase(path, ".htm");
    if (context <= 0 && !keyword.empty() && html)
        return desktop_open_hook(help_topic_url(path, keyword));
    // A help topic number is the anchor "topic-" and the number.
    if (context > 0 && html)
        return desktop_open_hook(help_topic_url(path, "topic-" + std::to_string(context)));
    return desktop_open_hook(path);
}

int help_topic_current = 0;

// Stored as a dynamic property, so the topic lives and dies with the dialog widget.
void help_topic_mark(QWidget* dialog, int topic)
{
    if (dialog)
        dialog->setProperty("kestHelpTopic", topic);
}

// -1 tells a dialog that never got a topic (or a null dialog) apart from topic 0, the contents.
int help_topic_of(const QWidget* dialog)
{
    const QVariant topic = dialog ? dialog->property("kestHelpTopic") : QVariant();
    return topic.isValid() ? topic.toInt() : -1;
}

// The extra text is stripped of control codes by text_strip_codes; when nothing remains, the title
// is "Kest" alone.
std::string frame_title()
{
    std::string title = "Kest";
    std::string extra = main_settings.app_title;
    text_strip_codes(extra, 15);
    if (!extra.empty())
        title += " " + extra;
    return title;
}

// Flags are tried in the order 8, 4, 2, 1, each only while nothing has opened. 8 opens the folder
// even for a missing path; 4 opens the folder, and 2 and 1 the path, only when it exists. For a
// folder path, folder and path are the same; without a slash the settings folder is used.
int shell_show_file(const std::string& path_in, int flags)
{
    if (path_in.empty())
        return 0;
    std::string path = path_in;
    file_fix_slashes(path);
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    std::string folder = path;
    if (!(exists && S_ISDIR(st.st_mode))) {
        std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? settings_dir : folder.substr(0, slash + 1);
    }
    if ((flags & 8) && desktop_open_hook(folder))
        return 1;
    if ((flags & 4) && exists && desktop_open_hook(folder))
        return 1;
    if ((flags & 2) && exists && desktop_open_hook(path))
        return 1;
    if ((flags & 1) && exists && desktop_open_hook(path))
        return 1;
    return 0;
}

// Mode 0 turns it off, returning 2 when it was already off and 1 otherwise. Mode 1 turns it on and
// returns 1. Any other mode changes nothing and returns 2.
int sys_minimize_animation(int mode)
{
    if (mode == 0) {
        int was_off = !minimize_animation_on;
        minimize_animation_on = 0;
        return was_off ? 2 : 1;
    }
    if (mode == 1) {
        minimize_animation_on = 1;
        return 1;
    }
    return 2;
}

QPoint sys_pointer_pos()
{
    return QCursor::pos();
}

// keyboardModifiers gives the state from events already processed, not a fresh read of the
// keyboard.
int key_ctrl_held()
{
    return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) ? 1 : 0;
}

int key_shift_held()
{
    return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) ? 1 : 0;
}

// Without a widget application object the answer is 3 lines.
int sys_wheel_scroll_lines()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::wheelScrollLines() : 3;
}

std::string desktop_open_url(const std::string& target)
{
    return target.empty() ? std::string() : desktop_url_of(target).toString(QUrl::FullyEncoded).toStdString();
}
