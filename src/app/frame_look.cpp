// The look of the frame and its windows.
#include "app/frame_look.h"

#include "app/child_widgets.h"
#include "app/child_window.h"
#include "app/mdi_client.h"
#include "app/startup.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/encodings.h"
#include "core/text_limits.h"
#include "core/text_buffer.h"
#include "irc/dispatch/captions.h"
#include "display/draw.h"
#include "display/flashing.h"
#include "display/font_fallback.h"
#include "platform/platform_utils.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <QWindow>

#include <langinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Read only by lang_options_load, and only when one of "sjis", "multibyte" or "mbed" is missing or
// negative.
std::string lang_codeset_override;
// Replaced as a whole by styles_load; frame_style_colours reads its color field.
VisualStyleSettings visual_style;

namespace {

// Reads one key of the main settings file through ini_read, with def passed as the default and a
// limit of 1024.
std::string read_main(const char* section, const char* key, const char* def)
{
    std::string out;
    ini_read(section, key, def, out, 1024, main_ini_path);
    return out;
}

// atoi gives 0 for text that is not a number, so such a value reads as 0 and not as def; a def of
// "-1" comes back as -1 only when the default is used.
int read_int(const char* section, const char* key, const char* def)
{
    return std::atoi(read_main(section, key, def).c_str());
}

void write_int(const char* section, const char* key, int value)
{
    ini_write(section, key, std::to_string(value).c_str(), main_ini_path);
}

// Normalises a code-set name for comparison: upper case, with hyphens and underscores dropped, so
// "Shift_JIS" becomes "SHIFTJIS" and "euc-kr" becomes "EUCKR".
std::string upper(std::string s)
{
    text_upper(s);
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
    return s;
}

// Double-byte code sets, and whether the set is the Japanese Shift-JIS one.
bool codeset_double_byte(const std::string& set, bool* shift_jis)
{
    // Normalised spellings only, as upper() produces them; the first five are the Shift-JIS
    // spellings, which also set *shift_jis.
    static const char* const kSets[] = {"SHIFTJIS", "SJIS", "CP932", "MSKANJI", "WINDOWS31J", "EUCJP",
                                        "EUCKR", "CP949", "UHC", "GBK", "GB2312", "CP936", "GB18030",
                                        "BIG5", "BIG5HKSCS", "CP950"};
    const std::string u = upper(set);
    *shift_jis = u == "SHIFTJIS" || u == "SJIS" || u == "CP932" || u == "MSKANJI" || u == "WINDOWS31J";
    for (const char* s : kSets)
        if (u == s)
            return true;
    return false;
}

// True only under a QApplication; under a bare QCoreApplication, or with none, the palette, style
// and focus calls below are skipped.
bool has_gui()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Set by theme_load; theme_unset_window_theme does nothing while it is 0.
int g_theme_bound = 0;

}  // namespace

// ---- Section "language" ----

void lang_options_load()
{
    // An old key "enabled" in section "sjis" is converted once: "yes" in any case turns both
    // "sjis" and "multibyte" on, any other value turns both off. The old section is then removed,
    // so this step finds nothing next time.
    std::string old = read_main("sjis", "enabled", "");
    if (!old.empty()) {
        ini_write("sjis", nullptr, nullptr, main_ini_path);
        const int on = text_equal_nocase(old, "yes") ? 1 : 0;
        write_int("language", "sjis", on);
        write_int("language", "multibyte", on);
    }
    // -1 marks a missing value. The three values are read one by one but decided together.
    int sjis = read_int("language", "sjis", "-1");
    int multibyte = read_int("language", "multibyte", "-1");
    int mbed = read_int("language", "mbed", "-1");
    // If any of the three is missing or negative, all three are decided again from the code set,
    // and values that were present are overwritten. For example, sjis=1 with "mbed" absent under a
    // UTF-8 locale ends as sjis 0, multibyte 0, mbed 1.
    if (sjis < 0 || multibyte < 0 || mbed < 0) {
        const std::string set = lang_codeset_override.empty() ? std::string(nl_langinfo(CODESET))
                                                              : lang_codeset_override;
        bool shift_jis = false;
        // "Shift_JIS" normalises to SHIFTJIS and gives sjis 1, multibyte 1; "EUC-KR" gives sjis 0,
        // multibyte 1; "UTF-8" matches no entry and gives 0 for both.
        if (codeset_double_byte(set, &shift_jis)) {
            sjis = shift_jis ? 1 : 0;
            multibyte = 1;
        } else {
            sjis = 0;
            multibyte = 0;
        }
        mbed = 1;
    }
    // Any non-zero stored value counts as on, so a stored 2 becomes 1.
    main_settings.lang_sjis = sjis ? 1 : 0;
    main_settings.lang_mbed = mbed ? 1 : 0;
    lang_setting_multibyte = multibyte ? 1 : 0;
    // "utf" and "linking" default to on when absent. "linking" is passed on as read and is not
    // reduced to 0 or 1.
    lang_setting_utf = read_int("language", "utf", "1") ? 1 : 0;
    fontlink_set_option(read_int("language", "linking", "1"));
}

// ---- Section "styles" ----

void styles_load()
{
    VisualStyleSettings s;
    s.thin = read_int("styles", "thin", "1");
    // A value outside 0..3 falls back to 1. Text that is not a number reads as 0, which is in
    // range and means no border.
    if (s.thin < 0 || s.thin > 3)
        s.thin = 1;
    s.font = read_int("styles", "font", "1");
    std::string colour = read_main("styles", "color", "default");
    // Only plain decimal digits, at most ten of them, are accepted, and the result is masked to
    // the low 24 bits. "default", an empty value, a sign or hex text leave -1. For example,
    // "4294967295" masks to 16777215 and "16777216" masks to 0.
    if (!colour.empty() && !text_equal_nocase(colour, "default") &&
        colour.find_first_not_of("0123456789") == std::string::npos && colour.size() <= 10)
        s.color = static_cast<long>(std::strtoul(colour.c_str(), nullptr, 10) & 0x00FFFFFFul);
    s.size = read_int("styles", "size", "2");
    if (s.size < 1 || s.size > 5)
        s.size = 2;
    // Not range-checked: any value read is kept.
    s.buttons = read_int("styles", "buttons", "0");
    visual_style = s;
    // The border option follows "thin" on every load.
    win_border_option = s.thin;
}

void frame_style_colours(QColor* light, QColor* dark)
{
    // A set colour is 0x00BBGGRR, so 0x0000FF splits into red 255, green 0, blue 0. The light
    // shade is QColor::lighter(150) of it, and the dark one is the colour itself.
    if (visual_style.color >= 0) {
        const auto rgb = static_cast<ColorRgb>(visual_style.color);
        const QColor c(color_rgb_red(rgb), color_rgb_green(rgb), color_rgb_blue(rgb));
        *dark = c;
        *light = c.lighter(150);
        return;
    }
    // Without a GUI application, a default-constructed palette supplies light and dark.
    const QPalette pal = has_gui() ? QApplication::palette() : QPalette();
    *light = pal.color(QPalette::Light);
    *dark = pal.color(QPalette::Dark);
}

// ---- The screen ----

// ---- Captions ----

QString caption_display_text(WindowRecord* rec, const std::string& text)
{
    // Formatting codes are stripped first. The erase then drops CR, LF and 0x0F bytes so that the
    // title stays on one line.
    std::string shown = text;
    text_strip_codes(shown, 31);
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [](char c) { return c == '\n' || c == '\r' || c == '\x0F'; }),
                shown.end());
    // The text is cut in bytes, before it is decoded.
    if (shown.size() > kLongText)
        shown.resize(kLongText);
    // With a record, the window's own rules decide UTF-8 and the code page. Without one, the text
    // is UTF-8 only when the utf setting is on and utf8_detect returns 2, and the code page is 0.
    const int utf8 = rec ? draw_line_is_utf8(rec, shown) : (lang_setting_utf && utf8_detect(shown) == 2);
    return display_decode(shown, utf8, rec ? draw_window_codepage(rec) : 0);
}

namespace {

// Name of the dynamic property on the window widget that keeps the raw caption bytes;
// caption_reshow and caption_get read it back.
const char* const kCaptionProperty = "kestCaption";

// True when any byte is a formatting code. Only then does caption_set hand the bytes to the
// ChildFrame for the style to paint.
bool has_codes(const std::string& text)
{
    for (unsigned char c : text)
        if (is_format_code(c))
            return true;
    return false;
}

// An MDI frame's title bar takes the title at its own pace (ChildFrame).
void show_title(QWidget* hwnd, const QString& shown)
{
    // A ChildFrame takes the title through showTitle. Any other container gets setWindowTitle, and
    // only when the title differs.
    QWidget* frame = win_container(hwnd);
    if (auto* child = qobject_cast<ChildFrame*>(frame))
        child->showTitle(shown);
    else if (frame->windowTitle() != shown)
        frame->setWindowTitle(shown);
    // The inner window also carries the title when it is not its own container.
    if (frame != hwnd && hwnd->windowTitle() != shown)
        hwnd->setWindowTitle(shown);
}

}  // namespace

// A null record, or a record without a widget, does nothing.
void caption_set(WindowRecord* rec, const std::string& text)
{
    if (!rec)
        return;
    QWidget* hwnd = rec->hwnd.get();
    if (!hwnd)
        return;
    // The property, the coded caption and the shown title all come from the same cut bytes, so
    // caption_get can later match the kept bytes against the shown title.
    const std::string cut = text.size() > kLongText ? text.substr(0, kLongText) : text;
    const QByteArray bytes(cut.data(), static_cast<qsizetype>(cut.size()));
    // The bytes are kept and handed to the frame before the title changes, so the style already
    // has them when it paints the new title.
    hwnd->setProperty(kCaptionProperty, bytes);
    if (auto* frame = qobject_cast<ChildFrame*>(win_container(hwnd)))
        frame->setCodedCaption(has_codes(cut) ? bytes : QByteArray());
    show_title(hwnd, caption_display_text(rec, cut));
}

void caption_reshow(WindowRecord* rec)
{
    QWidget* hwnd = rec ? rec->hwnd.get() : nullptr;
    if (!hwnd)
        return;
    const QByteArray kept = hwnd->property(kCaptionProperty).toByteArray();
    // Nothing is done when no bytes were ever kept on the window.
    if (!kept.isNull())
        caption_set(rec, std::string(kept.constData(), static_cast<std::size_t>(kept.size())));
}

std::string caption_get(WindowRecord* rec)
{
    QWidget* hwnd = rec ? rec->hwnd.get() : nullptr;
    if (!hwnd)
        return std::string();
    const QString title = win_shown_title(hwnd);
    const QByteArray kept = hwnd->property(kCaptionProperty).toByteArray();
    // The kept bytes win only while decoding them gives exactly the title shown now. If something
    // else has retitled the window, the shown title is returned instead, as UTF-8 and cut to
    // kLongText bytes.
    if (!kept.isNull()) {
        std::string bytes(kept.constData(), static_cast<std::size_t>(kept.size()));
        if (caption_display_text(rec, bytes) == title)
            return bytes;
    }
    std::string shown = title.toStdString();
    if (shown.size() > kLongText)
        shown.resize(kLongText);
    return shown;
}

namespace {

// The caption of the window maximised in the frame, whose buttons then sit
// in the frame's menu bar; empty when none is.
QString maximised_caption(QWidget* frame)
{
    // Empty unless the frame is a QMainWindow with a QMenuBar, the MDI area lives in that frame,
    // and its current subwindow is a ChildFrame that is maximised and not hidden.
    auto* main = qobject_cast<QMainWindow*>(frame);
    if (!main || !qobject_cast<QMenuBar*>(main->menuWidget()))
        return QString();
    QMdiArea* area = mdi_client();
    if (!area || area->window() != frame)
        return QString();
    auto* child = qobject_cast<ChildFrame*>(area->currentSubWindow());
    if (!child || !child->isMaximized() || child->isHidden())
        return QString();
    return child->title();
}

QString frame_shown_title()
{
    QWidget* frame = win_frame_handle();
    // For example, a frame title "App" with a maximised window captioned "#chan" gives "App -
    // [#chan]".
    QString shown = caption_display_text(nullptr, frame_title());
    const QString caption = frame ? maximised_caption(frame) : QString();
    if (!caption.isEmpty())
        shown += QStringLiteral(" - [") + caption + QLatin1Char(']');
    return shown;
}

}  // namespace

void frame_caption_refresh()
{
    QWidget* frame = win_frame_handle();
    if (!frame)
        return;
    const QString shown = frame_shown_title();
    if (frame->windowTitle() != shown)
        frame->setWindowTitle(shown);
}

void frame_caption_follow()
{
    // A flash shows its own title until it ends and puts this one back.
    QWidget* frame = win_frame_handle();
    if (frame && !flash_find(frame))
        frame_caption_refresh();
}

namespace {

// The program's style with the MDI frames' captions painted by the program
// when they hold formatting codes; every other part as the style draws it.
class CaptionStyle : public QProxyStyle {
public:
    // QProxyStyle builds a fresh base style from the key, so the frames draw as the named style
    // does, except for the two calls overridden below.
    explicit CaptionStyle(const QString& key) : QProxyStyle(key) {}

    // The frames' menu and title-bar icons come shared from the program's
    // style, as they do for a frame of that style.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        // Requests without an option go to the application style, so the icons match those of the
        // frame. With an option, or when this proxy is itself the application style, the base
        // style answers; the second case keeps the call from coming back here.
        QStyle* shared = QApplication::style();
        if (!option && shared && shared != this)
            return shared->standardIcon(which, option, widget);
        return QProxyStyle::standardIcon(which, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        // Only title bars of ChildFrame widgets are touched; every other control passes straight
        // to the base style.
        const auto* frame = control == CC_TitleBar ? qobject_cast<const ChildFrame*>(widget) : nullptr;
        // A frame holds its own title (the toolkit's is empty): the label
        // shows it, shortened to fit as the toolkit would.
        QStyleOptionTitleBar titled;
        if (const auto* given = frame ? qstyleoption_cast<const QStyleOptionTitleBar*>(option) : nullptr;
            given && given->text.isEmpty() && !frame->title().isEmpty()) {
            titled = *given;
            titled.text = frame->title();
            // The label width is measured with the full title before it is shortened. For example,
            // a 120-pixel label gets the title as fittedTitle shortens it to 120 pixels.
            const int width = subControlRect(control, &titled, SC_TitleBarLabel, widget).width();
            titled.text = frame->fittedTitle(titled.fontMetrics, width);
            option = &titled;
        }
        // Painting the caption here needs a coded caption (one with formatting codes) and a
        // title-bar option.
        const auto* bar = frame && !frame->codedCaption().isEmpty()
                              ? qstyleoption_cast<const QStyleOptionTitleBar*>(option)
                              : nullptr;
        if (!bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        WindowRecord* rec = win_record_of(frame->widget());
        const QByteArray& coded = frame->codedCaption();
        const std::string bytes(coded.constData(), static_cast<std::size_t>(coded.size()));
        // The title bar may still show an older title (a new one waits for
        // its turn): only the caption it shows is painted here, also when
        // the frame has shortened it to fit.
        const QString full = caption_display_text(rec, bytes);
        const QString& shown = bar->text;
        // For example, a full caption "#chan topic" shown as "#chan t…" drops the ellipsis to give
        // "#chan t", which is a prefix of full, so the coded bytes are painted. A shown older
        // title matches neither test and is drawn by the base style.
        const bool elided = shown.endsWith(QChar(0x2026)) && full.startsWith(shown.chopped(1));
        if (full != shown && !elided) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The base style draws the bar with an empty label. The coded caption is then painted into
        // the label rectangle the style reports for that option.
        QStyleOptionTitleBar plain(*bar);
        plain.text.clear();
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
        const QRect label = subControlRect(control, &plain, SC_TitleBarLabel, widget);
        const bool active = (bar->state & State_Active) != 0;
        // An active bar uses the palette's highlighted text colour and an inactive one the window
        // text colour; caption_paint uses it for the uncoloured parts.
        const QColor text = bar->palette.color(active ? QPalette::HighlightedText : QPalette::WindowText);
        // The style's own captions: centred in the Fusion look, from the
        // left in the others.
        const bool fusion = baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
        // caption_paint changes the painter's font and pen; save and restore keep those changes
        // from reaching later drawing.
        painter->save();
        // Fusion gets a one-pixel offset down and right, with centring. Other styles get a
        // two-pixel inset from the left.
        caption_paint(*painter, fusion ? label.adjusted(1, 1, 1, 1) : label.adjusted(2, 0, 0, 0), bytes, rec, text,
                      fusion);
        painter->restore();
    }
};

}  // namespace

// One proxy serves the process. It is parented to qApp and deleted with it; the QPointer sees that
// deletion, and a later call builds a new one. The style name is taken at creation, so later
// changes of the application style leave this proxy as it is.
QStyle* caption_style()
{
    if (!has_gui())
        return nullptr;
    static QPointer<QStyle> style;
    if (!style) {
        style = new CaptionStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style.data();
}

int caption_paint(QPainter& painter, const QRect& label, const std::string& bytes, WindowRecord* rec,
                  const QColor& text_colour, bool centred)
{
    // The plain text takes the palette's white or black, whichever is the
    // caption's own colour, so that a code back to the default returns to it.
    const int def_fg = text_colour.lightness() > 127 ? 0 : 1;
    const int def_bg = def_fg ^ 1;
    FormatState st = format_state_for(def_fg, def_bg);
    std::vector<FormatRun> runs;
    format_split_runs(bytes, 0, st, def_fg, def_bg, 0, runs);
    const int utf8 = draw_line_is_utf8(rec, bytes);
    const int codepage = rec ? draw_window_codepage(rec) : 0;
    struct Piece {
        QString text;
        QFont font;
        QColor fg, bg;
        int width;
    };
    std::vector<Piece> pieces;
    pieces.reserve(runs.size());
    const QFont base = painter.font();
    int total = 0;
    for (const FormatRun& run : runs) {
        Piece piece;
        // Each run is decoded on its own, using the whole caption's UTF-8 decision and code page.
        // CR and LF are then removed, and runs left empty are dropped.
        piece.text = display_decode(std::string_view(bytes).substr(run.start, run.length), utf8, codepage);
        piece.text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (piece.text.isEmpty())
            continue;
        // Reverse swaps the colours before the defaults are mapped, so a reversed default run
        // paints the background in the text colour.
        int fg = run.state.fg, bg = run.state.bg;
        if (run.state.reverse)
            std::swap(fg, bg);
        // A colour equal to the default foreground takes the caller's text colour, not the
        // palette's. The default background leaves bg invalid, so that box is not filled.
        piece.fg = fg == def_fg ? text_colour : draw_palette_colour(fg);
        if (bg != def_bg)
            piece.bg = bg == def_fg ? text_colour : draw_palette_colour(bg);
        piece.font = run.state.bold || run.state.underline ? draw_font_variant(base, run.state.bold, run.state.underline)
                                                           : base;
        // Widths are measured before anything is placed, so the total can decide centring.
        piece.width = QFontMetrics(piece.font).horizontalAdvance(piece.text);
        total += piece.width;
        pieces.push_back(std::move(piece));
    }
    int x = label.left();
    // The text is centred only when all of it fits. For example, a label 200 wide with a total of
    // 150 starts 25 pixels in; otherwise drawing starts at the left.
    if (centred && total <= label.width())
        x += (label.width() - total) / 2;
    // QRect::right() is left + width - 1, so the +1 makes right an exclusive edge.
    const int right = label.right() + 1;
    int drawn = 0;
    for (Piece& piece : pieces) {
        if (x >= right)
            break;
        const QFontMetrics fm(piece.font);
        // A piece that crosses the edge is elided to the room left. Each later piece is elided in
        // turn, or skipped once x reaches the edge.
        if (x + piece.width > right) {
            piece.text = fm.elidedText(piece.text, Qt::ElideRight, right - x);
            piece.width = fm.horizontalAdvance(piece.text);
        }
        const QRect box(x, label.top(), piece.width, label.height());
        if (piece.bg.isValid())
            painter.fillRect(box, piece.bg);
        painter.setFont(piece.font);
        painter.setPen(piece.fg);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.text);
        x += piece.width;
        // drawn adds up only the widths actually painted, after eliding, so it can be less than
        // total.
        drawn += piece.width;
    }
    // The caller's font is put back; the pen is left as the last piece set it.
    painter.setFont(base);
    return drawn;
}

void captions_repaint()
{
    // Every listed window's container is updated, then the frame; no check is made of which
    // caption changed.
    for (WindowRecord* rec = win_list; rec; rec = rec->next)
        if (QWidget* w = rec->hwnd.get())
            win_container(w)->update();
    if (QWidget* frame = win_frame_handle())
        frame->update();
}

int focus_elsewhere()
{
    if (!has_gui())
        return 0;
    // The focus widget's top-level window is used, else the active window. The result is 0 when
    // there is none, when it is the frame's window, or when any listed window lives in it.
    QWidget* focus = QApplication::focusWidget();
    QWidget* top = focus ? focus->window() : QApplication::activeWindow();
    if (!top)
        return 0;
    if (QWidget* frame = win_frame_handle(); frame && top == frame->window())
        return 0;
    for (WindowRecord* rec = win_list; rec; rec = rec->next)
        if (QWidget* w = rec->hwnd.get(); w && w->window() == top)
            return 0;
    return 1;
}

// ---- Visual styles ----

int theme_load()
{
    // Only records whether a GUI application with a style exists.
    g_theme_bound = has_gui() && QApplication::style() ? 1 : 0;
    return g_theme_bound;
}

int theme_unset_window_theme(QWidget* control)
{
    if (!control || !g_theme_bound)
        return 0;
    // One plain style for every such control, kept by the application.
    static QPointer<QStyle> plain;
    // Created once and parented to qApp. If QStyleFactory has no "Windows" style, the control is
    // left unchanged and 0 is returned.
    if (!plain) {
        plain = QStyleFactory::create(QStringLiteral("Windows"));
        if (!plain)
            return 0;
        plain->setParent(qApp);
    }
    control->setStyle(plain);
    // Qt's setStyle does not pass on to children, so each child that exists now is set here;
    // children added later keep their own style.
    for (QWidget* child : control->findChildren<QWidget*>())
        child->setStyle(plain);
    return 1;
}

void frame_look_install()
{
    // Each listener slot is a static int handed to add_once, so repeated installs pass the same
    // slot.
    static int language_listener = 0;
    static int style_listener = 0;
    settings_loaded.add_once(language_listener, kLoadLanguage, [](SettingsLoad&) { lang_options_load(); });
    settings_loaded.add_once(style_listener, kLoadStyles, [](SettingsLoad&) { styles_load(); });
    static int title_listener = 0;
    frame_title_changed.add_once(title_listener, kFrameTitleCaptions, frame_caption_refresh);
    static int caption_listener = 0;
    caption_changed.add_once(caption_listener, kCaptionChangedWindow, caption_set);
}
