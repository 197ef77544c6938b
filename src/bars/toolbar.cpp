/*
 * Builds and runs the main toolbar: a custom-painted Qt widget that holds a vector of
 * ToolbarButton records, lays them out in one or more rows along the bar's docked side, paints
 * them, and turns clicks into frame menu commands, script lines or popup menus. The button list
 * lives in the widget reached through the global toolbar_window, and the free toolbar_* functions
 * read and change it from outside. State changes that can alter the layout go through hover_later,
 * which repaints and then replays a mouse move once the event loop is free. toolbar_create makes
 * the window, fills it with the built-in slots from kSlots, loads the saved file, and then
 * reapplies the live connect, remote, arrange, notify and URL states. toolbar_install ties
 * creation and those refreshes to frame and link signals.
 */
#include "bars/toolbar.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "model/connection.h"
#include "platform/platform_utils.h"
#include "app/frame_layout.h"
#include "app/frame_menu.h"
#include "irc/link/close.h"
#include "app/menu_lists.h"
#include "app/popup_menus.h"
#include "app/startup.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "app/bar_docking.h"
#include "display/bar_windows.h"
#include "display/pictures.h"
#include "bars/bar_popups.h"
#include "bars/switchbar.h"
#include "app/bar_tooltips.h"
#include "bars/toolbar_file.h"
#include "core/files.h"
#include "display/backgrounds.h"
#include "display/colours_dialog.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "platform/app_messages.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"

// The one toolbar widget. Being a QPointer, it reads null once the widget is deleted, and bar()
// and the toolbar_* functions check for that before use.
QPointer<ToolbarWindow> toolbar_window;
// Asked for a built-in slot's right-click menu when builtin_button_menu has no case of its own for
// that slot; a listener that answers stores the menu through the pointer.
Signal<bool(int slot, QMenu** menu)> toolbar_builtin_menu;

// The side code of the bar as docking reports it; 2 and 3 are the sides where buttons run top to
// bottom (see vertical and beside_button).
int toolbar_own_side() { return dock_toolbar_own_side(dock_bar_side(BAR_TOOLBAR)); }

namespace {

// The remembered notify and URL button states (argument 2 keeps them).
int g_notify_state = 0;
// Each holds 0 or 1. The show functions set them from a non-zero or zero argument and leave them
// as they are when given 2.
int g_urls_state = 0;

// One built-in slot: its name, its initial state and the frame menu
// command a click posts (0: handled apart), with that command's lParam, and
// the icon-theme name of its picture.
struct Slot {
    const char* name;
    // Non-zero starts the button hidden: it is the other member of a shown pair or trio.
    int hidden;
    // Non-zero gives the button 6 extra pixels of width in toolbar_build_default.
    int wide;
    int command;
    intptr_t lparam;
    const char* picture;
};

// The lParam passed with most slot commands and with the connect and disconnect commands posted by
// toolbar_button_command.
constexpr intptr_t kMenuLparam = 3;

// The array index is the slot, and a button's id is kToolbarFirstId plus its slot; rows with a
// null name are separators. Code below refers to slots by index (0–2 the connect trio, 9/10
// scripts, 14 colors, 16–18 send/chat/dccopts, 20 rcvdfiles, 23–26 the notify and URL pairs, 31
// arrange), so adding or reordering rows shifts all of those and the picture table.
const Slot kSlots[kToolbarSlots] = {
    {"connect", 0, 1, 0, 0, "network-connect"},
    {"connect2", 1, 1, 0, 0, "network-disconnect"},
    {"connect3", 1, 1, 0, 0, "process-stop"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"options", 0, 1, 159, kMenuLparam, "configure"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"chanfolder", 0, 0, 142, kMenuLparam, "folder-favorites"},
    {"chanlist", 0, 0, 150, kMenuLparam, "view-list-text"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"scripts", 0, 1, 200, kMenuLparam, "text-x-script"},
    {"scripts2", 1, 1, 200, kMenuLparam, "accessories-text-editor"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"addrbook", 0, 0, 156, kMenuLparam, "x-office-address-book"},
    {"timer", 0, 0, 157, kMenuLparam, "chronometer"},
    {"colors", 0, 0, 133, kMenuLparam, "preferences-desktop-color"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"send", 0, 0, 151, kMenuLparam, "document-export"},
    {"chat", 0, 0, 152, kMenuLparam, "view-conversation-balloon"},
    {"dccopts", 0, 0, 153, kMenuLparam, "document-properties"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"rcvdfiles", 0, 0, 154, kMenuLparam, "folder-downloads"},
    {"logfiles", 0, 0, 155, kMenuLparam, "text-x-log"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"notify", 0, 0, 131, 0, "system-users"},
    {"notify2", 1, 0, 131, 0, "user-online"},
    {"urls", 0, 0, 132, 0, "internet-web-browser"},
    {"urls2", 1, 0, 132, 0, "bookmark-new"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"htile", 0, 0, 170, 1, "view-split-top-bottom"},
    {"vtile", 0, 0, 171, 1, "view-split-left-right"},
    {"cascade", 0, 0, 172, 1, "window-duplicate"},
    {"arrange", 0, 0, 173, 1, "view-list-icons"},
    {nullptr, 0, 0, 0, 0, nullptr},
    {"about", 0, 0, 195, 0, "help-about"},
};

// True at sides 2 and 3, where the bar stands upright and the buttons run down it.
bool vertical()
{
    const int side = toolbar_own_side();
    return side == 2 || side == 3;
}

// Null when no toolbar exists.
ToolbarWindow* bar() { return toolbar_window.data(); }

// Posts a frame menu command; it runs once the current event is done.
void post_frame_command(int id, intptr_t lparam)
{
    // The frame handler gets a null window argument; being queued, it runs after the mouse handler
    // that asked for it has returned.
    QMetaObject::invokeMethod(
        qApp, [id, lparam] { frame_on_command(nullptr, static_cast<uintptr_t>(id), lparam); },
        Qt::QueuedConnection);
}

// The face colour shifted by the amount on every channel (clamped).
QColor shifted(const QColor& c, int by)
{
    // Example: a face of (200, 240, 250) shifted by 17 gives (217, 255, 255).
    auto ch = [by](int v) { return std::clamp(v + by, 0, 255); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

// The connect buttons back from the connection's state.
void connect_restore()
{
    // Called from connect_timer's timeout: puts the connect trio back from the confirm button,
    // shown by a first click, to the button that matches the connection.
    if (ToolbarWindow* t = bar())
        t->connect_timer.stop();
    toolbar_show_connect_state();
}

}  // namespace

// ---- Built-in pictures ----

namespace {

// Every named slot's drawn tile in slot order (toolbar_pictures.inc): what a
// slot shows when no icon theme has its picture.
const uint32_t kPictures[][16 * 16] = {
#include "bars/toolbar_pictures.inc"
};

// kPictures has rows only for named slots, so the slot maps to a row by counting the named slots
// before it. Example: slot 4 (options) has slots 0, 1 and 2 named and 3 a separator before it, so
// it uses row 3.
QImage drawn_tile(int slot)
{
    std::size_t index = 0;
    for (int s = 0; s < slot; ++s)
        if (kSlots[s].name)
            ++index;
    static_assert(sizeof(uint32_t) == sizeof(QRgb));
    // A slot past the table's rows gets a null image, which the caller treats as having no
    // picture.
    if (index >= std::size(kPictures))
        return QImage();
    // The image reads the table in place; copies of it are the caller's.
    return QImage(reinterpret_cast<const uchar*>(kPictures[index]), 16, 16, 16 * sizeof(uint32_t),
                  QImage::Format_ARGB32);
}

}  // namespace

// Separators and out-of-range slots give a null image.
QImage toolbar_builtin_image(int slot)
{
    if (slot < 0 || slot >= kToolbarSlots || !kSlots[slot].name)
        return QImage();
    // Looked up once a run: the bar is made again on a reset.
    static QImage pictures[kToolbarSlots];
    // A reference into the cache, so a picture found here is stored for later calls; one that
    // stays null after both lookups is tried again on the next call.
    QImage& picture = pictures[slot];
    if (picture.isNull()) {
        // The icon theme is searched first, at 16 pixels, in the generic data locations.
        picture = img_theme_picture(kSlots[slot].picture, 16,
                                    QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
        if (picture.isNull())
            picture = drawn_tile(slot);
    }
    return picture;
}

// ---- The window ----

ToolbarWindow::ToolbarWindow(QWidget* owner) : QWidget(owner)
{
    // Mouse tracking is set on below so that mouseMoveEvent arrives without a button held, which
    // the hot highlight and the tooltips rely on.
    setObjectName("Kest_ToolBar");
    setProperty("controlId", kToolbarControlId);
    setMouseTracking(true);
    // paintEvent covers every pixel from an off-screen canvas, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setCursor(Qt::ArrowCursor);
    // Every 50 ms, hot_timer_tick checks whether the cursor is still over the bar, and it clears
    // the highlight and any pending press once it is not.
    hot_timer.setInterval(50);
    QObject::connect(&hot_timer, &QTimer::timeout, this, [this] { hot_timer_tick(); });
    // After a first connect click asks for confirmation, the trio goes back to normal after 1.5 s
    // unless the confirm button is clicked.
    connect_timer.setInterval(1500);
    connect_timer.setSingleShot(true);
    QObject::connect(&connect_timer, &QTimer::timeout, this, [] { connect_restore(); });
}

ToolbarWindow::~ToolbarWindow() = default;

QSize ToolbarWindow::sizeHint() const
{
    // Both sides are the thickness, so the size across the bar follows the number of rows laid
    // out.
    const int t = toolbar_thickness();
    return QSize(t, t);
}

int ToolbarWindow::index_of_id(int id) const
{
    // A linear search by id, giving the first match or -1.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].id == id)
            return static_cast<int>(i);
    return -1;
}

void ToolbarWindow::repaint_id(int id)
{
    const int i = index_of_id(id);
    // Grown by a pixel on each side so that the whole bevel and the shared edge with a neighbour
    // are redrawn.
    if (i >= 0)
        update(buttons[i].rect.adjusted(-1, -1, 1, 1));
}

// Places every visible button and separator along the bar, wrapping into further rows when
// multiline is on. It returns non-zero when the row count or the thickness changed, so that the
// caller knows to re-lay the frame. Example across a top bar with 16x16 pictures: cell_h is
// 16+14+2 = 32, rows step by 27, a button is 25 high, and its top is row*27+1, so row 0 spans 1–25
// and row 1 spans 28–52.
int ToolbarWindow::layout()
{
    const bool vert = vertical();
    // Across a bar at a side a wide button is wider than its picture: the
    // columns are as wide as the widest button, so that none reaches into
    // the next column.
    auto across_width = [vert](const ToolbarButton& b) {
        return b.image_width + (vert && !(b.style & TB_SEPARATOR) ? b.wide : 0);
    };
    int max_w = 0, max_h = 0;
    for (const ToolbarButton& b : buttons) {
        if (b.state & TB_HIDDEN)
            continue;
        max_w = std::max(max_w, across_width(b));
        max_h = std::max(max_h, b.image_height);
    }
    // With no visible button the cells fall back to a 16-pixel picture.
    if (!max_w)
        max_w = 16;
    if (!max_h)
        max_h = 16;
    int cell_w = max_w + 14, cell_h = max_h + 14;
    if (vert)
        cell_w += 2;
    else
        cell_h += 2;
    // An unlocked bar leaves 8 pixels at its start for the drag grip that paintEvent draws.
    const int start = dock_bars_locked() ? 0 : 8;
    const int extent = vert ? height() : width();
    int pos = start;
    int row = 0;
    bool row_has_button = false;
    std::vector<std::size_t> trailing_separators;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        ToolbarButton& b = buttons[i];
        if (b.state & TB_HIDDEN) {
            b.rect = QRect();
            continue;
        }
        if (b.style & TB_SEPARATOR) {
            // A separator is a 1-pixel line, image_height+4 long and centred across the row step,
            // and it takes 5 pixels along the bar.
            const int len = b.image_height + 4;
            if (vert) {
                const int left = row * (cell_w - 5) + (cell_w - 5 - len) / 2;
                b.rect = QRect(left, pos + 2, len, 1);
            } else {
                const int top = row * (cell_h - 5) + (cell_h - 5 - len) / 2;
                b.rect = QRect(pos + 2, top, 1, len);
            }
            b.row = row;
            pos += 5;
            trailing_separators.push_back(i);
            continue;
        }
        // For example, a wide 16-pixel connect button is 16+6+9 = 31 pixels long. pos advances by
        // along-1, so neighbours share an edge pixel: a button at 8 puts the next one at 38.
        const int w = b.image_width + b.wide + 9;
        const int h = b.image_height + 9;
        const int along = vert ? h : w;
        // A row wraps only once it already holds a button, so a button longer than the bar still
        // gets placed rather than opening empty rows.
        if (opt(OPT_TOOLBAR_MULTILINE) && row_has_button && pos + along >= extent) {
            // A new row; the separators that ended the last one take no room.
            for (std::size_t s : trailing_separators) {
                ToolbarButton& sep = buttons[s];
                // Moved past the far end with zero size; paintEvent and hit both skip empty rects.
                sep.rect = vert ? QRect(sep.rect.left(), extent + 1, sep.rect.width(), 0)
                                : QRect(extent + 1, sep.rect.top(), 0, sep.rect.height());
            }
            ++row;
            pos = start;
            row_has_button = false;
        }
        // A button placed after them means the separators so far are not at a row's end.
        trailing_separators.clear();
        if (vert) {
            // Centred in the column by the button's across width, so narrow buttons line up with
            // wide ones.
            const int left = row * (cell_w - 5) + (cell_w - across_width(b) - 14) / 2;
            b.rect = QRect(left, pos, w, h);
        } else {
            const int top = row * (cell_h - 5) + (cell_h - b.image_height - 14) / 2;
            b.rect = QRect(pos, top, w, h);
        }
        b.row = row;
        row_has_button = true;
        pos += along - 1;
    }
    const int new_rows = row + 1;
    const int thickness = toolbar_thickness();
    // Compared with the rows and thickness kept from the last call.
    const int changed = new_rows != rows || thickness != last_thickness;
    rows = new_rows;
    last_thickness = thickness;
    return changed;
}

int ToolbarWindow::hit(const QPoint& p) const
{
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const ToolbarButton& b = buttons[i];
        if ((b.state & TB_HIDDEN) || (b.style & TB_SEPARATOR) || b.rect.isEmpty())
            continue;
        // Shrunk by a pixel on each side because neighbours overlap on one edge pixel, so a point
        // on that shared edge hits neither button.
        if (b.rect.adjusted(1, 1, -1, -1).contains(p))
            return static_cast<int>(i);
    }
    return -1;
}

void ToolbarWindow::paintEvent(QPaintEvent* event)
{
    // A paint that arrives while this one is running, for instance during the frame re-layout
    // below, returns at once.
    if (painting_)
        return;
    painting_ = 1;
    if (layout())
        frame_layout();
    // Everything is drawn on an off-screen image and copied in at the end; draw_button reads
    // pixels back from the painter's device, so that device must be this QImage.
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(palette().color(QPalette::Button));
    {
        QPainter p(&canvas);
        // A toolbar background tile, when one is set, covers the face colour.
        const QImage& tile = bar_bg_get(kBarBgToolbar, width(), height());
        if (!tile.isNull())
            p.drawImage(0, 0, tile);
        const QRect area = event->rect();
        for (ToolbarButton& b : buttons) {
            if ((b.state & TB_HIDDEN) || b.rect.isEmpty() || !b.rect.intersects(area.adjusted(-1, -1, 1, 1)))
                continue;
            if (b.style & TB_SEPARATOR) {
                // An etched line: dark, then light one pixel further along (downward on a
                // horizontal bar, to the right on an upright one).
                p.fillRect(b.rect, palette().color(QPalette::Dark));
                p.fillRect(b.rect.translated(vertical() ? 0 : 1, vertical() ? 1 : 0), palette().color(QPalette::Light));
                continue;
            }
            draw_button(p, b);
        }
        // The grip goes last, over any button.
        dock_draw_grip(BAR_TOOLBAR, p, dock_bar_side(BAR_TOOLBAR));
    }
    QPainter out(this);
    out.drawImage(0, 0, canvas);
    painting_ = 0;
}

void ToolbarWindow::draw_button(QPainter& p, ToolbarButton& b)
{
    const bool enabled = b.state & TB_ENABLED;
    const bool pressed = b.state & TB_PRESSED;
    const bool checked = b.state & TB_CHECKED;
    const bool hot = b.id == hot_id && enabled;
    const QRect edge = b.rect.adjusted(1, 1, -1, -1);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    // A checked button's face is 17 lighter on each channel.
    if (checked)
        p.fillRect(edge, shifted(palette().color(QPalette::Button), 17));
    // Pressed or checked buttons get a sunken bevel (dark top and left); a hot one gets a raised
    // bevel (light top and left).
    if (pressed || checked || hot) {
        const bool sunken = pressed || checked;
        const QColor tl = sunken ? dark : light;
        const QColor br = sunken ? light : dark;
        p.fillRect(edge.left(), edge.top(), edge.width(), 1, tl);
        p.fillRect(edge.left(), edge.top(), 1, edge.height(), tl);
        p.fillRect(edge.left(), edge.bottom(), edge.width(), 1, br);
        p.fillRect(edge.right(), edge.top(), 1, edge.height(), br);
    }
    // The image, centred, one pixel lower and to the right when pushed in.
    int x = b.rect.left() + (b.rect.width() - b.image_width) / 2;
    int y = b.rect.top() + (b.rect.height() - b.image_height) / 2;
    if (pressed || checked) {
        ++x;
        ++y;
    }
    const QRect target(x, y, b.image_width, b.image_height);
    QImage* canvas = static_cast<QImage*>(p.device());
    const QImage background = canvas->copy(target);
    // The picture starts as a copy of the bar under it, so any transparent parts of the image show
    // the bar through.
    QImage picture = background;
    {
        QPainter ip(&picture);
        // A toolbuttons strip image, when set, supplies the picture from column strip_x; the
        // button's bitmap and then its icon are the fallbacks.
        const QImage& strip = b.image_index >= 0 && b.image_index < kToolbarSlots && bar_bg_has(kBarBgToolbuttons)
                                  ? bar_bg_get(kBarBgToolbuttons, 0, 0)
                                  : QImage();
        if (!strip.isNull() && b.strip_x + b.image_width <= strip.width() && b.image_height <= strip.height()) {
            const QImage part = strip.copy(b.strip_x, 0, b.image_width, b.image_height);
            ip.drawImage(QPoint(0, 0), img_key_transparent(part, 0xFF00FF));  // magenta is transparent
        } else if (!b.bitmap.isNull())
            ip.drawImage(QRect(0, 0, b.image_width, b.image_height), b.bitmap);
        else if (!b.icon.isNull())
            b.icon.paint(&ip, QRect(0, 0, b.image_width, b.image_height));
    }
    // Indeterminate shows as greyed, only on an enabled button not pressed.
    const bool indeterminate = (b.state & TB_INDETERMINATE) && enabled && !pressed;
    if (!enabled || indeterminate) {
        // Pixels equal to the top-left one are taken as background and kept. Every other pixel
        // becomes its luma grey; for example, pure red (255, 0, 0) gives 76.
        const QRgb corner = picture.pixel(0, 0);
        for (int py = 0; py < picture.height(); ++py)
            for (int px = 0; px < picture.width(); ++px) {
                const QRgb c = picture.pixel(px, py);
                if (c == corner)
                    continue;
                const int g = std::clamp(
                    static_cast<int>(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)), 0, 255);
                picture.setPixel(px, py, qRgb(g, g, g));
            }
    }
    // A disabled button is drawn with its alpha when that is 1–99, or else at 100 out of 255
    // (about 0.39 opacity); an enabled one uses an alpha of 1–255. Zero means fully opaque.
    int alpha = 0;
    if (!enabled)
        alpha = (b.alpha >= 1 && b.alpha <= 99) ? b.alpha : 100;
    else if (b.alpha >= 1 && b.alpha <= 255)
        alpha = b.alpha;
    // The bar goes down first so that a translucent picture blends with it.
    p.drawImage(target.topLeft(), background);
    if (alpha) {
        p.save();
        p.setOpacity(alpha / 255.0);
        p.drawImage(target.topLeft(), picture);
        p.restore();
    } else {
        p.drawImage(target.topLeft(), picture);
    }
}

void ToolbarWindow::set_hot(int id)
{
    // An id of 0 means no hot button. Both the old and the new button are repainted.
    if (id == hot_id)
        return;
    const int old = hot_id;
    hot_id = id;
    if (old)
        repaint_id(old);
    if (id)
        repaint_id(id);
}

void ToolbarWindow::mouseMoveEvent(QMouseEvent* event)
{
    // With no press under way, the docking code gets the move first, for dragging the bar.
    if (!pressed_id && dock_mouse(BAR_TOOLBAR, event))
        return;
    const QPoint pt = event->position().toPoint();
    const int i = hit(pt);
    // During a press, the button shows pressed only while the cursor is over it; leaving the
    // button releases it visually, and coming back presses it again.
    if (pressed_id) {
        const int pi = index_of_id(pressed_id);
        if (pi >= 0 && (buttons[pi].state & TB_ENABLED)) {
            const unsigned before = buttons[pi].state;
            if (i == pi)
                buttons[pi].state |= TB_PRESSED;
            else
                buttons[pi].state &= ~TB_PRESSED;
            if (before != buttons[pi].state)
                repaint_id(pressed_id);
        }
        return;
    }
    // A left button held with no button pressed (a press on empty bar) shows no hover.
    if (event->buttons() & Qt::LeftButton)
        return;
    if (i >= 0) {
        if (buttons[i].state & TB_ENABLED) {
            set_hot(buttons[i].id);
            // Started so that the cursor leaving the bar is noticed.
            hot_timer.start();
        } else {
            set_hot(0);
        }
        // Disabled buttons still show their tip.
        tooltip_show(buttons[i].tip, buttons[i].id, TOOLTIP_OWNER_TOOLBAR);
    } else {
        set_hot(0);
        hot_timer.stop();
        tooltip_hide();
    }
}

void ToolbarWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The docking code gets the press first, for starting a drag.
    if (dock_mouse(BAR_TOOLBAR, event))
        return;
    const int i = hit(event->position().toPoint());
    if (i < 0)
        return;
    tooltip_destroy();
    set_hot(0);
    // A disabled button is still recorded as pressed but never gets TB_PRESSED, so its release
    // runs no command.
    pressed_id = buttons[i].id;
    hot_timer.start();
    if (buttons[i].state & TB_ENABLED) {
        buttons[i].state |= TB_PRESSED;
        repaint_id(pressed_id);
    }
}

namespace {

// Where a button's menu opens, by the bar's side: above the button on a
// bottom bar, below it on a top bar, to its right on a left bar and to its
// left on a right bar (global coordinates).
QPoint beside_button(ToolbarWindow* t, const QRect& button, const QSize& menu)
{
    // Case 1 subtracts the menu's height so its bottom meets the button's top, and case 3
    // subtracts its width so it ends at the button's left.
    switch (toolbar_own_side()) {
    case 1:
        return t->mapToGlobal(button.topLeft()) - QPoint(0, menu.height());
    case 2:
        return t->mapToGlobal(QPoint(button.right() + 1, button.top()));
    case 3:
        return t->mapToGlobal(button.topLeft()) - QPoint(menu.width(), 0);
    default:
        return t->mapToGlobal(QPoint(button.left(), button.bottom() + 1));
    }
}

// The menu a built-in button shows on a right click, or null (nothing to
// show for it; a list that is empty has beeped already).
QMenu* builtin_button_menu(int slot, bool* owned)
{
    *owned = true;
    // Cases are slots: 0–2 the connect trio, 6 chanfolder, 9/10 scripts, 14 colors and 20
    // rcvdfiles. owned is set false for the servers and channels menus, which the caller must not
    // delete.
    switch (slot) {
    case 0:
    case 1:
    case 2:
        *owned = false;
        return menu_build_servers_popup();
    case 6:
        *owned = false;
        return menu_channels_menu();
    case 9:
    case 10:
        return menu_build_scripts_popup();
    case 14: {
        // The colour schemes; the one chosen becomes current.
        auto* menu = new QMenu(toolbar_window.data());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu_build_schemes_popup(menu);
        // The scheme id comes from the action's data and is applied queued, after the menu has
        // closed.
        QObject::connect(menu, &QMenu::triggered, menu, [](QAction* a) {
            const int id = a->data().toInt();
            QMetaObject::invokeMethod(qApp, [id] { menu_scheme_command(id); }, Qt::QueuedConnection);
        });
        return menu;
    }
    case 20:
        return menu_build_folders_popup();
    default: {
        QMenu* menu = nullptr;
        // The menu is used only when some listener handled the request.
        return toolbar_builtin_menu.any(slot, &menu) ? menu : nullptr;
    }
    }
}

// The popup kind a built-in button's list is shown with when a listener
// above the bar builds it as the open popup (send, chat, DCC options).
int builtin_popup_kind(int slot)
{
    // Slots 16, 17 and 18 are send, chat and dccopts in kSlots.
    switch (slot) {
    case 16:
        return kPopupDccSendNicks;
    case 17:
        return kPopupDccChatNicks;
    case 18:
        return kPopupDcc;
    default:
        return kPopupNone;
    }
}

}  // namespace

void ToolbarWindow::right_click(const QPoint& pt, const QPoint& global)
{
    const int i = hit(pt);
    if (i < 0) {
        // Only the bar's empty part: not the edge between two buttons.
        for (const ToolbarButton& b : buttons)
            if (!(b.state & TB_HIDDEN) && !(b.style & TB_SEPARATOR) && b.rect.contains(pt))
                return;
        tooltip_destroy();
        if (QMenu* menu = bar_popup_build(BAR_TOOLBAR, this))
            menu->popup(global);
        return;
    }
    // Right clicks act only on enabled buttons. A button with a popup name shows its custom popup;
    // otherwise a built-in slot gets its own menu.
    ToolbarButton& b = buttons[static_cast<std::size_t>(i)];
    if (!(b.state & TB_ENABLED))
        return;
    if (!b.popup.empty()) {
        custom_popup(b);
        return;
    }
    const int slot = b.id - kToolbarFirstId;
    // Only a button that still carries its slot's built-in name gets the built-in menu; a renamed
    // one gets none.
    if (slot < 0 || slot >= kToolbarSlots || !kSlots[slot].name || b.name != kSlots[slot].name)
        return;
    bool owned = true;
    // The shared popup state is cleared before the build, so popup_context.menu can only match a
    // menu built just now.
    menu_popup_reset();
    tooltip_destroy();
    QMenu* menu = builtin_button_menu(slot, &owned);
    const int kind = builtin_popup_kind(slot);
    // A failed track clears the popup state again.
    if (menu && kind != kPopupNone && menu == popup_context.menu.data()) {
        // The open popup: its commands go by the kind it is shown with.
        if (!menu_track_popup(this, kind, beside_button(this, b.rect, menu->sizeHint())))
            menu_popup_reset();
        return;
    }
    if (!menu || menu->isEmpty()) {
        // Only menus made here for this click are deleted; shared ones are left to their owners.
        if (menu && owned)
            menu->deleteLater();
        return;
    }
    // Opened on the side of the button that faces away from the bar's edge.
    menu->popup(beside_button(this, b.rect, menu->sizeHint()));
}

void ToolbarWindow::custom_popup(const ToolbarButton& b)
{
    // Built as the active window's popup, the button's popup name and
    // script standing in for the window's own while it is built.
    QWidget* active = win_active_if_shown();
    // With no shown active window, the current connection's status window is used when that
    // connection is live.
    WindowRecord* rec = win_record_of(active);
    if (!rec) {
        Connection* conn = conn_current();
        rec = conn_is_live(conn) ? win_record_of(conn->status_window) : nullptr;
    }
    if (!rec || !rec->hwnd)
        return;
    // Guards the window across the build; if it is gone, the menu is not shown and the popup state
    // is cleared.
    const QPointer<QWidget> hwnd(rec->hwnd.get());
    const std::string own_popup = rec->popup_file;
    const void* own_script = rec->script_file;
    rec->popup_file = b.popup;
    rec->script_file = b.script_file.empty() ? nullptr : remote_file_find(b.script_file, kRemoteScript);
    // The rect is copied before the build, since script code run by the build may change the
    // button list that b lives in.
    const QRect at = b.rect;
    tooltip_destroy();
    QMenu* menu = menu_build_custom_popup(rec, "custom toolbar");
    // The captions may have run script code: the window is looked up again.
    if (WindowRecord* again = hwnd ? win_record_of(hwnd.data()) : nullptr) {
        again->popup_file = own_popup;
        again->script_file = own_script;
    }
    if (menu && !menu->isEmpty() && hwnd)
        menu_track_popup(hwnd.data(), kPopupCustomToolbar, beside_button(this, at, menu->sizeHint()));
    else
        menu_popup_reset();
}

void ToolbarWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // Right clicks act on release, while left clicks finish the press begun in mousePressEvent.
    if (event->button() == Qt::RightButton) {
        right_click(event->position().toPoint(), event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    hot_timer.stop();
    const int id = pressed_id;
    pressed_id = 0;
    if (!id)
        return;
    const int pi = index_of_id(id);
    if (pi < 0)
        return;
    ToolbarButton& b = buttons[pi];
    const bool over = hit(event->position().toPoint()) == pi;
    const bool was_pressed = b.state & TB_PRESSED;
    b.state &= ~TB_PRESSED;
    repaint_id(id);
    // A command runs only when the release is over the same button, the button is enabled, and it
    // was still shown pressed.
    if (!over || !(b.state & TB_ENABLED) || !was_pressed)
        return;
    if (b.style & TB_CHECK) {
        const bool radio = b.style & TB_GROUP;
        // Clicking an already checked radio button does nothing.
        if (radio && (b.state & TB_CHECKED))
            return;
        if (radio) {
            // The run of neighbouring group buttons around it.
            int lo = pi, hi = pi;
            // The group is the run of neighbouring TB_GROUP buttons. Example: with buttons 4–7
            // grouped, clicking 6 clears any check on 4, 5 and 7.
            while (lo > 0 && (buttons[lo - 1].style & TB_GROUP))
                --lo;
            while (hi + 1 < static_cast<int>(buttons.size()) && (buttons[hi + 1].style & TB_GROUP))
                ++hi;
            for (int k = lo; k <= hi; ++k)
                if (k != pi && (buttons[k].state & TB_CHECKED)) {
                    buttons[k].state &= ~TB_CHECKED;
                    repaint_id(buttons[k].id);
                }
            b.state |= TB_CHECKED;
        } else {
            // A plain check button toggles.
            b.state ^= TB_CHECKED;
        }
    }
    // The clicked button stays hot. The command runs last, after state and repaint, since it may
    // change the bar.
    set_hot(id);
    hot_timer.start();
    update();
    toolbar_button_command(id);
}

void ToolbarWindow::leaveEvent(QEvent*)
{
    // During a press the highlight is left to mouseMoveEvent and hot_timer_tick.
    if (!pressed_id)
        set_hot(0);
}

void ToolbarWindow::hover_later()
{
    // Repaints now, and queues at most one hover_again however many changes come before the event
    // loop runs.
    update();
    if (hover_queued_)
        return;
    hover_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            hover_queued_ = false;
            hover_again();
        },
        Qt::QueuedConnection);
}

void ToolbarWindow::hover_again()
{
    // Does nothing during a press, when the bar is hidden, or when the cursor is over another
    // widget.
    if (pressed_id || !isVisible())
        return;
    const QPoint global = QCursor::pos();
    if (QApplication::widgetAt(global) != this)
        return;
    // Re-lays the bar and replays a move at the cursor, so the hot button and tooltip match
    // buttons that were added, removed, moved or hidden.
    if (layout())
        frame_layout();
    QMouseEvent move(QEvent::MouseMove, mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    mouseMoveEvent(&move);
}

void ToolbarWindow::hot_timer_tick()
{
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    // Checks both the widget under the cursor and this widget's rect before treating the cursor as
    // still over the bar.
    if (under == this && rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    hot_timer.stop();
    set_hot(0);
    // A press left over from when the cursor left is dropped, so a later release runs no command.
    if (pressed_id) {
        const int pi = index_of_id(pressed_id);
        if (pi >= 0 && (buttons[pi].state & TB_PRESSED)) {
            buttons[pi].state &= ~TB_PRESSED;
            repaint_id(pressed_id);
        }
        pressed_id = 0;
    }
}

// ---- Buttons ----

ToolbarButton* toolbar_button_at(int index)
{
    ToolbarWindow* t = bar();
    // Null when there is no bar or the index is out of range; the pointer stays good only until
    // the button list changes.
    if (!t || index < 0 || index >= static_cast<int>(t->buttons.size()))
        return nullptr;
    return &t->buttons[index];
}

ToolbarButton* toolbar_button_by_id(int id)
{
    ToolbarWindow* t = bar();
    if (!t)
        return nullptr;
    const int i = t->index_of_id(id);
    return i < 0 ? nullptr : &t->buttons[i];
}

int toolbar_count()
{
    ToolbarWindow* t = bar();
    return t ? static_cast<int>(t->buttons.size()) : 0;
}

int toolbar_index_of_name(const std::string& name)
{
    ToolbarWindow* t = bar();
    if (!t)
        return -1;
    // Case-insensitive; gives the first match.
    for (std::size_t i = 0; i < t->buttons.size(); ++i)
        if (text_equal_nocase(t->buttons[i].name, name))
            return static_cast<int>(i);
    return -1;
}

int toolbar_insert(int index, ToolbarButton button)
{
    ToolbarWindow* t = bar();
    // The index may equal the count, which appends. Returns 1 on insert and 0 otherwise.
    if (!t || index < 0 || index > static_cast<int>(t->buttons.size()))
        return 0;
    t->buttons.insert(t->buttons.begin() + index, std::move(button));
    t->hover_later();
    return 1;
}

intptr_t toolbar_message(int msg, uintptr_t wparam, intptr_t lparam)
{
    ToolbarWindow* t = bar();
    // With no bar, TBM_COUNT gives 0 and every other message -1.
    if (!t)
        return msg == TBM_COUNT ? 0 : -1;
    const int id = static_cast<int>(wparam);
    // Only the low 16 bits of lparam decide on or off, so 0x10000 counts as off.
    const bool on = (lparam & 0xFFFF) != 0;
    // Returns 0 for an unknown id and 1 otherwise, even when the bit was already as asked.
    auto set_bit = [&](unsigned bit) -> intptr_t {
        const int i = t->index_of_id(id);
        if (i < 0)
            return 0;
        ToolbarButton& b = t->buttons[i];
        const unsigned before = b.state;
        if (on)
            b.state |= bit;
        else
            b.state &= ~bit;
        // Checking a grouped check button clears the others in its run, as a click does.
        if (bit == TB_CHECKED && on && (b.style & TB_GROUP) && (b.style & TB_CHECK)) {
            int lo = i, hi = i;
            while (lo > 0 && (t->buttons[lo - 1].style & TB_GROUP))
                --lo;
            while (hi + 1 < static_cast<int>(t->buttons.size()) && (t->buttons[hi + 1].style & TB_GROUP))
                ++hi;
            for (int k = lo; k <= hi; ++k)
                if (k != i && (t->buttons[k].state & TB_CHECKED)) {
                    t->buttons[k].state &= ~TB_CHECKED;
                    t->repaint_id(t->buttons[k].id);
                }
        }
        // Hiding or showing changes the layout, so that goes through hover_later; other bits
        // repaint only when the state changed.
        if (bit == TB_HIDDEN)
            t->hover_later();
        else if (before != b.state)
            t->repaint_id(id);
        return 1;
    };
    // -1 for an unknown id, otherwise 1 or 0.
    auto get_bit = [&](unsigned bit) -> intptr_t {
        const int i = t->index_of_id(id);
        if (i < 0)
            return -1;
        return (t->buttons[i].state & bit) ? 1 : 0;
    };
    const int count = static_cast<int>(t->buttons.size());
    const int index = static_cast<int>(static_cast<intptr_t>(wparam));
    switch (msg) {
    case TBM_ENABLE: return set_bit(TB_ENABLED);
    case TBM_CHECK: return set_bit(TB_CHECKED);
    case TBM_PRESS: return set_bit(TB_PRESSED);
    case TBM_HIDE: return set_bit(TB_HIDDEN);
    case TBM_INDETERMINATE: return set_bit(TB_INDETERMINATE);
    case TBM_IS_ENABLED: return get_bit(TB_ENABLED);
    case TBM_IS_CHECKED: return get_bit(TB_CHECKED);
    case TBM_IS_PRESSED: return get_bit(TB_PRESSED);
    case TBM_IS_HIDDEN: return get_bit(TB_HIDDEN);
    case TBM_IS_INDETERMINATE: return get_bit(TB_INDETERMINATE);
    case TBM_SET_STATE: {
        const int i = t->index_of_id(id);
        if (i < 0)
            return 0;
        const unsigned before = t->buttons[i].state;
        // State and style are kept to their low 8 bits.
        t->buttons[i].state = static_cast<unsigned>(lparam) & 0xFF;
        if ((before ^ t->buttons[i].state) & TB_HIDDEN)
            t->hover_later();
        else if (before != t->buttons[i].state)
            t->repaint_id(id);
        return 1;
    }
    case TBM_GET_STATE: {
        const int i = t->index_of_id(id);
        return i < 0 ? -1 : static_cast<intptr_t>(t->buttons[i].state);
    }
    case TBM_DELETE:
        if (index < 0 || index >= count)
            return 0;
        // The hot and pressed ids are cleared so that the highlight and press tracking no longer
        // refer to the deleted button.
        if (t->buttons[index].id == t->hot_id)
            t->hot_id = 0;
        if (t->buttons[index].id == t->pressed_id)
            t->pressed_id = 0;
        t->buttons.erase(t->buttons.begin() + index);
        t->hover_later();
        return 1;
    case TBM_COUNT: return count;
    case TBM_INDEX_OF_ID: return t->index_of_id(id);
    case TBM_ITEM_RECT:
        if (index < 0 || index >= count || (t->buttons[index].state & TB_HIDDEN))
            return 0;
        // lparam is a QRect pointer, or null to only test that the item is shown.
        if (lparam)
            *reinterpret_cast<QRect*>(lparam) = t->buttons[index].rect;
        return 1;
    case TBM_SET_STYLE: {
        const int i = t->index_of_id(id);
        if (i < 0)
            return 0;
        t->buttons[i].style = static_cast<unsigned>(lparam) & 0xFF;
        t->repaint_id(id);
        return 1;
    }
    case TBM_GET_STYLE: {
        const int i = t->index_of_id(id);
        return i < 0 ? -1 : static_cast<intptr_t>(t->buttons[i].style);
    }
    case TBM_INDEX_OF_NAME:
        // lparam points to a std::string; null gives -1.
        return lparam ? toolbar_index_of_name(*reinterpret_cast<const std::string*>(lparam)) : -1;
    case TBM_MOVE: {
        const int to = static_cast<int>(lparam);
        if (index < 0 || index >= count || to < 0 || to >= count)
            return -1;
        // The index is erased and then the button is inserted at to in the shortened list, so to
        // is its final place: moving index 1 to 3 in [A,B,C,D] gives [A,C,D,B]. Returns to, or -1
        // for a bad index.
        ToolbarButton moving = std::move(t->buttons[index]);
        t->buttons.erase(t->buttons.begin() + index);
        t->buttons.insert(t->buttons.begin() + to, std::move(moving));
        t->hover_later();
        return to;
    }
    default:
        return 0;
    }
}

// ---- Built-in layout ----

int toolbar_build_default(int flag)
{
    ToolbarWindow* t = bar();
    if (!t)
        return 0;
    // One button per slot, all enabled. Separators get the names sep1, sep2… in order, and named
    // slots take their name, tip, width and icon from kSlots.
    std::vector<ToolbarButton> made;
    int strip_x = 0;
    int separator = 0;
    for (int slot = 0; slot < kToolbarSlots; ++slot) {
        ToolbarButton b;
        b.id = kToolbarFirstId + slot;
        b.state = TB_ENABLED;
        b.picture = std::to_string(slot);
        // Slot n's picture sits n*16 pixels into a 16-high strip; strip_x, by contrast, is the
        // running sum of the image widths before it.
        b.source = QRect(slot * 16, 0, 16, 16);
        b.strip_x = strip_x;
        if (!kSlots[slot].name) {
            b.image_index = -1;
            b.style = TB_SEPARATOR;
            char name[16];
            std::snprintf(name, sizeof name, "sep%d", ++separator);
            b.name = name;
        } else {
            b.image_index = slot;
            b.name = kSlots[slot].name;
            // The tip is the numbered text at a fixed base plus the slot.
            b.tip = text_load_string(5301 + slot);
            b.wide = kSlots[slot].wide ? 6 : 0;
            if (kSlots[slot].hidden)
                b.state |= TB_HIDDEN;
            b.icon = QIcon(QPixmap::fromImage(toolbar_builtin_image(slot)));
        }
        strip_x += b.image_width;
        made.push_back(std::move(b));
    }
    // A non-zero flag first deletes every existing button from the front (at most 1000); with 0,
    // the defaults are appended after any buttons already there.
    if (flag) {
        for (int k = 0; k < 1000 && !t->buttons.empty(); ++k)
            toolbar_message(TBM_DELETE, 0, 0);
    }
    t->hot_id = 0;
    t->pressed_id = 0;
    for (ToolbarButton& b : made)
        t->buttons.push_back(std::move(b));
    t->update();
    toolbar_show_connect_state();
    toolbar_show_remote_state();
    toolbar_update_arrange_buttons();
    // Built-in pairs are put in step with the program, and the notify and URL pairs start off.
    toolbar_show_notify_state(0);
    toolbar_show_urls_state(0);
    g_notify_state = 0;
    g_urls_state = 0;
    return 1;
}

// ---- State setters ----

int toolbar_show_one_of_three(int a, int b, int c)
{
    ToolbarWindow* t = bar();
    if (!t)
        return 0;
    // Slot a is enabled and shown; b and c are disabled and hidden. Passing the same slot as b and
    // c makes it a pair. Any button carrying those ids is affected.
    toolbar_message(TBM_ENABLE, kToolbarFirstId + a, 1);
    toolbar_message(TBM_HIDE, kToolbarFirstId + a, 0);
    for (int other : {b, c}) {
        toolbar_message(TBM_ENABLE, kToolbarFirstId + other, 0);
        toolbar_message(TBM_HIDE, kToolbarFirstId + other, 1);
    }
    t->update();
    return 1;
}

int toolbar_show_connect_state()
{
    Connection* conn = conn_current();
    const bool on = conn && (conn_is_connected(conn) || conn_is_connecting(conn));
    // Connected or connecting shows slot 1; otherwise slot 0 shows. Slot 2, the confirm button, is
    // hidden either way.
    return on ? toolbar_show_one_of_three(1, 0, 2) : toolbar_show_one_of_three(0, 1, 2);
}

int toolbar_show_remote_state()
{
    // Any one of the three remote options on shows slot 10 instead of slot 9.
    const bool on = opt(OPT_REMOTE_EVENTS) || opt(OPT_REMOTE_CTCPS) || opt(OPT_REMOTE_RAW);
    // A pair: the one shown, the other hidden.
    return on ? toolbar_show_one_of_three(10, 9, 9) : toolbar_show_one_of_three(9, 10, 10);
}

int toolbar_show_notify_state(int state)
{
    // 2 reapplies the remembered state; any other value stores 1 for non-zero and 0 for zero.
    if (state != 2)
        g_notify_state = state ? 1 : 0;
    return g_notify_state ? toolbar_show_one_of_three(24, 23, 23) : toolbar_show_one_of_three(23, 24, 24);
}

int toolbar_show_urls_state(int state)
{
    if (state != 2)
        g_urls_state = state ? 1 : 0;
    return g_urls_state ? toolbar_show_one_of_three(26, 25, 25) : toolbar_show_one_of_three(25, 26, 26);
}

int toolbar_update_arrange_buttons()
{
    ToolbarWindow* t = bar();
    if (!t)
        return 0;
    // Ids 1027–1030 are always enabled and shown, and 1031 follows the switchbar and treebar
    // options below.
    for (int id = 1027; id <= 1030; ++id) {
        toolbar_message(TBM_ENABLE, id, 1);
        toolbar_message(TBM_HIDE, id, 0);
    }
    // Minimised windows show no icons while a switchbar or treebar lists
    // them: arranging icons has nothing to do then.
    const bool useless = opt(OPT_SWITCHBAR_SHOWN) || opt(OPT_TREEBAR_SHOWN);
    toolbar_message(TBM_ENABLE, 1031, useless ? 0 : 1);
    toolbar_message(TBM_HIDE, 1031, useless ? 1 : 0);
    t->update();
    return 1;
}

// ---- Sizes ----

int toolbar_thickness()
{
    // The far edge of the last row as the layout placed it, and a pixel
    // more: rows step by the bar's tallest cell, so a sum of each row's
    // own height falls short of a lower row and cuts it off.
    ToolbarWindow* t = bar();
    const bool vert = vertical();
    int far = 0;
    if (t) {
        for (const ToolbarButton& b : t->buttons) {
            if ((b.state & TB_HIDDEN) || (b.style & TB_SEPARATOR) || b.rect.isEmpty())
                continue;
            far = std::max(far, vert ? b.rect.left() + b.rect.width() : b.rect.top() + b.rect.height());
        }
    }
    // An empty bar keeps at least 26 pixels. With the layout example above, row 1's bottom edge is
    // at 53, giving 54.
    return std::max(far, 26) + 1;
}

void toolbar_repaint()
{
    // Goes through hover_later, so a changed layout also refreshes the hot button.
    if (ToolbarWindow* t = bar())
        t->hover_later();
}

void toolbar_update_now()
{
    // Paints at once instead of waiting for the event loop.
    if (ToolbarWindow* t = bar())
        t->repaint();
}

bool toolbar_exists() { return bar() != nullptr; }

void toolbar_set_visible(bool shown)
{
    if (ToolbarWindow* t = bar())
        t->setVisible(shown);
}

// ---- Commands ----

void toolbar_button_command(int id)
{
    ToolbarWindow* t = bar();
    if (!t)
        return;
    const int i = t->index_of_id(id);
    // A button with an alias runs it as a script line in the current window and connection, with
    // the button's name as parameters and the button's script file when one is named and found.
    if (i >= 0 && !t->buttons[i].alias.empty()) {
        const ToolbarButton& b = t->buttons[i];
        const std::string line = b.alias;
        const std::string params = b.name;
        ScriptFile* script = b.script_file.empty() ? nullptr : remote_file_find(b.script_file, kRemoteScript);
        Connection* conn = conn_current();
        script_exec_line(conn_current_window(), line.c_str(), params.c_str(), 1, nullptr, script, conn);
        return;
    }
    // The connect trio. With no live connection, any of the three posts the connect command.
    if (id >= kToolbarFirstId && id <= kToolbarFirstId + 2) {
        Connection* conn = conn_current();
        const bool live = conn && (conn_is_connected(conn) || conn_is_connecting(conn));
        if (!live) {
            post_frame_command(101, kMenuLparam);
            return;
        }
        // With confirmation on, a first click on slot 0 or 1 shows the confirm slot 2 for 1.5 s; a
        // click on slot 2, or any click with the option off, posts the disconnect command.
        if (opt(OPT_CONFIRM_CONNECT_SECOND_CLICK) && id != kToolbarFirstId + 2) {
            toolbar_show_one_of_three(2, 0, 1);
            t->connect_timer.start();
            return;
        }
        t->connect_timer.stop();
        post_frame_command(102, kMenuLparam);
        return;
    }
    const int slot = id - kToolbarFirstId;
    // Slots with no command (0 in kSlots) do nothing here.
    if (slot < 0 || slot >= kToolbarSlots || !kSlots[slot].name || !kSlots[slot].command)
        return;
    post_frame_command(kSlots[slot].command, kSlots[slot].lparam);
    // Slot 31 is arrange in kSlots.
    if (slot == 31) {
        // A mouse move at the cursor brings the hot button back in step.
        QMetaObject::invokeMethod(
            t,
            [] {
                if (ToolbarWindow* w = bar()) {
                    const QPoint local = w->mapFromGlobal(QCursor::pos());
                    QMouseEvent move(QEvent::MouseMove, local, QCursor::pos(), Qt::NoButton, Qt::NoButton,
                                     Qt::NoModifier);
                    QApplication::sendEvent(w, &move);
                }
            },
            Qt::QueuedConnection);
    }
}

// ---- Creation ----

int toolbar_create()
{
    // Returns 1 at once when a toolbar already exists.
    if (toolbar_window)
        return 1;
    QWidget* owner = frame_window.data();
    auto* t = new ToolbarWindow(owner);
    // Stored before the build because toolbar_build_default finds the widget through bar().
    toolbar_window = t;
    // On failure the widget is deleted, and the QPointer reads null again.
    if (!toolbar_build_default(0)) {
        delete t;
        return 0;
    }
    bar_set_window(BAR_TOOLBAR, t);
    // Loaded after the bar is registered with bar_set_window.
    toolbar_file_load_at_start();
    // The file keeps the built-in pairs as they looked when it was saved
    // (connected, a catcher on): they show the program's state now.
    toolbar_show_connect_state();
    toolbar_show_remote_state();
    toolbar_update_arrange_buttons();
    // 2 keeps the remembered notify and URL states rather than setting them from an argument.
    toolbar_show_notify_state(2);
    toolbar_show_urls_state(2);
    // Shown only when the toolbar option is on.
    t->setVisible(opt(OPT_TOOLBAR_SHOWN) != 0);
    return 1;
}

void toolbar_install()
{
    // Each listener keeps its registration handle in a static int passed to add_once.
    static int making_listener = 0;
    // The handler reports failure as true when the toolbar could not be made.
    frame_bars_making.add_once(making_listener, kMakeToolbar, [] { return !toolbar_create(); });
    static int toggled_listener = 0;
    // A bar toggle that did not re-lay the frame refreshes the arrange buttons, which depend on
    // whether the switchbar or treebar is shown.
    frame_bar_toggled.add_once(toggled_listener, kBarToggledToolbar, [](OptionId, bool laid_out) {
        if (!laid_out)
            toolbar_update_arrange_buttons();
    });
    static int connect_listener = 0;
    frame_connect_toggled.add_once(connect_listener, kConnectToggledToolbar, [] { toolbar_show_connect_state(); });
    // The connect buttons once a link stage has settled.
    static int stage_listener = 0;
    irc_link_stage.add_once(stage_listener, kStageToolbar, [](int, Connection*) {
        // Queued so that it runs after the handlers of the current link stage have finished.
        QMetaObject::invokeMethod(qApp, [] {
            toolbar_show_connect_state();
            menu_update_connect_items();
        }, Qt::QueuedConnection);
    });
}
