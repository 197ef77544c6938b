#include "bars/switchbar.h"
#include "bars/bar_popups.h"

#include "app/window_open.h"
#include "app/startup.h"
#include "display/window_queries.h"
#include "model/window_order.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/child_window.h"
#include "model/connection.h"
#include "app/frame_layout.h"
#include "app/file_dialogs.h"
#include "app/frame_look.h"
#include "app/frame_menu.h"
#include "app/frame_proc.h"
#include "app/mdi_arrange.h"
#include "app/system_menu.h"
#include "app/tick.h"
#include "app/window_ops.h"
#include "app/bar_docking.h"
#include "display/bar_windows.h"
#include "bars/toolbar_buttons.h"
#include "app/bar_tooltips.h"
#include "core/text_buffer.h"
#include "bars/treebar.h"
#include "core/list_sort.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "display/backgrounds.h"
#include "model/colors.h"
#include "model/transfer_progress.h"
#include "display/flashing.h"
#include "irc/dispatch/captions.h"
#include "platform/frame_timers.h"
#include "display/draw.h"
#include "platform/platform_utils.h"

class SwitchBarWidget;

namespace {

constexpr int kLabelMax = 4200;
constexpr int kBarControlId = 32949;

RecordSlot<SwitchbarButton> g_button_slot;

// ---- State of the bar ----

QPointer<SwitchBarWidget> g_bar;
// The extra rows (0..9) live in their option, which the docking's resize
// sets too; the layout reads it into this and writes back what it found.
int g_rows = 0;
int g_scroll = 0;               // leading buttons skipped on a side bar
int g_down_wanted = 0;
int g_blink_phase = 0;
int g_repainting = 0;
// A whole repaint was asked since the bar was last laid out: the layout runs
// once the event loop comes round (however many windows changed in between),
// or sooner when something reads it (a paint, the mouse, the bar's buttons).
int g_layout_due = 0;
int g_layout_posted = 0;
int g_tooltip_running = 0;
WindowRecord* g_hovered = nullptr;
QPointer<QToolButton> g_up;
QPointer<QToolButton> g_down;
QPointer<QMenu> g_group_popup;
std::string g_label;

// The buttons of the last layout in their order, with their rectangles: the
// rows (or the column) grow downwards in this order, so the buttons under a
// point or a dirty rectangle are found without a walk of every window.
struct LaidButton {
    WindowRecord* rec;
    WinRect rect;
};
std::vector<LaidButton> g_laid;
// When the frame was last activated by a click (milliseconds of the bars'
// clock): the record that the next button click reads and clears, and the
// time itself, which the treebar's refresh reads.
QElapsedTimer g_clock;
qint64 g_click_activation = -1;
qint64 g_last_click_activation = -1;

qint64 elapsed_ms()
{
    if (!g_clock.isValid())
        g_clock.start();
    return g_clock.elapsed();
}

qint64 now_ms()
{
    return switchbar_clock_ms();
}

int bar_side()
{
    const int s = opt(OPT_SWITCHBAR_SIDE);
    return s >= 0 && s <= 3 ? s : 1;
}

int row_height()
{
    const int h = opt(OPT_SWITCHBAR_BUTTON_HEIGHT);
    return h == 29 || h == 33 || h == 37 ? h : 29;
}

int bars_locked()
{
    return dock_bars_locked();
}

bool rect_empty(const WinRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

QRect to_qrect(const WinRect& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// The group a window's button belongs to: its kind for the windows that
// stand apart, else its connection.
std::intptr_t group_key(const WindowRecord* rec)
{
    if (switchbar_window_apart(rec))
        return -1 - rec->type;
    return reinterpret_cast<std::intptr_t>(rec->conn);
}

WindowRecord* status_record_of(const WindowRecord* rec)
{
    if (!rec->conn || !conn_is_live(rec->conn))
        return nullptr;
    return win_record_of(rec->conn->status_window.data());
}

// The status windows met along one walk of the window list: the windows of a
// connection stand together in it, so the status window is looked up once a
// run of them rather than once a window.
struct StatusLookup {
    const Connection* conn = nullptr;
    WindowRecord* status = nullptr;
    bool known = false;

    WindowRecord* of(const WindowRecord* rec)
    {
        if (!known || rec->conn != conn) {
            conn = rec->conn;
            status = status_record_of(rec);
            known = true;
        }
        return status;
    }
};

int button_shown(const WindowRecord* rec, StatusLookup& statuses);

// The kinds of window that have a label (the others get no button).
bool kind_has_label(int type)
{
    switch (type) {
    case kWinStatus:
    case kWinChannel:
    case kWinQuery:
    case kWinTransfer:
    case kWinChanList:
    case kWinFinger:
    case kWinUrls:
    case kWinNotify:
    case kWinLinks:
    case kWinCustom:
        return true;
    default:
        return false;
    }
}

// A status window whose group is collapsed.
bool collapsed_status(WindowRecord* rec)
{
    return rec && rec->type == kWinStatus && !rec->status_expanded;
}

// Stronger of two levels for a collapsed group: 2 beats 1 beats 3.
int stronger_level(int a, int b)
{
    return win_activity_rank(b) > win_activity_rank(a) ? b : a;
}

// The laid-out buttons whose painted area (the button with its frame and
// separator) meets the rectangle, as a range of g_laid.
std::pair<std::size_t, std::size_t> laid_range(const QRect& area)
{
    // A button paints from 6 pixels above and left of its rectangle to 1
    // pixel past its bottom-right corner.
    auto first = std::lower_bound(g_laid.begin(), g_laid.end(), area.top(),
                                  [](const LaidButton& b, int top) { return b.rect.bottom < top; });
    auto last = first;
    while (last != g_laid.end() && last->rect.top - 6 <= area.bottom())
        ++last;
    return {static_cast<std::size_t>(first - g_laid.begin()), static_cast<std::size_t>(last - g_laid.begin())};
}

// The record of a laid-out button when it is still listed with that place.
WindowRecord* laid_record(std::size_t index)
{
    WindowRecord* r = g_laid[index].rec;
    if (!win_is_record(r))
        return nullptr;
    const SwitchbarButton* b = r->state_slots.find(g_button_slot);
    return b && b->place == static_cast<int>(index) + 1 ? r : nullptr;
}

// Runs the layout that a repaint asked for, when one is still due.
void layout_if_due();
int rows_option();

// Before the frame paints: a bar laid out then is painted with its new
// buttons, and a change of rows moves the frame's windows before they paint.
class LayoutBeforePaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest)
            layout_if_due();
        return QObject::eventFilter(watched, e);
    }
};

QPixmap icon_pixmap(int number)
{
    static QPixmap cache[64];
    static bool tried[64] = {};
    if (number <= 0 || number >= 64)
        return {};
    if (!tried[number]) {
        tried[number] = true;
        QIcon icon = img_load_icon(std::string(), number, 1);
        if (!icon.isNull())
            cache[number] = icon.pixmap(16, 16);
    }
    return cache[number];
}

QFont bar_font(const QFont& base, bool bold)
{
    QFont f = base;
    f.setPointSize(8);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}


}  // namespace

qint64 (*switchbar_clock_ms)() = elapsed_ms;

// ---- The bar's window ----

class SwitchBarWidget : public QWidget {
public:
    explicit SwitchBarWidget(QWidget* parent) : QWidget(parent)
    {
        setObjectName("Kest_SwitchBar");
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::ArrowCursor);
    }

    QSize sizeHint() const override
    {
        const int t = switchbar_wanted_thickness();
        return bar_side() >= 2 ? QSize(t, 100) : QSize(100, t);
    }

    WindowRecord* record_at(const QPoint& p) const
    {
        layout_if_due();
        const auto [first, last] = laid_range(QRect(p, QSize(1, 1)));
        for (std::size_t i = first; i < last; ++i) {
            WindowRecord* r = laid_record(i);
            if (r && !rect_empty(g_laid[i].rect) && to_qrect(g_laid[i].rect).contains(p))
                return r;
        }
        return nullptr;
    }

protected:
    void resizeEvent(QResizeEvent*) override { switchbar_repaint(); }

    void paintEvent(QPaintEvent* event) override;

    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        tooltip_destroy();
        WindowRecord* rec = record_at(e->position().toPoint());
        if (!rec)
            return;
        const Qt::KeyboardModifiers mods = e->modifiers();
        if (mods & Qt::AltModifier) {
            switchbar_toggle_group(rec);
            return;
        }
        SwitchbarButton* b = switchbar_button_of(rec);
        if (collapsed_status(rec) && b && !rect_empty(b->arrow) &&
            to_qrect(b->arrow).contains(e->position().toPoint())) {
            if (g_group_popup) {
                g_group_popup->close();
                return;
            }
            if (QWidget* menu = switchbar_group_popup(rec)) {
                auto* m = static_cast<QMenu*>(menu);
                m->popup(mapToGlobal(QPoint(b->rect.left, b->rect.bottom + 4)));
            } else {
                QApplication::beep();
            }
            return;
        }
        switchbar_click(rec, (mods & Qt::ShiftModifier) ? 1 : 0, (mods & Qt::ControlModifier) ? 1 : 0);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::RightButton)
            return;
        WindowRecord* rec = record_at(e->position().toPoint());
        if (!rec) {
            QRect grip;
            if (dock_grip_rect(BAR_SWITCHBAR, bar_side(), &grip) && grip.contains(e->position().toPoint()))
                return;
            if (QMenu* popup = bar_popup_build(BAR_SWITCHBAR, this))
                popup->popup(e->globalPosition().toPoint());
            return;
        }
        if (!win_popup_system_menu(rec, e->globalPosition().toPoint()))
            QApplication::beep();
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        WindowRecord* rec = record_at(e->position().toPoint());
        show_tooltip(rec);
        if (!rec && (e->buttons() & Qt::LeftButton))
            return;
        set_hovered(rec);
    }

    void leaveEvent(QEvent*) override
    {
        tooltip_destroy();
        set_hovered(nullptr);
    }

    void wheelEvent(QWheelEvent* e) override
    {
        layout_if_due();
        const int notches = e->angleDelta().y() / 120;
        for (int i = 0; i < std::abs(notches); ++i) {
            if (notches > 0 && g_up)
                switchbar_set_scroll_offset(g_scroll - 1);
            else if (notches < 0 && g_down)
                switchbar_set_scroll_offset(g_scroll + 1);
            else
                break;
            switchbar_repaint();
        }
        e->accept();
    }

private:
    void set_hovered(WindowRecord* rec)
    {
        if (rec == g_hovered)
            return;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (SwitchbarButton* b = r->state_slots.find(g_button_slot))
                b->hot = r == rec ? 1 : 0;
        g_hovered = rec;
        update();
    }

    // A status button, or one whose label was cut, offers a tip; leaving
    // the buttons takes it away.
    void show_tooltip(WindowRecord* rec)
    {
        if (g_tooltip_running)
            return;
        g_tooltip_running = 1;
        SwitchbarButton* b = rec ? switchbar_button_of(rec) : nullptr;
        if (!rec || !b || (!b->shortened && rec->type != kWinStatus) ||
            QGuiApplication::applicationState() != Qt::ApplicationActive) {
            tooltip_destroy();
            g_tooltip_running = 0;
            return;
        }
        tooltip_show(switchbar_tooltip_text(rec), rec->number, TOOLTIP_OWNER_SWITCHBAR);
        g_tooltip_running = 0;
    }
};

QColor switchbar_progress_fill(const QColor& face, bool running)
{
    // The face inverted (a white fill in difference), or set off by a grey
    // of 128 in difference.
    const int by = running ? 255 : 128;
    return QColor(std::abs(face.red() - by), std::abs(face.green() - by), std::abs(face.blue() - by));
}

QColor switchbar_text_on(const QColor& fill)
{
    const int luma = (fill.red() * 299 + fill.green() * 587 + fill.blue() * 114) / 1000;
    return luma < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

QRect switchbar_progress_rect(const QRect& button, bool pushed, int percent)
{
    const int shift = pushed ? 1 : 0;
    const QRect inner = button.adjusted(2 + shift, 2 + shift, -2, -2);
    if (inner.width() <= 0 || inner.height() <= 0 || percent <= 0)
        return QRect();
    const long long share = static_cast<long long>(inner.width()) * std::min(percent, 100) / 100;
    const int width = static_cast<int>(std::clamp<long long>(share, 1, inner.width()));
    return QRect(inner.left(), inner.top(), width, inner.height());
}

namespace {

// ---- Drawing a button ----

void draw_button(QPainter& p, SwitchBarWidget* bar, WindowRecord* rec, SwitchbarButton* b, int level,
                 bool has_picture)
{
    const QPalette pal = bar->palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light);
    const QRect r = to_qrect(b->rect);
    const bool active = win_active.get() && win_active.get() == rec->hwnd.get();
    const bool raised_style = visual_style.buttons != 0;
    const int font_key = visual_style.font;
    // The active window's button is pushed unless the mouse rests on it.
    const bool pushed = active && !b->hot;

    // Frame.
    if (pushed) {
        if (color_screen_depth > 15 || color_screen_depth == 0) {
            if (font_key == 1) {
                p.fillRect(r, QColor::fromRgb(color_shift_channels(face.rgb(), 17)));
            } else {
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left() + ((y + r.left()) & 1); x <= r.right(); x += 2)
                        p.setPen(light), p.drawPoint(x, y);
            }
        }
        p.setPen(shadow);
        p.drawLine(r.left() - 1, r.top() - 1, r.right() + 1, r.top() - 1);
        p.drawLine(r.left() - 1, r.top() - 1, r.left() - 1, r.bottom() + 1);
        p.setPen(light);
        p.drawLine(r.left() - 1, r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        p.drawLine(r.right() + 1, r.top() - 1, r.right() + 1, r.bottom() + 1);
    } else if (active || b->hot || has_picture || raised_style) {
        // Raised: a hovered button, every button over a picture or with the
        // raised style.
        p.fillRect(r, face);
        p.setPen(light);
        p.drawLine(r.left() - 1, r.top() - 1, r.right() + 1, r.top() - 1);
        p.drawLine(r.left() - 1, r.top() - 1, r.left() - 1, r.bottom() + 1);
        p.setPen(shadow);
        p.drawLine(r.left() - 1, r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        p.drawLine(r.right() + 1, r.top() - 1, r.right() + 1, r.bottom() + 1);
    }
    const int shift = pushed ? 1 : 0;

    // Drop-down arrow of a collapsed status button.
    int text_right = r.right() - 2;
    b->arrow = WinRect{};
    if (collapsed_status(rec) && r.width() > 35) {
        b->arrow = WinRect{b->rect.right - 15, b->rect.top, b->rect.right, b->rect.bottom};
        const int cy = r.center().y();
        const int tip_x = b->rect.right - 7;
        p.setPen(Qt::black);
        for (int i = 0; i < 3; ++i)
            p.drawLine(tip_x - 2 + i, cy - 1 + i, tip_x + 2 - i, cy - 1 + i);
        if (pushed || active || b->hot) {
            p.setPen(shadow);
            p.drawLine(b->arrow.left, r.top() + 2, b->arrow.left, r.bottom() - 2);
            p.setPen(light);
            p.drawLine(b->arrow.left + 1, r.top() + 2, b->arrow.left + 1, r.bottom() - 2);
        }
        text_right = b->arrow.left - 2;
    }

    // A transfer's progress: its share of the inner width, filled with the
    // face inverted while it runs and the face set off by grey once it
    // stopped. The icon and the label go over it, the label's part on the
    // fill in black or white, whichever reads on it.
    QRect fill_rect;
    QColor fill_text;
    if (const TransferProgress* progress = transfer_progress_of(rec)) {
        fill_rect = switchbar_progress_rect(r, pushed, progress->percent);
        if (!fill_rect.isEmpty()) {
            const QColor under = pushed && font_key == 1 ? QColor::fromRgb(color_shift_channels(face.rgb(), 17)) : face;
            const QColor fill = switchbar_progress_fill(under, progress->running);
            p.fillRect(fill_rect, fill);
            fill_text = switchbar_text_on(fill);
        }
    }

    // Icon, with the blink wash.
    QColor wash = face;
    const bool blink = g_blink_phase == 1 && switchbar_blink_wanted(rec);
    switchbar_draw_window_icon(p, rec, rec->type, rec->subtype, r.left() + 2 + shift,
                               r.top() + (r.height() - 16) / 2 + shift, blink ? &wash : nullptr);

    // Label.
    const QString text = switchbar_button_text(rec);
    p.setFont(bar_font(bar->font(), pushed && font_key == 0));
    const QRect text_rect(r.left() + 21 + shift, r.top() + shift, std::max(0, text_right - (r.left() + 21)),
                          r.height());
    const QFontMetrics fm(p.font());
    const QString shown = fm.elidedText(text, Qt::ElideRight, text_rect.width());
    b->shortened = shown != text ? 1 : 0;
    QColor colour = pal.color(QPalette::ButtonText);
    QColor activity;
    if (switchbar_activity_colour(level, &activity))
        colour = activity;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (fill_rect.isEmpty()) {
        p.setPen(colour);
        p.drawText(text_rect, flags, shown);
    } else {
        p.save();
        p.setClipRect(fill_rect);
        p.setPen(fill_text);
        p.drawText(text_rect, flags, shown);
        p.setClipRegion(QRegion(r.adjusted(-1, -1, 1, 1)).subtracted(fill_rect));
        p.setPen(colour);
        p.drawText(text_rect, flags, shown);
        p.restore();
    }

    // Separator before the first button of a new group.
    if (b->group_start) {
        if (bar_side() < 2) {
            if (r.left() >= 16) {
                p.setPen(shadow);
                p.drawLine(r.left() - 6, r.top(), r.left() - 6, r.bottom());
                p.setPen(light);
                p.drawLine(r.left() - 5, r.top(), r.left() - 5, r.bottom());
            }
        } else {
            p.setPen(shadow);
            p.drawLine(r.left(), r.top() - 6, r.right(), r.top() - 6);
            p.setPen(light);
            p.drawLine(r.left(), r.top() - 5, r.right(), r.top() - 5);
        }
    }
}

void remove_scroll_buttons()
{
    delete g_up.data();
    delete g_down.data();
}

QToolButton* make_scroll_button(Qt::ArrowType arrow, int step)
{
    auto* b = new QToolButton(g_bar);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setAutoRepeatInterval(100);
    b->setAutoRepeatDelay(100);
    dlg_set_item_id(b, step < 0 ? 101 : 102);
    QObject::connect(b, &QToolButton::clicked, [step] {
        switchbar_set_scroll_offset(g_scroll + step);
        switchbar_repaint();
    });
    b->show();
    return b;
}

// The scroll buttons of a side bar, made, moved or removed as the layout
// needs them.
void place_scroll_buttons(int first_top)
{
    if (!g_bar)
        return;
    const int w = g_bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
    const int h = w;
    const int cw = g_bar->width();
    const int ch = g_bar->height();
    const bool up_wanted = g_scroll > 0;
    const bool down_wanted = g_down_wanted != 0;
    const int up_top = std::max(0, first_top - 1);
    const int down_top = ch - h;
    if ((up_wanted && down_wanted && down_top < up_top + h) || (!up_wanted && !down_wanted)) {
        remove_scroll_buttons();
        return;
    }
    if (up_wanted) {
        if (!g_up)
            g_up = make_scroll_button(Qt::UpArrow, -1);
        g_up->setGeometry(cw - w - 1, up_top, w, h);
    } else {
        delete g_up.data();
    }
    if (down_wanted) {
        if (!g_down)
            g_down = make_scroll_button(Qt::DownArrow, 1);
        g_down->setGeometry(cw - w - 1, down_top, w, h);
    } else {
        delete g_down.data();
    }
}

// Text width of a button on a horizontal bar with n buttons on r + 1 rows.
int text_width_for(int usable, int n, int r, int limit)
{
    int g;
    if (r == 0) {
        g = (usable - 7 * n) / n - 1;
    } else {
        const int per_row = std::max(1, (n + r) / (r + 1));
        const int num = usable - 7 * per_row;
        g = (num >= 0 ? num / per_row : -((-num + per_row - 1) / per_row)) - 1;
    }
    if (limit && g > 115)
        g = 115;
    if (g < 16)
        g = 16;
    return g;
}

// The rows of a horizontal bar with n buttons: starting from the rows it
// has, the fewest (at most ten) that give buttons wider than 57.
struct RowSearch {
    int rows;
    int width;    // the text width of a button on that many rows
    int changed;  // the frame is to lay the bar out again
};
RowSearch search_rows(int usable, int n, int start_rows, int limit)
{
    int r = start_rows;
    int g = text_width_for(usable, n, r, limit);
    bool added = false;
    bool stepped_back = false;
    while (g <= 57 && r <= 8) {
        const int g2 = text_width_for(usable, n, r + 1, limit);
        if (g2 == g) {
            stepped_back = true;
            break;
        }
        ++r;
        g = g2;
        added = true;
    }
    if (!added && !stepped_back && (g > 57 || r > 8)) {
        while (r > 0) {
            const int g2 = text_width_for(usable, n, r - 1, limit);
            if (g2 <= 57)
                break;
            --r;
            g = g2;
        }
    }
    return {r, g, !stepped_back && r != start_rows ? 1 : 0};
}

// Whether laying a horizontal bar out now would change its rows (the frame
// then gives the bar another thickness and the windows another area): only
// the buttons and their groups are counted, not placed.
bool rows_would_change()
{
    if (!g_bar || !switchbar_is_on() || bar_side() >= 2 || !opt(OPT_SWITCHBAR_AUTO_ROWS))
        return false;
    int n = 0;
    int gaps = 0;
    std::intptr_t prev_group = 0;
    StatusLookup statuses;
    for (WindowRecord* r = win_list; r; r = r->next) {
        if (!kind_has_label(r->type) || !button_shown(r, statuses))
            continue;
        const std::intptr_t g = group_key(r);
        if (n > 0 && g != prev_group)
            gaps += 10;
        prev_group = g;
        ++n;
    }
    if (n == 0)
        return false;
    const int rows = rows_option();
    const RowSearch found =
        search_rows(g_bar->width() - (gaps + 10), n, rows, opt(OPT_SWITCHBAR_LIMIT_BUTTONS));
    return found.rows != rows || found.changed;
}

}  // namespace

void SwitchBarWidget::paintEvent(QPaintEvent* event)
{
    layout_if_due();
    QPainter p(this);
    const QColor face = palette().color(QPalette::Button);
    const bool picture = bar_bg_has(kBarBgSwitchbar) != 0;
    if (picture) {
        const QImage& img = bar_bg_get(kBarBgSwitchbar, width(), height());
        p.fillRect(event->rect(), face);
        if (!img.isNull())
            p.drawImage(QPoint(0, 0), img);
    } else {
        p.fillRect(event->rect(), face);
    }
    const auto [first, last] = laid_range(event->rect());
    for (std::size_t i = first; i < last; ++i) {
        WindowRecord* r = laid_record(i);
        SwitchbarButton* b = r ? r->state_slots.find(g_button_slot) : nullptr;
        if (!b || rect_empty(b->rect))
            continue;
        if (!event->rect().intersects(to_qrect(b->rect).adjusted(-6, -6, 1, 1)))
            continue;
        // A collapsed group's button shows the strongest level inside it.
        const int level = collapsed_status(r) ? switchbar_button_level(r) : r->activity;
        draw_button(p, this, r, b, level, picture);
    }
    dock_draw_grip(BAR_SWITCHBAR, p, bar_side());
}

// ---- Records ----

SwitchbarButton* switchbar_button_of(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return nullptr;
    layout_if_due();
    return &rec->state_slots.get(g_button_slot);
}

QString switchbar_shown_name(WindowRecord* rec, std::string_view name)
{
    std::string bytes(name);
    text_strip_codes(bytes, 31);
    return display_name_text(rec, bytes);
}

QString switchbar_button_text(WindowRecord* rec)
{
    const char* label = switchbar_button_label(rec);
    return label ? switchbar_shown_name(rec, label) : QString();
}

std::string switchbar_tooltip_text(WindowRecord* rec)
{
    std::string text;
    if (!win_is_record(rec))
        return text;
    if (rec->type == kWinStatus) {
        text = irc_status_caption(rec->conn);
    } else if (const char* label = switchbar_button_label(rec)) {
        text = label;
        if (const TransferProgress* progress = transfer_progress_of(rec))
            text += " " + progress->percent_text;
    }
    // The tip draws the codes as formatting itself; only the letters are
    // read as the window reads them.
    return text.empty() ? text : to_utf8(display_name_text(rec, text));
}

int switchbar_window_apart(const WindowRecord* rec)
{
    return rec && (rec->type == kWinFinger || rec->type == kWinUrls || rec->type == kWinNotify) ? 1 : 0;
}

const char* switchbar_button_label(WindowRecord* rec)
{
    if (!win_is_record(rec) || !kind_has_label(rec->type))
        return nullptr;
    std::string& out = g_label;
    out.clear();
    switch (rec->type) {
    case kWinStatus:
        irc_status_label(rec, out, 1);
        break;
    case kWinChannel:
        out = rec->name;
        break;
    case kWinQuery:
        if (rec->subtype == kQueryMessages) {
            out = "Messages";
        } else if (rec->subtype == kQueryDccChat || rec->subtype == kQueryFserve) {
            const std::size_t blank = rec->name.find(' ');
            out = blank != std::string::npos && blank + 1 < rec->name.size() ? rec->name.substr(blank + 1)
                                                                              : std::string(rec->name);
        } else {
            out = rec->name;
        }
        break;
    case kWinTransfer:
        out = rec->name;
        break;
    case kWinChanList:
        out = "Channels List";
        break;
    case kWinFinger:
        out = "Finger";
        break;
    case kWinUrls:
        out = "Urls List";
        break;
    case kWinNotify:
        out = "Notify List";
        break;
    case kWinLinks:
        out = "Links List";
        break;
    case kWinCustom:
        // Without its "@" while the window's title leaves it out.
        out = rec->custom_request.hide_at && rec->name.size() > 1 ? rec->name.substr(1) : std::string(rec->name);
        break;
    default:
        return nullptr;
    }
    if (out.size() > static_cast<std::size_t>(kLabelMax))
        out.resize(kLabelMax);
    return out.c_str();
}

int switchbar_button_shown(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return 0;
    StatusLookup statuses;
    return button_shown(rec, statuses);
}

namespace {
// Whether a listed window gets a button of its own (the walks of the list ask
// this of every window, and so need not check that each is listed).
int button_shown(const WindowRecord* rec, StatusLookup& statuses)
{
    if (!(rec->bar_flags & 1))
        return 0;
    if (rec->type == kWinTransfer && !opt(OPT_SWITCHBAR_DCC_WINDOWS))
        return 0;
    // The option first: asking a window for its frame costs more, and the
    // bars ask of every window at each layout.
    if (!opt(OPT_SWITCHBAR_DESKTOP_WINDOWS) && rec->hwnd.get() && !win_is_mdi_child(rec->hwnd.get()))
        return 0;
    const WindowRecord* s = statuses.of(rec);
    if (!s)
        return 0;
    if (s->type != kWinStatus || s->status_expanded || s == rec || switchbar_window_apart(rec) ||
        rec->conn != s->conn)
        return 1;
    switch (rec->type) {
    case kWinChannel:
    case kWinQuery:
    case kWinTransfer:
    case kWinChanList:
    case kWinLinks:
    case kWinCustom:
        return 0;
    default:
        return 1;
    }
}
}  // namespace

// ---- Creation ----

QWidget* switchbar_create()
{
    QWidget* frame = win_frame_handle();
    if (!frame)
        return nullptr;
    if (g_bar)
        return g_bar;
    g_bar = new SwitchBarWidget(frame);
    dlg_set_item_id(g_bar, kBarControlId);
    // A layout posted for a bar that is gone went with it.
    g_layout_posted = 0;
    g_layout_due = 0;
    g_bar->window()->installEventFilter(new LayoutBeforePaint(g_bar));
    g_bar->resize(0, 0);
    g_bar->hide();
    bar_set_window(BAR_SWITCHBAR, g_bar);
    if (opt(OPT_SWITCHBAR_SHOWN))
        g_bar->show();
    // The frame notes when a click brings it to the front.
    static bool filter_added = false;
    if (!filter_added && qApp) {
        filter_added = true;
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && QGuiApplication::mouseButtons() != Qt::NoButton)
                switchbar_note_click_activation();
        });
    }
    return g_bar;
}

int switchbar_is_on()
{
    return g_bar && opt(OPT_SWITCHBAR_SHOWN) ? 1 : 0;
}

namespace {
int rows_option()
{
    const int rows = opt(OPT_SWITCHBAR_ROWS);
    return rows >= 0 && rows <= 9 ? rows : 0;
}
}  // namespace

int switchbar_extra_rows()
{
    // The layout settles the rows.
    layout_if_due();
    return rows_option();
}

void switchbar_set_extra_rows(int rows)
{
    g_rows = rows >= 0 && rows <= 9 ? rows : 0;
    opt_set(OPT_SWITCHBAR_ROWS, g_rows);
}

void switchbar_set_scroll_offset(int offset)
{
    g_scroll = std::max(0, offset);
}

int switchbar_wanted_thickness()
{
    if (bar_side() >= 2) {
        const int w = opt(OPT_SWITCHBAR_WIDTH);
        return w >= 27 && w <= 500 ? w : 115;
    }
    const int rh = row_height();
    return rh + switchbar_extra_rows() * (rh - 2);
}

// ---- Layout ----

int switchbar_layout()
{
    g_laid.clear();
    for (WindowRecord* r = win_list; r; r = r->next) {
        SwitchbarButton& b = r->state_slots.get(g_button_slot);
        b.rect = WinRect{};
        b.place = 0;
        b.group_start = 0;
        b.laid_name = r->name;
        b.laid = 1;
    }
    if (!g_bar || !switchbar_is_on()) {
        remove_scroll_buttons();
        return 0;
    }
    g_down_wanted = 0;
    g_rows = rows_option();
    const int side = bar_side();
    const bool vertical = side >= 2;
    const int cw = g_bar->width();
    const int ch = g_bar->height();
    const int rh = row_height();
    const int limit = opt(OPT_SWITCHBAR_LIMIT_BUTTONS);

    struct Counted {
        WindowRecord* rec;
        int group_start;
    };
    std::vector<Counted> list;
    int total = 0;
    int gaps = 0;
    std::intptr_t prev_group = 0;
    auto collect = [&] {
        list.clear();
        total = 0;
        gaps = 0;
        StatusLookup statuses;
        for (WindowRecord* r = win_list; r; r = r->next) {
            if (!kind_has_label(r->type) || !button_shown(r, statuses))
                continue;
            ++total;
            if (vertical && total <= g_scroll)
                continue;
            const std::intptr_t g = group_key(r);
            const int starts = !list.empty() && g != prev_group ? 1 : 0;
            if (starts)
                gaps += 10;
            prev_group = g;
            list.push_back({r, starts});
        }
    };
    collect();
    const int n = static_cast<int>(list.size());
    int changed = 0;
    if (n == 0 && !vertical) {
        remove_scroll_buttons();
        return 0;
    }

    if (!vertical) {
        remove_scroll_buttons();
        const int grip = bars_locked() ? 0 : 8;
        const int usable = cw - (gaps + 10);
        int r = g_rows;
        int g = text_width_for(usable, n, r, limit);
        if (opt(OPT_SWITCHBAR_AUTO_ROWS)) {
            const RowSearch found = search_rows(usable, n, g_rows, limit);
            r = found.rows;
            g = found.width;
            changed = found.changed;
            switchbar_set_extra_rows(r);
        }
        const int top0 = side == 0 ? 4 : 2;
        const int bottom0 = side == 0 ? rh - 4 : rh - 6;
        int x = grip + 1;
        int row = 0;
        bool first_in_row = true;
        int place = 0;
        for (const Counted& c : list) {
            SwitchbarButton& b = c.rec->state_slots.get(g_button_slot);
            if (c.group_start && !first_in_row)
                x += 9;
            int right = x + g + 4;
            if (right >= cw - 3 && !first_in_row) {
                ++row;
                x = grip + 1;
                right = x + g + 4;
            }
            b.rect = WinRect{x, top0 + row * (rh - 2), right, bottom0 + row * (rh - 2)};
            b.place = ++place;
            b.group_start = c.group_start;
            g_laid.push_back({c.rec, b.rect});
            x = right + 4;
            first_in_row = false;
        }
        return changed;
    }

    // A side bar: buttons stacked top to bottom, scrolled by the offset.
    const int grip = bars_locked() ? 0 : 5;
    const int bw = (cw == 0 ? 115 : cw - 2);
    auto place_all = [&](int* fit) {
        const int usable = ch - (gaps + 7);
        const int count = std::max(1, static_cast<int>(list.size()));
        int bh = std::max(usable / count + 1, rh - 1) - 2;
        if (limit)
            bh = rh - 3;
        int y = grip + 4;
        int place = 0;
        *fit = 0;
        g_down_wanted = 0;
        g_laid.clear();
        for (const Counted& c : list) {
            SwitchbarButton& b = c.rec->state_slots.get(g_button_slot);
            if (c.group_start)
                y += 8;
            b.rect = WinRect{1, y, 1 + bw, y + bh};
            b.place = ++place;
            b.group_start = c.group_start;
            g_laid.push_back({c.rec, b.rect});
            if (y + bh <= ch)
                ++*fit;
            else
                g_down_wanted = 1;
            y += bh + 4;
        }
        return bh;
    };
    int fit = 0;
    const int bh = place_all(&fit);
    // Correct the offset once: no more skipped than the buttons that do not
    // fit in the bar's height, and never all of them.
    const int room = std::max(1, (ch - (grip + 4) + 4) / (bh + 4));
    const int max_offset = std::max(0, std::min(total - room, total - 1));
    if (g_scroll > max_offset) {
        g_scroll = max_offset;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (SwitchbarButton* b = r->state_slots.find(g_button_slot)) {
                b->rect = WinRect{};
                b->place = 0;
            }
        collect();
        place_all(&fit);
    }
    place_scroll_buttons(list.empty() ? grip + 4 : list.front().rec->state_slots.get(g_button_slot).rect.top);
    return 0;
}

// ---- Repaint ----

namespace {

// The layout of a whole repaint; the frame is laid out again when the rows
// changed.
void layout_and_update()
{
    const int rows_before = rows_option();
    if (switchbar_layout() == 1 || rows_before != rows_option()) {
        g_bar->updateGeometry();
        frame_layout();
    }
    g_bar->update();
}

void layout_if_due()
{
    if (!g_layout_due || g_repainting)
        return;
    g_layout_due = 0;
    g_repainting = 1;
    if (g_bar)
        layout_and_update();
    g_repainting = 0;
}


}  // namespace

void switchbar_repaint(WindowRecord* rec)
{
    if (g_repainting)
        return;
    g_repainting = 1;
    if (g_bar) {
        // The bar follows its option (the frame's toggle and /switchbar).
        if (g_bar->isVisibleTo(g_bar->parentWidget()) != (opt(OPT_SWITCHBAR_SHOWN) != 0))
            g_bar->setVisible(opt(OPT_SWITCHBAR_SHOWN) != 0);
        if (!rec && rows_would_change()) {
            // New rows move the frame's windows: laid out at once, so that
            // what reads the windows' places next finds the new ones.
            g_layout_due = 0;
            layout_and_update();
        } else if (!rec) {
            // The window changes of one pass (a window opened, laid out,
            // activated) lay the bar out once.
            g_layout_due = 1;
            if (!g_layout_posted) {
                g_layout_posted = 1;
                QMetaObject::invokeMethod(
                    g_bar.data(),
                    [] {
                        g_layout_posted = 0;
                        layout_if_due();
                    },
                    Qt::QueuedConnection);
            }
            g_bar->update();
        } else if (!g_layout_due) {
            const SwitchbarButton* b = win_is_record(rec) ? rec->state_slots.find(g_button_slot) : nullptr;
            if (b && !rect_empty(b->rect))
                g_bar->update(to_qrect(b->rect).adjusted(-6, -6, 2, 2));
        }
    }
    g_repainting = 0;
    // The tree follows once the event loop comes round: the several repaints
    // of one window change (opened, laid out, activated) rebuild it once.
    treebar_refresh_soon();
}

// A channel's or a query's title changed: its button and its treebar item
// show the window's name (its icon and colour follow its kind and activity,
// which repaint on their own), so only a renamed window (or one the bars have
// not laid out yet) lays the bars out again; otherwise nothing on the bars
// changed. A status window's label follows its connection: the whole bar.
void switchbar_title_repaint(WindowRecord* rec)
{
    if (!win_is_record(rec) || rec->type == kWinStatus) {
        switchbar_repaint();
        return;
    }
    const SwitchbarButton* b = rec->state_slots.find(g_button_slot);
    if (g_layout_due || !b || !b->laid || b->laid_name != rec->name)
        switchbar_repaint();
}

// ---- Activity colours and icons ----

bool switchbar_activity_colour(int level, QColor* out)
{
    OptionId id;
    switch (level) {
    case 1:
        id = OPT_ACTIVITY_COLOUR_MESSAGE;
        break;
    case 2:
        id = OPT_ACTIVITY_COLOUR_HIGHLIGHT;
        break;
    case 3:
        id = OPT_ACTIVITY_COLOUR_EVENT;
        break;
    default:
        return false;
    }
    int n = opt(id);
    if (n < 0 || n > 16)
        n = opt_default(id);
    if (n == 0)
        return false;
    if (out)
        *out = QColor::fromRgb(colour_palette_rgb(n - 1));
    return true;
}

int switchbar_button_level(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return 0;
    int level = rec->activity;
    if (collapsed_status(rec)) {
        // Every other window of the connection counts: the finger, URL-list
        // and notify windows keep buttons of their own but pass their level
        // on all the same.
        for (WindowRecord* r = win_list; r; r = r->next)
            if (r != rec && r->conn == rec->conn)
                level = stronger_level(level, r->activity);
    }
    return level;
}

int switchbar_icon_number(WindowRecord* rec, int type, int subtype)
{
    if (type == kWinStatus)
        return rec ? win_status_icon_kind(rec->conn) : 27;
    return win_class_icon(type, subtype);
}

void switchbar_draw_window_icon(QPainter& painter, WindowRecord* rec, int type, int subtype, int x, int y,
                                const QColor* blink)
{
    const QPixmap pm = icon_pixmap(switchbar_icon_number(rec, type, subtype));
    if (!pm.isNull())
        painter.drawPixmap(x, y, 16, 16, pm);
    if (blink && !alpha_fill(painter, x, y, 16, 16, *blink, 64))
        painter.fillRect(x, y, 16, 16, *blink);
}

int alpha_fill(QPainter& painter, int x, int y, int width, int height, QColor colour, int alpha)
{
    if (width <= 0 || height <= 0)
        return 0;
    colour.setAlpha(std::clamp(alpha, 0, 255));
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(x, y, width, height, colour);
    painter.restore();
    return 1;
}

QRgb color_shift_channels(QRgb rgb, int amount)
{
    auto shift = [amount](int c) {
        const int v = c + amount;
        return v < 0 || v > 255 ? std::clamp(c - amount, 0, 255) : v;
    };
    return qRgb(shift(qRed(rgb)), shift(qGreen(rgb)), shift(qBlue(rgb)));
}

QRgb color_offset_channels(QRgb rgb, int amount)
{
    auto offset = [](int c, int by) {
        int v = c + by;
        if (v < 0)
            v += 2 * std::abs(by);
        else if (v > 255)
            v -= 2 * std::abs(by);
        return std::clamp(v, 0, 255);
    };
    return qRgb(offset(qRed(rgb), amount + 5), offset(qGreen(rgb), amount), offset(qBlue(rgb), amount - 5));
}

// ---- Clicks and groups ----

void switchbar_note_click_activation()
{
    g_click_activation = now_ms();
    g_last_click_activation = g_click_activation;
}

qint64 switchbar_click_activation_pending()
{
    if (g_last_click_activation < 0)
        return 0;
    const qint64 age = now_ms() - g_last_click_activation;
    return age >= 0 && age < kClickActivationMs ? kClickActivationMs - age : 0;
}

int switchbar_click(WindowRecord* rec, int shift, int ctrl)
{
    if (!win_is_record(rec) || !rec->hwnd.get())
        return 0;
    QWidget* hwnd = rec->hwnd.get();
    if (shift) {
        QPointer<QWidget> target = hwnd;
        QTimer::singleShot(0, [target] {
            if (target && win_record_of(target))
                win_op_close(target);
        });
        return 1;
    }
    const int state = win_op_state(hwnd);
    // Shown plainly or maximised: either goes down on a click.
    const bool shown = state == 0 || state == 2;
    if (ctrl) {
        if (shown && hwnd->isVisible())
            win_minimize(hwnd, 1);
        return 1;
    }
    const qint64 age = g_click_activation >= 0 ? now_ms() - g_click_activation : -1;
    const bool recent = age >= 0 && age < kClickActivationMs;
    g_click_activation = -1;
    const bool is_active = win_active.get() == hwnd;
    if (win_is_mdi_child(hwnd)) {
        if (!recent && is_active && shown)
            win_minimize(hwnd, 1);
        else
            win_activate(hwnd, 0);
    } else {
        if (recent && (is_active || (shown && hwnd->isVisible())))
            win_minimize(hwnd, 1);
        else
            win_activate(hwnd, kActivateForeground);
    }
    return 1;
}

int switchbar_toggle_group(WindowRecord* rec)
{
    if (!win_is_record(rec) || rec->type != kWinStatus)
        return 0;
    rec->status_expanded = rec->status_expanded ? 0 : 1;
    win_set_status_icon(rec);
    switchbar_repaint();
    treebar_refresh(nullptr, 5);
    return 1;
}

QWidget* switchbar_group_popup(WindowRecord* status)
{
    if (!win_is_record(status) || status->type != kWinStatus)
        return nullptr;
    auto* menu = new QMenu(g_bar ? static_cast<QWidget*>(g_bar) : win_frame_handle());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    int id = 7000;
    for (WindowRecord* r = win_list; r; r = r->next) {
        if (r == status || r->conn != status->conn || switchbar_window_apart(r))
            continue;
        QAction* a = menu->addAction(QString::fromStdString(r->name));
        a->setData(id++);
        if (r->activity) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        const int number = r->number;
        QObject::connect(a, &QAction::triggered, [number] {
            WindowRecord* w = win_record_by_id(number);
            if (w && w->hwnd.get())
                win_activate(w->hwnd.get(), 0);
        });
    }
    if (menu->actions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    g_group_popup = menu;
    return menu;
}

// ---- Blinking ----

int switchbar_blink_wanted(WindowRecord* rec)
{
    if (!opt(OPT_SWITCHBAR_BLINK) || !win_is_record(rec))
        return 0;
    const bool flashing = rec->hwnd.get() && flash_find(rec->hwnd.get()) != nullptr;
    if (rec->type == kWinChannel)
        return rec->activity == 2 || flashing ? 1 : 0;
    if (rec->type != kWinQuery || rec->subtype == kQueryFserve)
        return 0;
    if (rec->subtype == kQueryMessages)
        return rec->activity == 2 || flashing ? 1 : 0;
    return rec->activity == 1 || rec->activity == 2 || flashing ? 1 : 0;
}

namespace {
bool any_blink_wanted()
{
    for (WindowRecord* r = win_list; r; r = r->next)
        if (switchbar_blink_wanted(r))
            return true;
    return false;
}
}  // namespace

void switchbar_blink_start()
{
    if (frame_timer_is_running(FRAME_TIMER_BLINK) || !any_blink_wanted())
        return;
    g_blink_phase = 0;
    frame_timer_start(FRAME_TIMER_BLINK, 500);
}

void switchbar_blink_tick()
{
    g_blink_phase = g_blink_phase ? 0 : 1;
    if (!any_blink_wanted()) {
        frame_timer_stop(FRAME_TIMER_BLINK);
        g_blink_phase = 0;
    }
    switchbar_repaint();
}

int switchbar_blink_phase()
{
    return g_blink_phase;
}

// ---- The window list in the bars' order ----

WindowSortKey winlist_sort_key(const WindowRecord* r)
{
    WindowSortKey k;
    k.shared = r->shared;
    k.sequence = r->creation_seq;
    k.connection_id = r->conn && conn_is_live(r->conn) ? r->conn->id : 0;
    k.type = r->type;
    k.subtype = r->subtype;
    k.name = r->name;
    return k;
}

void winlist_sort_windows()
{
    // A window opened (listed last), renamed or moved leaves the rest in
    // order: the windows that break the order are taken out and put back in
    // their places, and only a list out of order in many places is sorted
    // whole. The order is total (creation decides last), so both give the
    // same list.
    const StringNode* order = winlist_order_hook ? winlist_order_hook() : nullptr;
    const int by_name = opt(OPT_SWITCHBAR_SORT);
    auto after = [&](WindowRecord* x, WindowRecord* y) {
        return winlist_compare(winlist_sort_key(x), winlist_sort_key(y), order, by_name) > 0;
    };
    constexpr std::size_t kFewOutOfPlace = 8;
    WindowRecord* out[kFewOutOfPlace];
    std::size_t outs = 0;
    WindowRecord* last = nullptr;
    for (WindowRecord* r = win_list; r; r = r->next) {
        if (last && after(last, r)) {
            if (outs == kFewOutOfPlace) {
                win_list = winlist_sort(win_list, winlist_sort_key);
                win_list_renumber();
                return;
            }
            out[outs++] = r;
            continue;
        }
        last = r;
    }
    if (outs == 0)
        return;
    for (std::size_t i = 0; i < outs; ++i) {
        WindowRecord** link = &win_list;
        while (*link != out[i])
            link = &(*link)->next;
        *link = out[i]->next;
    }
    for (std::size_t i = 0; i < outs; ++i) {
        WindowRecord** link = &win_list;
        while (*link && !after(*link, out[i]))
            link = &(*link)->next;
        out[i]->next = *link;
        *link = out[i];
    }
    win_list_renumber();
}

void bars_activation_update(WindowRecord* rec)
{
    // The activated window stops flashing (and so stops blinking on the bars).
    if (win_is_record(rec) && rec->hwnd.get() && flash_find(rec->hwnd.get()))
        flash_stop(rec->hwnd.get());
    // The toolbar's connect button acts on the active window's connection:
    // it shows that connection's state, not the one of the window before.
    toolbar_show_connect_state();
}

namespace {

int g_activated_listener = 0;
int g_activity_listener = 0;
int g_status_icon_listener = 0;
int g_bars_repaint_listener = 0;
int g_bar_toggled_listener = 0;
int g_frame_activation_listener = 0;
int g_colours_listener = 0;

// New colours: the bars paint again; the treebar gets its background first.
void repaint_bars()
{
    toolbar_repaint();
    switchbar_repaint();
    const ColorRgb tree = color_rgb(kColorTreebar);
    treebar_set_background(QColor(color_rgb_red(tree), color_rgb_green(tree), color_rgb_blue(tree)));
    treebar_refresh(nullptr, 5);
}

// WM_APP+66: the switchbar paints again for the last pending request, the
// treebar's branches are refreshed when a connection asked.
void frame_bars_repainted(bool repaint, intptr_t connection)
{
    if (repaint)
        switchbar_repaint();
    if (connection)
        treebar_refresh(nullptr, 0);
}

// The treebar shown or hidden from the menu: its items again once laid out.
void treebar_toggled(OptionId bar, bool laid_out)
{
    if (laid_out && bar == OPT_TREEBAR_SHOWN)
        treebar_refresh(nullptr, 0);
}

// The docked switchers paint again whenever the application's activation is
// looked at (their active item follows it).
void docked_bars_follow_activation(QWidget*, bool)
{
    if (dock_bars_shown())
        frame_request_bars_repaint(0);
}

void repaint_status_icon(WindowRecord* rec)
{
    switchbar_repaint(rec);
    treebar_refresh(nullptr, 0);
}

void repaint_window(WindowRecord* rec)
{
    switchbar_repaint(rec);
}

}  // namespace

void bars_window_events_install()
{
    win_activated.add_once(g_activated_listener, kActivatedBars, bars_activation_update);
    win_activity_cleared.add_once(g_activity_listener, kActivityClearedSwitchbar, repaint_window);
    win_status_icon_changed.add_once(g_status_icon_listener, kStatusIconBars, repaint_status_icon);
    frame_bars_repaint.add_once(g_bars_repaint_listener, kBarsRepaintSwitchers, frame_bars_repainted);
    frame_bar_toggled.add_once(g_bar_toggled_listener, kBarToggledTreebar, treebar_toggled);
    frame_activation.add_once(g_frame_activation_listener, kActivationDockBars, docked_bars_follow_activation);
    colours_applied.add_once(g_colours_listener, kColoursAppliedBars, repaint_bars);
}

namespace {
int g_tick_listener = 0;
int g_captions_listener = 0;
int g_progress_listener = 0;
int g_making_listener = 0;
int g_list_listener = 0;

// One window's look changed (its activity): its button paints again, with
// the button of its collapsed group; the tree follows once the burst is over.
// A window the bars have not laid out yet (or under another name) lays them
// out again.
void window_look_changed(WindowRecord* rec)
{
    const SwitchbarButton* b = win_is_record(rec) ? rec->state_slots.find(g_button_slot) : nullptr;
    if (g_layout_due || !b || !b->laid || b->laid_name != rec->name) {
        switchbar_repaint();
        return;
    }
    if (g_bar) {
        if (!rect_empty(b->rect))
            g_bar->update(to_qrect(b->rect).adjusted(-6, -6, 2, 2));
        WindowRecord* status = status_record_of(rec);
        const SwitchbarButton* sb = status && status != rec ? status->state_slots.find(g_button_slot) : nullptr;
        if (collapsed_status(status) && sb && !rect_empty(sb->rect))
            g_bar->update(to_qrect(sb->rect).adjusted(-6, -6, 2, 2));
    }
    treebar_refresh_soon();
}

void switchbar_list_changed(const WinListChange& change)
{
    if (change.kind == kWinListOrder)
        winlist_sort_windows();
    else if (change.kind == kWinListLook && change.rec)
        window_look_changed(change.rec);
    else if (change.kind == kWinListLook)
        switchbar_repaint();
}
}  // namespace

void switchbar_install()
{
    frame_bars_making.add_once(g_making_listener, kMakeSwitchbar, [] { return switchbar_create() == nullptr; });
    tick_second.add_once(g_tick_listener, kTickSwitchbarBlink, switchbar_blink_start);
    // The blinking runs on the frame's timer 124.
    frame_set_timer_handler(FRAME_TIMER_BLINK, [](int) { switchbar_blink_tick(); });
    captions_updated.add_once(g_captions_listener, kCaptionsUpdatedSwitchbar, switchbar_title_repaint);
    win_list_changed.add_once(g_list_listener, kWinListChangedSwitchbar, switchbar_list_changed);
    transfer_progress_changed.add_once(g_progress_listener, kTransferProgressSwitchbar,
                                       [](WindowRecord* rec) { switchbar_repaint(rec); });
}
