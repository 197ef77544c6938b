/*
 * Shows small always-on-top notification tips stacked along the edge of the work area where the
 * desktop panel sits, each backed by a Tip record in the singly linked tip_list with the oldest
 * first. tip_show builds and measures a record, then either joins it to the last tip as a
 * follow-up or gives it a TipWindow of its own. Each window's 100 ms timer calls tip_timer, which
 * counts the tip's time down; the list head's tick also runs tips_arrange, which slides every
 * window toward its slot and frees closing tips once they have shrunk to no height. Options are
 * kept as one comma-separated ini value and per-window on/off in section "tips", and
 * tip_show_event composes event tips from numbered texts. The install functions hook event,
 * printed-line, settings, shutdown and activation notifications.
 */
#include "bars/tips.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "model/connection.h"
#include "app/frame_proc.h"
#include "app/mdi_arrange.h"
#include "app/startup.h"
#include "app/window_ops.h"
#include "bars/tray_icon.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/files.h"
#include "display/highlight.h"
#include "model/line_buffer.h"
#include "display/draw.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"

// Head of the tip list in display order: new tips are appended at the end, and over the limit
// tip_free(tip_list) drops the oldest first.
Tip* tip_list = nullptr;
// Optional; while it returns nonzero, tip_show refuses new tips and tip_timer sets running tips to
// zero time, so they close on the next tick.
int (*tips_locked_hook)() = nullptr;

namespace {

// Byte cap on a tip's text; it also bounds the combined text of a joined follow-up.
constexpr int kTipTextMax = 4150;


// Maximum tips is kept to 5..50 and seconds to 3..60; every other option becomes 0 or 1. For
// example 100 for the maximum gives 50, and 7 for any other option gives 1.
int clamp_opt(int n, int v)
{
    if (n == TIPOPT_MAX_TIPS)
        return std::clamp(v, 5, 50);
    if (n == TIPOPT_SECONDS)
        return std::clamp(v, 3, 60);
    return v ? 1 : 0;
}

QWidget* frame()
{
    // May be null when no frame exists yet or it is gone; callers fall back to the primary screen.
    return frame_window.data();
}

// The work area of the frame's monitor (the primary one without a frame).
QRect work_area()
{
    QScreen* s = nullptr;
    if (QWidget* f = frame())
        s = f->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    // 1024x768 is used only when there is no screen at all.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// 0 bottom, 1 top, 2 left: where the desktop keeps its panel.
int taskbar_edge()
{
    // The panel side is inferred by comparing the screen's full and available geometry. A panel on
    // the right or at the bottom both give 0, so tips then stack bottom-right.
    QScreen* s = frame() ? frame()->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return 0;
    const QRect g = s->geometry(), a = s->availableGeometry();
    if (a.left() > g.left())
        return 2;
    if (a.top() > g.top())
        return 1;
    return 0;
}

QFont status_font()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A system font that reports neither a point nor a pixel size gets 9 points, so measuring has
    // a real size.
    if (f.pointSizeF() <= 0 && f.pixelSize() <= 0)
        f.setPointSize(9);
    return f;
}

// A tip's bytes as the windows show such text: a peer's message or nick in
// a legacy character set reads as letters, not as broken characters.
QString qs(const std::string& s)
{
    return display_name_text(nullptr, s);
}

// Each doubled reset code collapsed into one.
std::string collapse_resets(std::string s)
{
    // Runs like "\x0f\x0f\x0f" become a single code. Joined follow-ups insert their own "\x0f\x0f"
    // pair after this runs.
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\x0f' && !out.empty() && out.back() == '\x0f')
            continue;
        out.push_back(c);
    }
    return out;
}

std::string skip_leading_breaks(const std::string& s)
{
    // Drops leading CR, LF and spaces; text made only of these becomes empty, which tip_show
    // rejects.
    std::size_t i = s.find_first_not_of("\r\n ");
    return i == std::string::npos ? std::string() : s.substr(i);
}

std::string without_breaks(std::string s)
{
    // Removes CR and LF anywhere in the text but keeps spaces, so a title stays on one line.
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
    return s;
}

// The text as painted: every control code removed, the plain codes that
// join a follow-up included, whatever the user strips from messages.
std::string plain(std::string s)
{
    text_strip_codes(s, kStripBold | kStripUnderline | kStripReverse | kStripColour);
    return s;
}

// The text cut to whole UTF-8 characters at most n bytes long.
std::string cut_utf8(const std::string& s, std::size_t n)
{
    // utf8_cut_length keeps the cut off the middle of a multi-byte sequence.
    return s.substr(0, utf8_cut_length(s, n));
}

// Linear scan for the pointer; timers, queued events and alias runs use it to tell a freed record
// from a live one.
bool tip_live(const Tip* t)
{
    for (Tip* p = tip_list; p; p = p->next)
        if (p == t)
            return true;
    return false;
}

// ---- The tip window ----

class TipWindow : public QWidget {
public:
    // Tool-tip style, frameless and on top. It shows without taking focus and is never deleted by
    // closing; deletion comes only through tip_free's deleteLater.
    explicit TipWindow(Tip* tip)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), tip_(tip)
    {
        // tip_is_tip_window checks this object name together with the dynamic type.
        setObjectName("Kest_Tip");
        setProperty("windowClass", "Kest_Tip");
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setMouseTracking(true);
        timer_.setInterval(100);
        // The timer drives tip_timer every 100 ms while the record is still in the list.
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (tip_ && tip_live(tip_))
                tip_timer(tip_);
        });
        timer_.start();
    }
    Tip* tip() const { return tip_; }
    // The record is gone: events still queued for the window do nothing.
    void detach()
    {
        // Nulling the record makes every handler and the paint below return early.
        tip_ = nullptr;
        timer_.stop();
    }
    QTimer& timer() { return timer_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!tip_)
            return;
        // Only a change in hover over the close box repaints, and only that box.
        const int hover = tip_->close_rect.contains(e->position().toPoint()) ? 1 : 0;
        if (hover != tip_->close_hover) {
            tip_->close_hover = hover;
            update(tip_->close_rect);
        }
        // A held right button shows the grabbing cursor; the same held button over any tip pauses
        // the countdown in tip_timer.
        setCursor((e->buttons() & Qt::RightButton) ? Qt::ClosedHandCursor : Qt::ArrowCursor);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!tip_)
            return;
        if (e->button() == Qt::RightButton)
            setCursor(Qt::ClosedHandCursor);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        setCursor(Qt::ArrowCursor);
        if (!tip_ || e->button() != Qt::LeftButton)
            return;
        // The release that completes a double click runs the double-click action instead of a
        // close.
        if (double_clicked_) {
            double_clicked_ = false;
            tip_double_click(tip_);  // deletes this window later
            return;
        }
        // A left release on the close box, or anywhere with Shift held, frees the tip.
        if (tip_->close_rect.contains(e->position().toPoint()) || (e->modifiers() & Qt::ShiftModifier))
            tip_free(tip_);  // deletes this window later
    }
    // The double click acts when its button comes up: a window taken away
    // while the button is down never gets the release, and the program
    // went on believing the button held (no tooltip showed again).
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // A double click on the close box is left to the release, so it closes like a single
        // click.
        if (!tip_ || e->button() != Qt::LeftButton || tip_->close_rect.contains(e->position().toPoint()))
            return;
        double_clicked_ = true;
    }
    void leaveEvent(QEvent*) override
    {
        if (tip_ && tip_->close_hover) {
            tip_->close_hover = 0;
            update(tip_->close_rect);
        }
    }

private:
    Tip* tip_;
    QTimer timer_;
    bool double_clicked_ = false;
};

QColor shifted(QColor c, int d)
{
    // Adds d to each channel, clamped to 0..255; for example (200, 30, 10) with -50 gives (150, 0,
    // 0).
    return QColor(std::clamp(c.red() + d, 0, 255), std::clamp(c.green() + d, 0, 255),
                  std::clamp(c.blue() + d, 0, 255));
}

// The remaining-time bar inside its 16 x 16 box.
QRect bar_fill_rect(const Tip* t)
{
    // The fill is a 4-pixel-wide column centred in the box and anchored at its bottom; its height
    // is the remaining share of the box's inner height (height minus 2), rounded up.
    const QRect box = t->bar_rect;
    const int total = std::max(1, t->total_ms);
    const int rem = std::clamp(t->remaining_ms, 0, total);
    const int full = box.height() - 2;
    // Rounding up keeps at least 1 pixel while any time remains. With a 16-pixel box (14 inside),
    // 10000 ms in total and 2500 left: (14*2500 + 9999) / 10000 = 4 pixels.
    const int h = static_cast<int>((static_cast<long long>(full) * rem + total - 1) / total);
    const int x = box.left() + (box.width() - 4) / 2;
    return QRect(x, box.bottom() - h, 4, h);
}

void TipWindow::paintEvent(QPaintEvent*)
{
    // A detached window has no record and paints nothing.
    Tip* t = tip_;
    if (!t)
        return;
    QPainter p(this);
    const QPalette pal = QApplication::palette();
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    // Content inset: 8 pixels on the left, top and right, and 6 at the bottom.
    const QRect content = rect().adjusted(8, 8, -8, -6);
    // The icon.
    QPixmap icon = t->icon;
    if (icon.isNull())
        icon = img_load_icon(std::string(), 1, 1).pixmap(16, 16);
    if (!icon.isNull())
        p.drawPixmap(QRect(content.left(), content.top(), 16, 16), icon);
    // The close box.
    QColor face = shifted(pal.color(QPalette::Button), -50);
    if (t->close_hover)
        face = shifted(face, -50);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(face);
    p.setBrush(face);
    p.drawRoundedRect(t->close_rect.adjusted(0, 0, -1, -1), 5, 5);
    p.setPen(QPen(pal.color(QPalette::ToolTipBase), 2));
    const QRect x = t->close_rect.adjusted(4, 4, -5, -5);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    // The remaining-time bar.
    if (t->bar_shown) {
        const QRect fill = bar_fill_rect(t);
        p.setPen(pal.color(QPalette::WindowText));
        p.setBrush(QColor(255, 0, 0));
        if (fill.height() > 0)
            p.drawRect(fill.adjusted(0, 0, -1, -1));
        // Remembers the painted fill so tip_timer repaints the bar only when its height actually
        // changes.
        t->bar_drawn = fill;
    }
    // The title lines.
    p.setPen(pal.color(QPalette::ToolTipText));
    QFont bold = t->font;
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    const QFontMetrics bfm(bold);
    // Titles start 21 pixels in (16 for the icon plus 5) and end 5 pixels left of the bar box;
    // longer titles are elided with dots.
    const int tx = content.left() + 21;
    const int tw = std::max(0, t->bar_rect.left() - 5 - tx);
    int y = content.top() + 4;
    int title_lines = 0;
    for (const std::string* line : {&t->title, &t->title2}) {
        if (line->empty())
            continue;
        const QString s = bfm.elidedText(qs(plain(*line)), Qt::ElideRight, tw);
        p.drawText(QRect(tx, y, tw, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
        y += 16;
        ++title_lines;
    }
    // The text lines.
    QFont normal = t->font;
    normal.setWeight(QFont::Normal);
    p.setFont(normal);
    // The text starts below at least one title slot plus a 5-pixel gap, matching the header height
    // tip_measure assumed.
    y = content.top() + 4 + 16 * std::max(1, title_lines) + 5;
    for (const TipLine& l : t->lines) {
        p.drawText(QRect(content.left(), y, content.width(), l.height), Qt::AlignLeft | Qt::TextSingleLine,
                   qs(plain(l.text)));
        y += l.height;
    }
    // The outline.
    p.setPen(pal.color(QPalette::Button));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 5, 5);
}

TipWindow* window_of(const Tip* t)
{
    // The window pointer is guarded, so this is null once the window is deleted.
    return static_cast<TipWindow*>(t->hwnd.data());
}

// Wraps one paragraph at the width into lines.
void wrap_paragraph(const QString& para, const QFontMetrics& fm, int width, std::vector<TipLine>& out)
{
    // An empty paragraph still takes one line of full height, so blank lines between paragraphs
    // keep their space.
    const int h = fm.height();
    if (para.isEmpty()) {
        out.push_back({std::string(), 0, h});
        return;
    }
    int start = 0;
    const int n = static_cast<int>(para.size());
    while (start < n) {
        int end = start;
        int last_space = -1;
        int w = 0;
        while (end < n) {
            // A letter beyond the basic plane is two units: it is measured
            // and kept on its line whole.
            const int units = para.at(end).isHighSurrogate() && end + 1 < n && para.at(end + 1).isLowSurrogate() ? 2 : 1;
            const int cw = fm.horizontalAdvance(para.mid(end, units));
            // A line always takes at least one character, even one wider than the width, so the
            // loop always advances.
            if (w + cw > width && end > start)
                break;
            if (para.at(end) == ' ')
                last_space = end;
            w += cw;
            end += units;
        }
        // While the paragraph continues, the line breaks at its last space after the line start;
        // otherwise it breaks at the character that did not fit.
        int cut = end;
        if (end < n && last_space > start)
            cut = last_space;
        const QString piece = para.mid(start, cut - start);
        out.push_back({piece.toStdString(), fm.horizontalAdvance(piece), h});
        start = cut;
        // Skips exactly the one space the line broke at. For "ab cd" with room for "ab c":
        // last_space is 2, the line is "ab", and the next line starts at "cd".
        while (start < n && para.at(start) == ' ' && cut != end)
            ++start, cut = end;  // skip the space the line broke at
    }
}

void wrap_text(Tip* t, int width, std::vector<TipLine>& out)
{
    // Paragraphs are split only at CRLF; a lone LF stays inside a paragraph. Text ending in CRLF
    // yields a final empty paragraph, because the loop runs while pos equals the size.
    out.clear();
    QFont normal = t->font;
    normal.setWeight(QFont::Normal);
    const QFontMetrics fm(normal);
    std::string text = t->text;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t br = text.find("\r\n", pos);
        const std::string para = text.substr(pos, br == std::string::npos ? std::string::npos : br - pos);
        wrap_paragraph(qs(plain(para)), fm, width, out);
        if (br == std::string::npos)
            break;
        pos = br + 2;
    }
}

void layout_boxes(Tip* t)
{
    // The close box sits 8 pixels in from the top-right corner, and the 16x16 bar box sits just
    // left of it; both follow the current width.
    t->close_rect = QRect(t->width - 8 - 16, 8, 16, 16);
    t->bar_rect = QRect(t->close_rect.left() - 16, 8, 16, 16);
}

void repaint(Tip* t)
{
    // Boxes are laid out again first because a new measure may have changed the width.
    if (TipWindow* w = window_of(t)) {
        layout_boxes(t);
        w->update();
    }
}

int tips_lock_active()
{
    return tips_locked_hook && tips_locked_hook() ? 1 : 0;
}

// Moves a value toward its target by half the distance, at least 10, never past it.
int approach(int v, int target)
{
    if (v == target)
        return v;
    int step = std::max(10, std::abs(target - v) / 2);
    if (v < target)
        return std::min(target, v + step);
    return std::max(target, v - step);
}

// A full-screen window over the frame's monitor: one of the program's own,
// or another program's active window (a film, a game).
bool any_fullscreen(bool topmost_only)
{
    // The program's own visible full-screen windows count, except tips; with topmost_only set,
    // only those flagged to stay on top count. After that, desktop_fullscreen_covers checks other
    // programs on the frame's screen.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isFullScreen() || tip_is_tip_window(w))
            continue;
        if (!topmost_only || (w->windowFlags() & Qt::WindowStaysOnTopHint))
            return true;
    }
    QScreen* s = frame() ? frame()->screen() : QGuiApplication::primaryScreen();
    return s && desktop_fullscreen_covers(s->geometry(), s->devicePixelRatio(), topmost_only);
}

}  // namespace

// ---- Options ----

void tipopt_set(int n, int value)
{
    // n is 1-based; numbers outside 1..TIPOPT_COUNT are ignored.
    if (n >= 1 && n <= TIPOPT_COUNT)
        tip_options[n - 1] = clamp_opt(n, value);
}

void tipopts_load()
{
    // One default per option in order; an option whose field is missing, empty or not a number
    // keeps its default.
    static const int defaults[TIPOPT_COUNT] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 1, 0, 1, 0, 0, 0, 0, 30, 10, 1};
    std::string v;
    ini_read("options", "tipopts", "", v, kMediumTextSize, std::string());
    std::size_t pos = 0;
    for (int n = 1; n <= TIPOPT_COUNT; ++n) {
        int value = defaults[n - 1];
        // An empty stored string leaves every option at its default. Once the fields run out (pos
        // past the end), the rest keep their defaults too.
        if (pos <= v.size() && !v.empty()) {
            std::size_t comma = v.find(',', pos);
            const std::string field = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            if (!field.empty()) {
                char* end = nullptr;
                const long x = std::strtol(field.c_str(), &end, 10);
                // A field is taken when strtol read at least one digit; it is held to -1000..1000
                // before clamp_opt narrows it. For example "1,,abc,7" gives option 1 = 1, options
                // 2 and 3 their defaults, and option 4 = 7 before clamping.
                if (end != field.c_str())
                    value = static_cast<int>(std::clamp<long>(x, -1000, 1000));
            }
            // After the last field, pos moves past the end so later options skip parsing.
            pos = comma == std::string::npos ? v.size() + 1 : comma + 1;
        }
        tip_options[n - 1] = clamp_opt(n, value);
    }
}

void tipopts_save()
{
    // Writes every option in order, comma-separated: the format tipopts_load reads back.
    std::string v;
    for (int n = 1; n <= TIPOPT_COUNT; ++n) {
        if (n > 1)
            v += ',';
        v += std::to_string(tip_options[n - 1]);
    }
    ini_write("options", "tipopts", v.c_str(), std::string());
}

// With apply 0, copies the current options into working for editing. Otherwise it clamps and
// stores them, saves them, drops the oldest tips above a lowered maximum, and frees all tips when
// tips are turned off.
void tip_options_apply(int working[TIPOPT_COUNT], int apply)
{
    if (!apply) {
        std::copy(tip_options, tip_options + TIPOPT_COUNT, working);
        return;
    }
    for (int n = 1; n <= TIPOPT_COUNT; ++n)
        tip_options[n - 1] = clamp_opt(n, working[n - 1]);
    tipopts_save();
    while (tip_count() > tipopt(TIPOPT_MAX_TIPS))
        tip_free(tip_list);
    if (!tipopt(TIPOPT_ENABLED))
        tip_free_all();
}

// ---- Per-window setting ----

namespace {

bool has_tips_setting(const WindowRecord* rec)
{
    // Only channel and query windows keep their own tips setting; every other kind is treated as
    // 0.
    return rec->type == kWinChannel || rec->type == kWinQuery;
}

// The key of the window in section "tips".
std::string tips_key(const WindowRecord* rec)
{
    // Every query of the message subtype shares one key.
    if (rec->type == kWinQuery && rec->subtype == kQueryMessages)
        return "omessage";
    if (rec->type == kWinQuery && (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve)) {
        // DCC chat and fserve names keep only what follows the first space, so "chat bob" uses the
        // key "bob"; a name without a space is used whole.
        const std::size_t sp = rec->name.find(' ');
        return sp == std::string::npos ? std::string(rec->name) : rec->name.substr(sp + 1);
    }
    return rec->name;
}

}  // namespace

// Returns 0 off, 1 on or 2 follow the global option, read from the ini on each call and cached in
// rec->tips. A stored value other than "on" or "off" (compared case-insensitively) reads as 2, and
// an empty key returns the cached value.
int tip_window_setting_get(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return 0;
    if (!has_tips_setting(rec)) {
        rec->tips = 0;
        return 0;
    }
    const std::string key = tips_key(rec);
    if (key.empty())
        return rec->tips;
    std::string v;
    ini_read("tips", key.c_str(), "", v, kShortTextSize, std::string());
    rec->tips = text_equal_nocase(v, "on") ? 1 : text_equal_nocase(v, "off") ? 0 : 2;
    return rec->tips;
}

void tip_window_setting_set(WindowRecord* rec, int setting)
{
    if (!win_is_record(rec) || setting < 0 || setting > 2)
        return;
    rec->tips = setting;
    if (!has_tips_setting(rec))
        return;
    const std::string key = tips_key(rec);
    if (key.empty())
        return;
    // Setting 2 is written as null rather than a word, matching get reading anything but on/off as
    // 2.
    ini_write("tips", key.c_str(), setting == 2 ? nullptr : setting ? "on" : "off", std::string());
}

int tip_enabled_for_window(WindowRecord* rec)
{
    // A null or stale record falls back to the global option.
    if (!rec || !win_is_record(rec))
        return tipopt(TIPOPT_ENABLED);
    const int own = tip_window_setting_get(rec);
    if (own == 0 || own == 1)
        return own;
    return tipopt(TIPOPT_ENABLED);
}

// ---- The list ----

int tip_count()
{
    int n = 0;
    for (Tip* p = tip_list; p; p = p->next)
        ++n;
    return n;
}

int tip_position(const Tip* tip)
{
    // 1-based position; 0 when the tip is not in the list.
    int n = 1;
    for (Tip* p = tip_list; p; p = p->next, ++n)
        if (p == tip)
            return n;
    return 0;
}

Tip* tip_at(int position)
{
    int n = 1;
    for (Tip* p = tip_list; p; p = p->next, ++n)
        if (n == position)
            return p;
    return nullptr;
}

Tip* tip_find_by_name(const std::string& name)
{
    for (Tip* p = tip_list; p; p = p->next)
        if (text_equal_nocase(p->name, name))
            return p;
    return nullptr;
}

int tip_is_tip_window(const QWidget* hwnd)
{
    // Both the object name and the dynamic type must match, so another widget with the same name
    // is not taken for a tip.
    return hwnd && hwnd->objectName() == QLatin1String("Kest_Tip") && dynamic_cast<const TipWindow*>(hwnd) ? 1 : 0;
}

void tip_free(Tip* tip)
{
    if (!tip)
        return;
    // Unlinks through a pointer to the link; a pointer not in the list is ignored, so a second
    // free of the same tip does nothing.
    Tip** pp = &tip_list;
    while (*pp && *pp != tip)
        pp = &(*pp)->next;
    if (!*pp)
        return;
    *pp = tip->next;
    // The window is detached before deletion so queued timer, paint and mouse events find no
    // record. Deletion is deferred because tip_free can run inside that window's own event
    // handlers.
    if (TipWindow* w = window_of(tip)) {
        w->detach();
        w->hide();
        w->deleteLater();
    }
    delete tip;
}

void tip_free_all()
{
    while (tip_list)
        tip_free(tip_list);
}

// ---- Measuring ----

int tip_measure(Tip* t, int allow_truncation)
{
    // The width limit is a quarter of the work area minus 16, but at least 100. A 1920-pixel area
    // gives 480 - 16 = 464; a 400-pixel area (quarter 100, not above 115) gives 100.
    const QRect area = work_area();
    const int quarter = area.width() / 4;
    const int limit = quarter <= 115 ? 100 : quarter - 16;
    QFont bold = t->font;
    bold.setWeight(QFont::Bold);
    // The fraction of a pixel counts: a title measured at its rounded-down
    // width is painted cut with dots.
    const QFontMetricsF bfm(bold);
    int width = 100;
    int title_width = 0;
    for (const std::string* line : {&t->title, &t->title2}) {
        if (line->empty())
            continue;
        // Each title needs its text width plus 58 pixels for the icon, the two boxes and the
        // margins.
        const int w = static_cast<int>(std::ceil(bfm.horizontalAdvance(qs(plain(*line))))) + 58;
        title_width = std::max(title_width, w);
        width = std::max(width, w);
    }
    width = std::clamp(width, 100, std::max(100, limit));
    // The header is 24 for one title line or 40 for two, plus a 5-pixel gap; the height adds 8
    // more, so a one-title tip starts at 37 before its text lines.
    const int header = (t->title2.empty() ? 24 : 40) + 5;
    std::vector<TipLine> lines;
    wrap_text(t, width, lines);
    // Text that wraps to two or more lines gets one retry 50 pixels wider, when that stays within
    // the limit, before the height is counted.
    if (lines.size() >= 2 && width < limit - 50) {
        width = std::min(width + 50, limit);
        wrap_text(t, width, lines);
    }
    int height = header + 8;
    for (const TipLine& l : lines)
        height += l.height;
    // Text taller than half the work area either fails, leaving the record untouched (the
    // follow-up join relies on this), or drops its last lines until it fits, keeping at least one
    // line.
    if (height > area.height() / 2) {
        if (!allow_truncation)
            return 0;
        while (lines.size() > 1 && height > area.height() / 2) {
            height -= lines.back().height;
            lines.pop_back();
        }
        std::string& last = lines.back().text;
        // Its last three characters give way to "...".
        QString q = qs(last);
        // A character outside the basic plane is chopped as its two units together, so "..." never
        // follows half a character.
        for (int i = 0; i < 3 && !q.isEmpty(); ++i)
            q.chop(q.size() >= 2 && q.back().isLowSurrogate() && q.at(q.size() - 2).isHighSurrogate() ? 2 : 1);
        last = q.toStdString() + "...";
        QFont normal = t->font;
        normal.setWeight(QFont::Normal);
        lines.back().width = QFontMetrics(normal).horizontalAdvance(qs(last));
        // A truncated tip no longer takes follow-ups.
        t->truncated = 1;
    }
    int widest = std::max(100, title_width);
    for (const TipLine& l : lines)
        widest = std::max(widest, l.width);
    t->lines = std::move(lines);
    // The final width is the widest title or line, held to 100..limit, plus 16 for the side
    // margins.
    t->width = std::min(std::max(100, limit), widest) + 16;
    t->height = height;
    layout_boxes(t);
    return 1;
}

// ---- Making a tip ----

int tip_show(WindowRecord* window, const std::string& name_in, const std::string& title_in,
             const std::string& text_in, int seconds, const std::string& icon_file, int icon_index,
             const std::string& alias, int kind, const void* source)
{
    // Returns 0 for a stale window, a dead connection, no GUI application or a lock; -1 for an
    // empty name, title or text, or an overlong alias; -2 for an icon that cannot be resolved or
    // loaded; otherwise the tip's 1-based position.
    if (!win_is_record(window) || !window->conn || !conn_is_live(window->conn))
        return 0;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || tips_lock_active())
        return 0;
    Connection* conn = window->conn;
    if (name_in.empty())
        return -1;
    std::string title = skip_leading_breaks(title_in);
    if (title.empty())
        return -1;
    std::string title2;
    // Kind 0 splits the title at its first CRLF into two title lines. Other kinds take the
    // connection's network name as the second line, or the server name when there is none.
    if (kind == 0) {
        const std::size_t br = title.find("\r\n");
        if (br != std::string::npos) {
            title2 = skip_leading_breaks(title.substr(br + 2));
            title.erase(br);
            if (title.empty())
                return -1;
        }
    } else {
        if (!conn->network.empty())
            title2 = conn->network;
        else if (!conn->server_name.empty())
            title2 = conn->server_name;
    }
    title = cut_utf8(without_breaks(title), kMediumText);
    title2 = cut_utf8(without_breaks(title2), kMediumText);
    const std::string text = cut_utf8(collapse_resets(text_in), kTipTextMax);
    if (text.empty())
        return -1;
    if (alias.size() > kLongText)
        return -1;

    auto* t = new Tip;
    t->name = cut_utf8(name_in, kMediumText);
    t->title = title;
    t->title2 = title2;
    t->text = text;
    const int base = seconds > 0 ? seconds : 10;
    // Duration is the given seconds (10 when 0 or less) plus one second per 50 bytes of text, held
    // to 3..60. For example 0 seconds with 260 bytes gives 15 s; 50 seconds with 3000 bytes gives
    // 60 s.
    const long long total = std::clamp<long long>(base + static_cast<long long>(text.size()) / 50, 3, 60);
    t->total_ms = t->remaining_ms = static_cast<int>(total * 1000);
    t->alias = alias;
    t->window = window;
    t->conn = conn;
    t->source = source;
    t->kind = kind;
    if (!icon_file.empty()) {
        std::string path;
        if (!file_resolve_path(icon_file, path)) {
            delete t;
            return -2;
        }
        const QIcon icon = img_load_icon(path, icon_index, 1);
        if (icon.isNull()) {
            delete t;
            return -2;
        }
        t->icon_file = path.substr(0, kMediumText);
        t->icon_index = icon_index;
        t->icon = icon.pixmap(16, 16);
    }
    t->font = status_font();
    // Truncation is allowed here, so the measure always succeeds.
    tip_measure(t, 1);

    // A follow-up of the last tip joins it while it fits.
    Tip* last = tip_list;
    while (last && last->next)
        last = last->next;
    // The last tip takes the new one as a follow-up only when it is open and untruncated, and its
    // kind, connection, window, both titles and alias match (text case-insensitively). The joined
    // text, with its 4 separator bytes, must also stay within kTipTextMax.
    if (last && !last->truncated && !last->closing && last->kind == kind && last->conn == conn &&
        last->window == window && text_equal_nocase(last->title, t->title) &&
        text_equal_nocase(last->title2, t->title2) && text_equal_nocase(last->alias, t->alias) &&
        last->text.size() + 4 + t->text.size() <= static_cast<std::size_t>(kTipTextMax)) {
        const std::string old_text = last->text;
        // The follow-up starts on a new paragraph after two reset codes, so formatting from the
        // earlier text does not carry over.
        last->text = old_text + "\r\n\x0f\x0f" + t->text;
        if (tip_measure(last, 0)) {
            // The joined tip runs for the longer of its remaining time and the new tip's full
            // time, and the new record is discarded. Only the width changes at once; tips_arrange
            // grows the height.
            last->remaining_ms = std::max(last->remaining_ms, t->remaining_ms);
            last->total_ms = std::max(last->total_ms, last->remaining_ms);
            delete t;
            repaint(last);
            if (TipWindow* w = window_of(last))
                w->resize(last->width, w->height());
            return tip_position(last);
        }
        // The join made the tip too tall: the old text is restored and measured again, and the new
        // tip gets its own window.
        last->text = old_text;
        tip_measure(last, 1);
    }

    auto* w = new TipWindow(t);
    // The window starts empty and hidden; tips_arrange places it and grows it into view.
    w->resize(0, 0);
    t->hwnd = w;
    if (last)
        last->next = t;
    else
        tip_list = t;
    // The oldest tips go first when over the maximum; since the maximum is at least 5, the new tip
    // at the end stays.
    while (tip_count() > tipopt(TIPOPT_MAX_TIPS))
        tip_free(tip_list);
    return tip_position(t);
}

int tip_set_text(Tip* tip, const std::string& text_in)
{
    if (!tip_live(tip))
        return 0;
    std::string text = cut_utf8(collapse_resets(text_in), kTipTextMax);
    if (text.empty())
        return 0;
    tip->text = text;
    // Clearing truncated lets the new text be measured and cut afresh.
    tip->truncated = 0;
    tip_measure(tip, 1);
    if (TipWindow* w = window_of(tip))
        w->resize(tip->width, std::min(w->height(), tip->height));
    repaint(tip);
    return 1;
}

// ---- Time and place ----

void tip_timer(Tip* tip)
{
    if (!tip_live(tip))
        return;
    bool paused = false;
    // Holding the right button over any visible tip pauses the countdown of every tip.
    if (QGuiApplication::mouseButtons() & Qt::RightButton) {
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        for (Tip* p = tip_list; p && under; p = p->next)
            if (p->hwnd.data() == under && under->isVisible())
                paused = true;
    }
    if (!paused && tip->shown && tip->remaining_ms > 0 && !tip->closing) {
        // Later tips run slower: each 100 ms tick takes 100 ms from the first tip, 50 from the
        // second, 33 from the third and 25 from the fourth and later. Only shown, open tips count
        // down.
        const int pos = std::min(4, std::max(1, tip_position(tip)));
        tip->remaining_ms -= std::max(1, 100 / pos);
        if (tips_lock_active())
            tip->remaining_ms = 0;
        // Running out of time only marks the tip closing; tips_arrange shrinks it to no height and
        // frees it.
        if (tip->remaining_ms <= 0) {
            tip->remaining_ms = 0;
            tip->closing = 1;
        }
    }
    if (TipWindow* w = window_of(tip)) {
        if (tip->bar_shown && bar_fill_rect(tip) != tip->bar_drawn)
            w->update(tip->bar_rect);
    }
    // Only the head's timer arranges, so the whole list moves once per round rather than once for
    // each tip.
    if (tip == tip_list)
        tips_arrange();
}

void tips_arrange()
{
    const QRect area = work_area();
    const int edge = taskbar_edge();
    // With the hide-for-full-screen option off, only stay-on-top full-screen windows hide the
    // tips; with it on, any full-screen window hides them.
    const bool hide_all = any_fullscreen(!tipopt(TIPOPT_HIDE_FULLSCREEN));
    int next_top_down = area.top() + 5;
    int next_bottom_up = area.bottom() + 1;
    std::vector<Tip*> done;
    for (Tip* t = tip_list; t; t = t->next) {
        TipWindow* w = window_of(t);
        if (!w)
            continue;
        // A closing tip aims at zero height, so it shrinks in place and the tips behind it slide
        // into the freed space.
        const int height = t->closing ? 0 : t->height;
        int left, top;
        // With the panel on the left, tips stack upward from the bottom-left corner; with it on
        // top, downward from the top-right; otherwise upward from the bottom-right. Each slot
        // leaves a 5-pixel gap.
        if (edge == 2) {
            left = area.left() + 5;
            top = next_bottom_up - height - 5;
            next_bottom_up = top;
        } else if (edge == 1) {
            left = area.right() + 1 - t->width - 5;
            top = next_top_down;
            next_top_down = top + height + 5;
        } else {
            left = area.right() + 1 - t->width - 5;
            top = next_bottom_up - height - 5;
            next_bottom_up = top;
        }
        t->target_left = left;
        t->target_top = top;
        QRect r = w->geometry();
        // On its first placement a tip starts at its column's starting edge with zero height, so
        // it grows into view.
        if (!t->has_target) {
            // First placed hidden at the start of its column with no height.
            t->has_target = 1;
            const int start = edge == 1 ? area.top() + 5 : area.bottom() + 1 - 5;
            r = QRect(left, start, t->width, 0);
        }
        // Each edge moves separately by approach, so tips slide and grow over several ticks
        // instead of jumping.
        const int l = approach(r.left(), left);
        const int tp = approach(r.top(), top);
        const int rt = approach(r.left() + r.width(), left + t->width);
        const int bt = approach(r.top() + r.height(), top + height);
        const QRect nr(l, tp, std::max(0, rt - l), std::max(0, bt - tp));
        const bool moved = nr != w->geometry();
        if (moved)
            w->setGeometry(nr);
        // A tip is hidden under a full-screen window, outside the work area, or at zero height. It
        // stops counting down except when only its zero height hides it.
        if (hide_all || !nr.intersects(area) || nr.height() <= 0) {
            if (w->isVisible())
                w->hide();
            // Off screen: its time waits until it comes into view.
            if (hide_all || nr.height() > 0)
                t->shown = 0;
        } else {
            QPainterPath rounded;
            rounded.addRoundedRect(QRectF(0, 0, nr.width(), nr.height()), 5, 5);
            const QRegion inside(area.translated(-nr.topLeft()));
            // The rounded mask is also cut to the work area, so a tip still sliding in never draws
            // over the panel.
            w->setMask(QRegion(rounded.toFillPolygon().toPolygon()).intersected(inside));
            if (!w->isVisible())
                w->show();
            t->shown = 1;
            if (moved)
                w->update();
        }
        if (t->closing && nr.height() <= 0)
            done.push_back(t);
    }
    // Finished tips are freed after the walk, so the list is not changed while it is traversed.
    for (Tip* t : done)
        tip_free(t);
}

// ---- Activation ----

int app_foreground_kind()
{
    // 0 when no program window is active, or the active one is minimised, hidden or a tip; 1 for
    // the frame or anything inside it; 2 for another window that has a window record.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QWidget* fg = app ? QApplication::activeWindow() : nullptr;
    if (!fg || fg->isMinimized() || !fg->isVisible() || tip_is_tip_window(fg))
        return 0;
    if (fg == frame())
        return 1;
    if (frame() && frame()->isAncestorOf(fg))
        return 1;
    if (win_record_of(fg))
        return 2;
    return 0;
}

void tips_close_on_activate(QWidget* activated)
{
    const int kind = app_foreground_kind();
    if (kind == 0)
        return;
    // Only activation of the frame or of a window with a record closes tips.
    if (activated && activated != frame() && !win_record_of(activated))
        return;
    QWidget* active = win_active.get();
    std::vector<Tip*> closing;
    for (Tip* t = tip_list; t; t = t->next) {
        // A tip whose window is gone moves to its connection's status window, and is closed when
        // there is none.
        if (!win_is_record(t->window)) {
            WindowRecord* status = conn_is_live(t->conn) ? win_find_by_type(kWinStatus, t->conn) : nullptr;
            t->window = status;
        }
        if (!t->window) {
            closing.push_back(t);
            continue;
        }
        // Plain tips (kind 0) never close here. Event tips close whenever the frame is in front,
        // or when their own separate window is the active one.
        if (t->kind != 0 &&
            (kind == 1 || (kind == 2 && t->window->hwnd.get() && t->window->hwnd.get() == active)))
            closing.push_back(t);
    }
    for (Tip* t : closing)
        tip_free(t);
}

void tip_double_click(Tip* tip)
{
    if (!tip_live(tip))
        return;
    // A tip whose window is gone falls back to its connection's status window. The guarded pointer
    // below notices that window being deleted while the alias runs.
    WindowRecord* rec = win_is_record(tip->window) ? tip->window : nullptr;
    if (!rec && conn_is_live(tip->conn))
        rec = win_find_by_type(kWinStatus, tip->conn);
    Connection* conn = conn_is_live(tip->conn) ? tip->conn : nullptr;
    QPointer<QWidget> hwnd = rec ? rec->hwnd.get() : nullptr;
    if (!tip->alias.empty()) {
        // The alias runs while its tip is still in the list, so $1 names this
        // tip; the alias may close it (or others) itself. The window tells
        // this tip from a new one made at the same address.
        const std::string alias = tip->alias;
        const std::string pos = std::to_string(tip_position(tip));
        const QPointer<QWidget> own = tip->hwnd;
        script_exec_line(hwnd.data(), alias.c_str(), pos.c_str(), 1, nullptr, nullptr, conn);
        if (own && tip_live(tip) && tip->hwnd == own)
            tip_free(tip);
        return;
    }
    // Without an alias, the tip goes first; then the frame is restored and raised, and the tip's
    // window is activated.
    tip_free(tip);
    if (QWidget* f = frame()) {
        // Put away (minimised, or hidden in the tray), the main window comes
        // back as the tray brings it back: maximised when it was.
        if (f->isMinimized() || f->isHidden())
            tray_restore_main(1);
        f->raise();
        f->activateWindow();
    }
    // A minimised or hidden window comes up as a click on its bar button
    // brings it up.
    if (hwnd)
        win_activate(hwnd.data(), kActivateForeground);
}

// ---- Event tips ----

namespace {

// One row per event type: the numbered text of its title, of its text, and of the text used when
// the event sets alt.
struct EventForm {
    int type;
    int title;
    int text;       // the first text; 0 composed below
    int alt_text;   // the text with ev.alt set; 0 none
};

// Arguments of each text: n nick, t target, x text. The alternative text
// is the one the event marks: your own nick (17), a network (19, 20), a
// nick of the notify list on line (21), nobody on line (44).
const EventForm kEventForms[] = {
    {1, 6301, 321, 0},  {2, 6302, 322, 0},  {45, 6302, 322, 0}, {3, 6303, 323, 0},
    {4, 6304, 324, 0},  {46, 6304, 324, 0}, {5, 6305, 325, 0},  {6, 6306, 326, 0},
    {7, 6307, 327, 0},  {8, 6308, 328, 0},  {9, 6310, 330, 0},  {10, 6310, 331, 0},
    {11, 6310, 332, 0}, {12, 6311, 333, 0}, {13, 6311, 334, 0}, {14, 6312, 335, 0},
    {15, 6312, 336, 0}, {17, 6313, 338, 337}, {18, 6314, 339, 0}, {19, 6315, 341, 340},
    {20, 6316, 343, 342}, {21, 6317, 345, 344}, {34, 6322, 357, 0}, {35, 6323, 358, 0},
    {39, 6324, 365, 0}, {40, 6325, 366, 0}, {41, 6325, 367, 0}, {42, 6326, 369, 0},
    {43, 6326, 370, 0}, {44, 6317, 372, 371}, {23, 6319, 346, 0}, {24, 6319, 347, 0},
    {25, 6319, 348, 0}, {26, 6319, 349, 0}, {37, 6319, 363, 0}, {38, 6319, 364, 0},
    {27, 6320, 350, 0}, {28, 6320, 351, 0}, {29, 6320, 352, 0}, {30, 6320, 353, 0},
    {31, 6321, 354, 0}, {32, 6321, 355, 0}, {33, 6321, 356, 0},
};

// A linear search; an unknown type gives null, and tip_show_event then shows nothing.
const EventForm* form_of(int type)
{
    for (const EventForm& f : kEventForms)
        if (f.type == type)
            return &f;
    return nullptr;
}

}  // namespace

int tip_show_event(const TipEventText& ev, int type, Connection* conn, const void* source,
                   WindowRecord* window)
{
    if (!conn_is_live(conn))
        return 0;
    // An event without a live window of its own goes to its connection's status window; with
    // neither, nothing shows.
    WindowRecord* rec = win_is_record(window) ? window : win_find_by_type(kWinStatus, conn);
    if (!rec)
        return 0;
    // No event tip is shown while the frame is in front, or while the event's own separate window
    // is the active one.
    const int fg = app_foreground_kind();
    if (fg == 1)
        return 0;
    if (fg == 2 && rec->hwnd.get() && rec->hwnd.get() == win_active.get())
        return 0;
    // The event's own duration wins; otherwise the seconds option is used, which tip_show may
    // still lengthen for long text.
    int seconds = ev.seconds > 0 ? ev.seconds : tipopt(TIPOPT_SECONDS);
    int title = 0;
    std::string text;
    // Type 50 is a highlight: the window name, then the matched text, or the matched word in
    // quotes when no text was given.
    if (type == 50) {
        title = 6327;
        text = rec->name + ": " + (ev.text.empty() ? "matched '" + ev.target + "'" : ev.text);
    } else {
        const EventForm* f = form_of(type);
        if (!f)
            return 0;
        title = f->title;
        const int id = ev.alt && f->alt_text ? f->alt_text : f->text;
        // Each case passes its own arguments, in its own order, to the numbered text's
        // placeholders. Where the event's text is not among them, it is appended after the filled
        // text, with a space for types 45 and 46.
        switch (type) {
        case 1: case 2: case 5: case 8:
            // Type 8 without a target takes a different title and text, and its appended text is
            // lowercased in both branches.
            if (type == 8 && ev.target.empty()) {
                title = 6309;
                text = text_fill_id(329, {ev.nick}) + (text_lower_copy(ev.text) == "ping" ? std::string("ping") : text_lower_copy(ev.text));
            } else {
                text = text_fill_id(id, {ev.nick, ev.target}) + (type == 8 ? text_lower_copy(ev.text) : ev.text);
            }
            break;
        case 45:
            text = text_fill_id(id, {ev.nick, ev.target}) + " " + ev.text;
            break;
        case 3: case 4: case 6: case 7:
        case 37: case 38:  // a line or an action in a DCC chat
            text = text_fill_id(id, {ev.nick}) + ev.text;
            break;
        case 23: case 24: case 25: case 26:
            text = text_fill_id(id, {ev.nick});
            break;
        case 27: case 28: case 29: case 30: case 31: case 32: case 33:  // the file of a get or send
            text = text_fill_id(id, {ev.nick, ev.target});
            break;
        case 46:
            text = text_fill_id(id, {ev.nick}) + " " + ev.text;
            break;
        case 9: case 10: case 12:
            text = text_fill_id(id, {ev.target});
            break;
        case 14:
            text = text_fill_id(id, {ev.target, ev.nick});
            break;
        case 15:
            text = text_fill_id(id, {ev.text, ev.target, ev.nick});
            break;
        case 17:
            // With alt set, only the target fills the alternative text; without it, the nick and
            // the target fill the usual one.
            text = ev.alt ? text_fill_id(id, {ev.target}) : text_fill_id(id, {ev.nick, ev.target});
            break;
        case 19: case 20: case 42: case 43:
            text = text_fill_id(id, {ev.target.empty() ? ev.text : ev.target});
            break;
        case 34:
            text = text_fill_id(id, {ev.nick, ev.target, ev.text});
            break;
        case 39:
            text = text_fill_id(id, {ev.nick, ev.text});
            break;
        case 35:
            text = text_fill_id(id, {ev.text});
            break;
        case 44:
            text = ev.alt ? text_fill_id(id, {}) : text_fill_id(id, {ev.text});
            break;
        case 40: case 41:
            // Types 40 and 41 without text use a text id shared by both, filled with the nick and
            // the target only.
            text = ev.text.empty() ? text_fill_id(368, {ev.nick, ev.target})
                                   : text_fill_id(id, {ev.nick, ev.target, ev.text});
            break;
        default:
            text = text_fill_id(id, {ev.nick, ev.target, ev.text});
            break;
        }
    }
    // Types up to 4, and 45 and 46, are named "message" and all others "event"; tip_find_by_name
    // looks tips up by these names.
    const bool message = type <= 4 || type == 45 || type == 46;
    const std::string title_text = text_load_string(title);
    return tip_show(rec, message ? "message" : "event", title_text, text, seconds, std::string(), 0,
                    std::string(), type, source) > 0 ? 1 : 0;
}

int tip_notify_event(int option, const TipEventText& ev, int type, Connection* conn, WindowRecord* window)
{
    // Needs the event's own tip option and the window's setting, or the global option when the
    // window follows it.
    if (!tip_wanted(option))
        return 0;
    if (!tip_enabled_for_window(window))
        return 0;
    return tip_show_event(ev, type, conn, nullptr, window);
}

namespace {
int g_tip_event_listener = 0;
}

void tip_events_install()
{
    // The listener's id is kept in g_tip_event_listener, and every tip event is passed on to
    // tip_notify_event.
    tip_event.add_once(g_tip_event_listener, kTipEventShow,
                       [](int option, const TipEventText& ev, int type, Connection* conn, WindowRecord* window) {
                           tip_notify_event(option, ev, type, conn, window);
                       });
}

void tip_highlight(WindowRecord* rec, const HighlightMatch& match, std::string_view line)
{
    (void)line;
    // The global option must be on even when the window's own setting is on, and the matching
    // highlight entry must ask for a tip.
    if (!win_is_record(rec) || !match.tip || !tipopt(TIPOPT_ENABLED) || !tip_enabled_for_window(rec))
        return;
    TipEventText ev;
    ev.text = match.text;
    ev.target = highlight_matched_word();
    // A highlight entry can set its own tip duration. The entry is passed on as the tip's source.
    if (const auto* entry = static_cast<const HighlightEntry*>(match.entry))
        ev.seconds = entry->tip_seconds;
    tip_show_event(ev, 50, rec->conn, match.entry, rec);
}

namespace {

int g_printed_id = 0;

void tip_after_print(const LinePrinted& line)
{
    // Only highlighted lines whose match asks for a tip reach tip_highlight.
    if (line.event == kPrintHighlighted && line.match && line.match->tip)
        tip_highlight(line.rec, *line.match, line.text);
}

}  // namespace

void tip_highlight_install()
{
    line_printed.add_once(g_printed_id, kPrintedTip, tip_after_print);
}

void tip_highlight_uninstall()
{
    // Drops the listener by the id that tip_highlight_install stored.
    line_printed.drop(g_printed_id);
}

void tips_install()
{
    // Pending tips are freed early in the shutdown.
    static int save_listener = 0;
    // Shutdown frees every tip, saved settings loading reloads the tip options, and activating a
    // window closes its event tips through tips_close_on_activate.
    shutdown_save.add_once(save_listener, kSaveTrayTips, tip_free_all);
    static int load_listener = 0;
    settings_loaded.add_once(load_listener, kLoadTips, [](SettingsLoad&) { tipopts_load(); });
    // Activating a window closes the tips that belong to it.
    static int activation_listener = 0;
    frame_activation.add_once(activation_listener, kActivationTips, [](QWidget* window, bool active) {
        if (active)
            tips_close_on_activate(window);
    });
}
