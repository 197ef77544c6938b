// The window widget of every class of the window list and its MDI frame,
// with the calls they make into other parts of the program, and making a
// window record's editboxes (the controls themselves are in
// display/child_controls.h and display/list_box.h).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "display/child_controls.h"
#include "display/list_box.h"
#include "model/window_record.h"

class QPainter;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

// The window widget of every window class. Its object name is the class name.
class ChildWindow : public QWidget {
    Q_OBJECT
public:
    ChildWindow(const QString& class_name, QWidget* parent = nullptr);
    WindowRecord* record() const;
    QString className() const { return class_name_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString class_name_;
};

// The MDI frame of a child window: paints the activity frame while minimised.
class ChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit ChildFrame(QWidget* parent = nullptr);
    ~ChildFrame() override;
    // Whether the frame is on its way to minimised (Qt shows it in the
    // normal state for a moment on the way).
    bool minimising() const { return minimising_; }
    // The frame's system menu, made on first use: Qt's own entries (kept
    // from the start, so Qt keeps them enabled as the window's state goes)
    // with the window's entries at the top when it opens. A frame whose menu
    // is never opened does not pay for one.
    QMenu* system_menu();
    // After the frame was minimised: hidden and the next window brought up
    // as the window manager does it, while the bars list the windows.
    void settleMinimised();
    // Shows a new title on the title bar: at once when the last one went up
    // at least TextArea::kPaintGapMs ago, else the newest title given when
    // that gap is over (a busy channel's member count changes many times a
    // second, and each change repaints the title bar).
    void showTitle(const QString& title);
    // The title the title bar shows. A frame holds it itself: the toolkit's
    // title of the frame stays empty unless the frame is maximised, because
    // the MDI area measures the title of every frame (shaping its text to
    // shorten it to fit) each time any window is activated. Maximised, the
    // toolkit's title is this one, which the program's caption then shows.
    const QString& title() const { return title_; }
    // The title shown, or the newer one waiting to go up.
    QString newestTitle() const { return title_waiting_ ? waiting_title_ : title_; }
    // The title as the title bar's label of this width shows it (shortened
    // to fit); kept until the title, the width or the font changes.
    QString fittedTitle(const QFontMetrics& metrics, int width) const;
    // The caption's bytes while they hold formatting codes (the title bar
    // then paints them in their colours), else empty.
    void setCodedCaption(const QByteArray& bytes) { coded_caption_ = bytes; }
    const QByteArray& codedCaption() const { return coded_caption_; }
    // The place and size the frame last had in the normal state (empty
    // when it never was in it).
    QRect normalRect() const { return normal_rect_; }
    // Gives a minimised or maximised frame the place and size it takes when
    // it next leaves that state (by any route: a command, its buttons).
    void setRestoredRect(const QRect& rect);
    // Out of those states, moves the frame to that place (once).
    void takeRestoredRect();
    // While maximised, hands the title to the toolkit again, which shows it
    // in the program's caption.
    void resendMaximisedTitle();

protected:
    // The window widget's new title goes to showTitle().
    bool eventFilter(QObject* object, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The restored place is kept while the window is minimised or maximised.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The routes that open the system menu: the title bar (its icon), a
    // right click on it. While the option asks for Shift there, a right
    // click on the title bar without it rolls the window up to its title
    // bar, and the next one back down to the height it had.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void keep_normal_rect();
    // Takes a title: holds it, hands it to the toolkit while maximised and
    // repaints the title bar.
    void put_title(const QString& title);
    // The toolkit's title: this frame's while maximised, else empty.
    void sync_toolkit_title();
    void repaint_title_bar();
    bool in_title_bar(const QPointF& pos) const;
    // Whether a right click at the place with the keys held rolls the
    // window rather than opening its menu.
    bool right_click_rolls(const QPointF& pos, Qt::KeyboardModifiers keys) const;
    void roll();
    void tick_system_entries();
    bool minimising_ = false;
    // The user minimises the window from its title bar or its menu.
    bool user_minimise_ = false;
    // The buttons the frame shows in the program's menu bar while maximised.
    QPointer<QWidget> menu_bar_controls_;
    // When the title bar last took a title (on paint_clock_ms()); the newer
    // one that waits.
    long long title_shown_ms_ = -1000000;
    bool title_waiting_ = false;
    QString waiting_title_;
    QString title_;
    // Set while the frame itself sets the toolkit's title.
    bool syncing_title_ = false;
    // The last title fitted to the label, for the width and font it had.
    mutable QString fitted_;
    mutable QString fitted_of_;
    mutable int fitted_width_ = -1;
    mutable std::optional<QFontMetrics> fitted_metrics_;
    QByteArray coded_caption_;
    QRect normal_rect_;
    // A place given while minimised or maximised, taken on the way out.
    QRect restored_rect_;
    int title_round_ = 0;
    // Qt's entries while the menu waits: its move and size entries stay
    // (they start Qt's own keyboard move and resize); the others are made
    // with the menu.
    QList<QAction*> system_entries_;
    // The entries made with the menu: restore, minimise, maximise, close;
    // null until then (or when Qt's own were kept whole).
    QAction* made_entries_[4] = {};
};

// The title a window shows: the newest one given to its MDI frame (the title
// bar may take it a moment later), else its own window's title.
QString win_shown_title(QWidget* hwnd);

// The windows that follow the active connection took the one of the window
// just activated: what else follows the active connection (script dialogs)
// follows it too.
// A listener names its own priority beside itself.
extern Signal<void()> win_active_conn_followed;

// Whether the speech character is on (a window's system menu then offers
// its speech entries): a listener answers true. Without one it never is.
// A listener names its own priority beside itself.
extern Signal<bool()> speech_on_asked;


// Whether the frame runs hidden (put away to the tray icon): a listener
// answers true. Without one it never does.
enum FrameHiddenOrder {
    kFrameHiddenTray = 50,
};
extern Signal<bool()> frame_hidden_asked;

// (Re)creates the editbox (flag 1) and the second editbox (flag 2) keeping
// their text and selection. 0 on failure. A window that is not on screen
// yet gets a box it does not have when it first shows (or when anything
// needs the box first): until then the box's room is kept in the layout.
int win_create_editbox(WindowRecord* rec, int flags);
// Makes the boxes a window is still waiting for, and lays the window out.
// 1 when a box was made.
int win_make_later_editboxes(WindowRecord* rec);
// The same once the window is on screen (shown and not minimised).
int win_make_editboxes_if_seen(WindowRecord* rec);
// A window that is off screen (minimised, hidden or wholly behind a
// maximised active window) gives up the boxes that hold nothing to keep:
// empty, with no edit to undo, without the focus. They come back as the
// boxes of a window not yet shown do (win_make_editboxes_if_seen). 1 when
// a box was given up.
int win_release_unseen_editboxes(WindowRecord* rec);
// The windows that came out from behind a maximised window make the boxes
// they gave up.
void win_make_uncovered_editboxes();
// Re-creates the input boxes and lays the window out, keeping the focus in
// the first box when it was in the window.
void editbox_relayout(WindowRecord* rec, int flags);
// Listens to the protocol: the own prefix in a channel changed (the input
// boxes are made again).
void child_widgets_install();
