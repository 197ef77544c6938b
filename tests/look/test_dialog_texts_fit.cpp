// Every dialog template and every page of the options dialog, opened as the
// program opens them, in the font the program draws them with: each label's,
// button's and box's text fits the room its control gives it, no two
// controls' visible texts run into each other or into a field, and no "&"
// or hidden-mnemonic marker shows; every mnemonic is one key of a Turkish
// keyboard, taken by one control only; Tab reaches every control, down
// each column. The templates are found in the
// program's own template table after the subsystems are installed, the
// pages from the options dialog's category list.
#include <gtest/gtest.h>

#define KEST_TEST_WIDGETS
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QMap>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <QImage>
#include <QPainter>

#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "program/subsystems.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "model/connection.h"
#include "app/dialog_opener.h"
#include "options/options_dialog.h"
#include "options/options_page.h"
#include "platform/platform_utils.h"
#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/window_fixture.h"
#include "app/editbox_options_dialog.h"
#include "app/events_dialog.h"
#include "app/frame_menu.h"
#include "app/highlight_dialog.h"
#include "app/nicklist_options_dialog.h"
#include "app/ssl_prompts.h"
#include "app/watcher_dialog.h"
#include "tools/channels_folder_dialog.h"
#include "tools/channels_list_options.h"
#include "display/logging.h"
#include "tools/control_pages.h"
#include "tools/log_viewer_dialog.h"
#include "tools/play_center.h"
#include "tools/script_editor_dialogs.h"
#include "tools/url_list_window.h"
#include "tools/notify_pages.h"

namespace {

// The text a control shows: a mnemonic "&" is drawn as an underline and
// "&&" as one "&" where the control takes mnemonics; elsewhere every "&"
// shows as it stands.
QString shown_text(const QString& text, bool takes_mnemonic)
{
    if (!takes_mnemonic)
        return text;
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

// What one control draws: its text as shown and where the text (with a
// check box's or radio button's mark) lies, in the dialog's coordinates.
struct Drawn {
    QWidget* widget = nullptr;
    QString name;     // for the report: the id and the text
    QString shown;
    QRect ink;        // where the text is drawn (a field: its whole place)
    bool field = false;   // an edit field, list or combo box: no text of another control may lie on it
};

QString describe(QWidget* w, const QString& text)
{
    return QStringLiteral("control %1 \"%2\"").arg(w->property("controlId").toInt()).arg(text);
}

// The problems of one control whose text does not fit, or that shows a
// mnemonic mark; adds what it draws to `drawn`.
void judge_control(QWidget* w, QStringList& problems, std::vector<Drawn>& drawn)
{
    const QFontMetrics fm(w->font());
    const QRect place = w->geometry();
    auto add = [&](const QString& shown, const QRect& ink, bool field) {
        drawn.push_back({w, describe(w, shown), shown, ink, field});
    };
    auto mark_check = [&](const QString& raw, const QString& shown) {
        if (raw.contains(QChar(kDlgHiddenMnemonic)))
            problems << describe(w, raw) + " shows the hidden-mnemonic marker";
        if (shown.contains(QLatin1Char('&')) && !raw.contains(QStringLiteral("&&")))
            problems << describe(w, raw) + " shows its \"&\"";
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return;
        QString raw = label->text();
        if (Qt::mightBeRichText(raw) || label->textFormat() == Qt::RichText) {
            QTextDocument doc;
            doc.setHtml(raw);
            raw = doc.toPlainText();
        }
        const QString shown = shown_text(raw, label->buddy() != nullptr);
        mark_check(raw, shown);
        const QRect room = label->contentsRect().translated(place.topLeft());
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // Laid out without limits, the text needs this much; a word that is
        // wider than the room cannot wrap and is cut.
        const QRect need = fm.boundingRect(QRect(room.left(), room.top(), room.width(), 100000), flags, shown);
        if (need.width() > room.width() || need.height() > room.height())
            problems << describe(w, shown) +
                            QStringLiteral(" needs %1x%2 and gets %3x%4").arg(need.width()).arg(need.height())
                                .arg(room.width()).arg(room.height());
        add(shown, need.intersected(QRect(room.left(), room.top(), std::max(need.width(), room.width()), need.height())), false);
        return;
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty())
            return;
        const QString shown = shown_text(box->title(), true);
        mark_check(box->title(), shown);
        const int need = fm.horizontalAdvance(shown) + 2 * fm.averageCharWidth();
        if (need > place.width())
            problems << describe(w, shown) + QStringLiteral(" title needs %1 and gets %2").arg(need).arg(place.width());
        add(shown, QRect(place.left(), place.top(), need, fm.height()), false);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return;
        const QString shown = shown_text(button->text(), true);
        mark_check(button->text(), shown);
        int need = 0;
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            need = button->sizeHint().width();
        } else {
            // The text is drawn inside the button's frame, a few pixels in.
            need = fm.horizontalAdvance(shown) + 2 * (button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2);
        }
        const int lines = shown.count(QLatin1Char('\n')) + 1;
        if (need > place.width() || lines * fm.height() > place.height() + 2)
            problems << describe(w, shown) + QStringLiteral(" needs %1 and gets %2").arg(need).arg(place.width());
        const bool push = qobject_cast<QPushButton*>(w) != nullptr;
        add(shown, push ? place : QRect(place.left(), place.top(), need, place.height()), push);
        return;
    }
    if (auto* view = qobject_cast<QTreeWidget*>(w)) {
        QHeaderView* header = view->header();
        if (!view->isHeaderHidden()) {
            for (int col = 0; col < view->columnCount(); ++col) {
                if (header->isSectionHidden(col) || header->sectionSize(col) == 0)
                    continue;
                const QString title = view->headerItem()->text(col);
                const int need = fm.horizontalAdvance(title) + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                if (need > header->sectionSize(col))
                    problems << describe(w, title) +
                                    QStringLiteral(" column needs %1 and gets %2").arg(need).arg(header->sectionSize(col));
            }
        }
    }
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractScrollArea*>(w))
        add(QString(), place, true);
}

// Every visible control of the dialog judged alone, then in pairs: the text
// of one control may not lie on another's text or on a field.
QStringList judge(QDialog* dialog)
{
    QStringList problems;
    std::vector<Drawn> drawn;
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w->geometry().isEmpty())
            continue;
        judge_control(w, problems, drawn);
    }
    // A button may stand inside a frame or outside it, not across its line,
    // which runs between the middle of the box's title and its contents.
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        if (!box->isVisible() || box->title().isEmpty())
            continue;
        const QRect place_of_box = box->geometry();
        const int title_middle = place_of_box.top() + QFontMetrics(box->font()).height() / 2;
        const int contents_top = place_of_box.top() + box->contentsRect().top();
        for (QPushButton* button : dialog->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            const QRect place = button->geometry();
            if (!button->isVisible() || place.right() < place_of_box.left() || place.left() > place_of_box.right())
                continue;
            if (place.top() < contents_top && place.bottom() > title_middle && place.bottom() < place_of_box.bottom())
                problems << describe(button, shown_text(button->text(), true)) + " stands across the frame of " +
                                describe(box, shown_text(box->title(), true));
        }
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            const Drawn& a = drawn[i];
            const Drawn& b = drawn[j];
            // Two buttons that read the same leave the user to guess.
            if (qobject_cast<QPushButton*>(a.widget) && qobject_cast<QPushButton*>(b.widget) && !a.shown.isEmpty() &&
                a.shown == b.shown)
                problems << a.name + " reads the same as " + b.name;
            if (a.field && b.field)
                continue;   // fields side by side are a layout question, not text
            if (a.ink.intersects(b.ink))
                problems << a.name + " runs into " + b.name;
        }
    }
    return problems;
}

// Every text the user reads in a dialog: its title, the texts of its
// labels, buttons and boxes, the entries of its combo boxes and lists and
// the titles of its list columns, each without its mnemonic mark.
QStringList shown_texts(QDialog& d)
{
    QStringList out{d.windowTitle()};
    auto add = [&](const QString& text) { out << shown_text(text, true); };
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            QTextDocument doc;
            doc.setHtml(label->text());
            add(Qt::mightBeRichText(label->text()) ? doc.toPlainText() : label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(button->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            add(box->title());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (!combo->isEditable())
                for (int i = 0; i < combo->count(); ++i)
                    add(combo->itemText(i));
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                add(list->item(i)->text());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            if (!tree->isHeaderHidden())
                for (int col = 0; col < tree->columnCount(); ++col)
                    add(tree->headerItem()->text(col));
        }
    }
    return out;
}

// A text as compared with the string table: without its mnemonic mark,
// blanks at its ends and a closing colon or ellipsis.
QString bare(const QString& text)
{
    QString t = shown_text(text, true).trimmed();
    while (t.endsWith(QLatin1Char(':')) || t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.trimmed();
}

// Every entry of the program's string table, bare.
QSet<QString> string_table_texts()
{
    QSet<QString> texts;
    for (int id = 0; id < 20000; ++id) {
        const QString t = bare(QString::fromUtf8(text_load_string(id)));
        if (!t.isEmpty())
            texts.insert(t);
    }
    return texts;
}

// Names the program shows as they are everywhere, and texts the program is
// given in English: column titles of the notify and folder lists, the
// windows' names, the send dialog's title, the file-type rule every other
// rule falls back to and the switchbar's row count that follows the width.
bool given_text(const QString& t)
{
    static const QSet<QString> given{
        QStringLiteral("Nick"),        QStringLiteral("Network"),       QStringLiteral("Note"),
        QStringLiteral("Data"),        QStringLiteral("Type"),          QStringLiteral("Folder"),
        QStringLiteral("Main folder"), QStringLiteral("Kest DCC Send"), QStringLiteral("Channels List"),
        QStringLiteral("Notify List"), QStringLiteral("Urls List"),     QStringLiteral("Links List"),
        QStringLiteral("Kest Classic"), QStringLiteral("default"),       QStringLiteral("Auto"),
        QStringLiteral("File Server Uyarısı"),
    };
    return given.contains(t);
}

// Whether a shown text reads in Turkish, is a string-table entry or is given
// as it stands. A text that holds a common English word fails: the words
// below are English and no Turkish word of the interface.
bool turkish_or_given(const QString& text, const QSet<QString>& table)
{
    const QString t = bare(text);
    if (t.isEmpty() || table.contains(t) || given_text(t))
        return true;
    static const QSet<QString> english{
        "the",      "of",      "and",     "or",       "to",      "in",      "for",
        "with",     "from",    "by",      "is",       "are",     "be",      "no",      "not",     "cannot",
        "can",      "set",     "open",    "close",    "list",    "lists",   "folder",  "folders", "type",
        "types",    "main",    "file",    "files",    "send",    "get",     "window",  "windows", "channel",
        "channels", "query",   "note",    "network",  "name",    "size",    "date",    "add",     "edit",
        "delete",   "remove",  "cancel",  "yes",      "apply",   "help",    "options", "settings", "color",
        "colour",   "ignore",  "user",    "users",    "show",    "hide",    "enable",  "disable", "auto",
        "accept",   "reject",  "decline", "default",  "new",     "save",    "load",    "clear",   "browse",
        "select",   "all",     "none",    "every",    "when",    "only",    "text",    "sound",   "sounds",
        "message",  "messages", "view",    "time",    "seconds", "minutes", "address",
        "rules",    "warning", "classic", "group",    "groups",  "transfer", "transfers", "this", "that",
        "use",      "used",    "click",   "press",    "choose",  "found",   "empty",
    };
    static const QRegularExpression word(QStringLiteral("\\p{L}+"));
    for (auto it = word.globalMatch(t); it.hasNext();)
        if (english.contains(it.next().captured().toLower()))
            return false;
    return true;
}

class DialogTextsFit : public ::testing::Test {
    HookGuard hooks_;

protected:
    TempSettingsDir settings{"kest_textsfit"};
    QFont saved_font;
    QPointer<QMainWindow> frame;

    void SetUp() override
    {
        test_app();
        saved_font = QApplication::font();
        ASSERT_TRUE(settings.made());
        // The font the program draws its dialogs with on these machines: the
        // desktop's sans-serif at 9 points, which the font set up resolves to
        // DejaVu Sans.
        QFont font(QStringLiteral("DejaVu Sans"), 9);
        QApplication::setFont(font);
        ASSERT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"))
            << "the DejaVu fonts are not installed";
        test_frame_mdi(frame);
        app_install_subsystems();
        beep_play_hook = [](int) {};
        conn = conn_new(nullptr);
    }
    void TearDown() override
    {
        options_reset();
        conn_free_all();
        test_drain_events();
        QApplication::setFont(saved_font);
    }
    int each_template(const std::function<void(const QString&, QDialog&)>& look);
    int each_options_page(const std::function<void(const QString&, QDialog&)>& look);
    Connection* conn = nullptr;
};

// Opens every dialog template (the options dialog's own aside) and hands
// each to `look` while it shows; returns how many were opened.
int DialogTextsFit::each_template(const std::function<void(const QString&, QDialog&)>& look)
{
    int opened = 0;
    for (int id = 1; id < 10000; ++id) {
        if (id == kOptionsDialogTemplate || !dlg_template_find(id))
            continue;
        ++opened;
        const int r = dlg_show_modal(frame, id, [&](QDialog& d) {
            QTimer::singleShot(0, &d, [&] {
                look(QStringLiteral("template %1").arg(id), d);
                d.done(0);
            });
        });
        EXPECT_EQ(r, 0) << id;
    }
    return opened;
}

// Opens the options dialog with every group open and hands it to `look`
// once per page shown; returns how many pages were shown.
int DialogTextsFit::each_options_page(const std::function<void(const QString&, QDialog&)>& look)
{
    int pages = 0;
    for (int i = 0; i < kOptionsCategoryRows; ++i)
        if (options_categories()[i].open_flag)
            opt_set(static_cast<OptionId>(options_categories()[i].open_flag), 1);
    QTimer::singleShot(0, [&] {
        QDialog* d = options_dialog_window();
        if (!d)
            return;
        auto* list = qobject_cast<QListWidget*>(dlg_item(d, 101));
        for (int i = 0; i < kOptionsCategoryRows; ++i) {
            const OptionsCategory& c = options_categories()[i];
            int row = options_category_row_of(c.first_control);
            if (row < 0)
                continue;
            list->setCurrentRow(row);
            test_drain_events();
            if (!dlg_item(d, c.first_control) || !dlg_item(d, c.first_control)->isVisible())
                continue;
            ++pages;
            look(QStringLiteral("page %1").arg(c.first_control), *d);
        }
        d->reject();
    });
    options_dialog_open(0);
    test_drain_events();
    return pages;
}

TEST_F(DialogTextsFit, EveryTemplateShowsItsTextsWhole)
{
    QStringList problems;
    const int opened = each_template([&](const QString& where, QDialog& d) {
        for (const QString& p : judge(&d))
            problems << where + QStringLiteral(": ") + p;
    });
    EXPECT_GT(opened, 20);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// How many pixels two images differ in.
int pixels_apart(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += x.pixel(col, row) != y.pixel(col, row);
    return n;
}

// A row of a template's list, list view or tree shows the accents over
// capitals whole: "Örnek" and "Ornek" drawn in a row differ in as many
// pixels as they do drawn freely in the same font, where a row only a line
// high cut the dots off (a server group of the servers list, for one).
TEST_F(DialogTextsFit, RowsOfListsAndTreesKeepTheAccentsOverCapitals)
{
    const DlgControl controls[] = {
        {101, kDlgList, "", 4, 4, 120, 40},
        {102, kDlgListView, "", 4, 48, 120, 40},
        {103, kDlgTree, "", 4, 92, 120, 40},
    };
    const DlgTemplate t = {9871, "Satırlar", 130, 140, controls, std::size(controls)};
    // What the control draws with that text in its one row.
    auto in_row = [&](int id, const QString& text) {
        QDialog d;
        dlg_build(d, t);
        QWidget* w = dlg_item(&d, id);
        if (auto* list = qobject_cast<QListWidget*>(w))
            list->addItem(text);
        else if (auto* tree = qobject_cast<QTreeWidget*>(w))
            new QTreeWidgetItem(tree, QStringList(text));
        d.show();
        test_drain_events();
        return w ? w->grab().toImage() : QImage();
    };
    // The same text drawn with room all round.
    auto free_drawn = [](const QFont& font, const QString& text) {
        QImage image(200, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(20, 40, text);
        return image;
    };
    const QString with = QString::fromUtf8("Örnek"), without = QStringLiteral("Ornek");
    for (int id : {101, 102, 103}) {
        SCOPED_TRACE(id);
        QDialog probe;
        dlg_build(probe, t);
        const int whole = pixels_apart(free_drawn(dlg_item(&probe, id)->font(), with),
                                       free_drawn(dlg_item(&probe, id)->font(), without));
        ASSERT_GT(whole, 0);
        EXPECT_GE(pixels_apart(in_row(id, with), in_row(id, without)), whole) << "the accents were cut";
    }
}

TEST_F(DialogTextsFit, EveryOptionsPageShowsItsTextsWhole)
{
    QStringList problems;
    const int pages = each_options_page([&](const QString& where, QDialog& d) {
        for (const QString& p : judge(&d))
            problems << where + QStringLiteral(": ") + p;
    });
    EXPECT_GT(pages, 20);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// The one-language check itself: a text from the string table or one of the
// given names passes; any other text with an English word is reported.
TEST(OneLanguage, TellsEnglishFromTurkishAndTheTable)
{
    const QSet<QString> table = string_table_texts();
    const struct {
        const char* text;
        bool foreign;
    } cases[] = {
        {"* Cannot open the news page: no address is set", true},
        {"Size", true},                       // one word
        {"&Remove", true},                    // behind a mnemonic
        {"Main list:", true},                 // with its colon
        {"Mesaj panosu açılamıyor", false},
        {"&Yoksay", false},
        {"", false},
        {"DCC", false},                       // a name, not English
        {"Nick", false},
        {"4,8 MB", false},
        {"Online Değil", false},              // a table text
        {"&Ignore", false},                   // a table text, English word and all
    };
    for (const auto& c : cases)
        EXPECT_EQ(!turkish_or_given(QString::fromUtf8(c.text), table), c.foreign) << c.text;
}

TEST_F(DialogTextsFit, EveryTemplateAndOptionsPageSpeaksOneLanguage)
{
    const QSet<QString> table = string_table_texts();
    QStringList foreign;
    auto look = [&](const QString& where, QDialog& d) {
        for (const QString& text : shown_texts(d))
            if (!turkish_or_given(text, table))
                foreign << where + QStringLiteral(": \"") + text + QLatin1Char('"');
    };
    EXPECT_GT(each_template(look), 20);
    EXPECT_GT(each_options_page(look), 20);
    foreign.removeDuplicates();
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

// The key a Turkish keyboard gives for a letter typed with Alt. The toolkit
// names a key by the upper case of what it types, the same under every
// locale: the key that types "i" (and "İ" with Shift) is named I, as is the
// one that types "ı"; "ş" is named Ş.
int turkish_key_of(QChar letter)
{
    const QChar typed = letter == QChar(0x130) ? QLatin1Char('i') : letter.toLower();
    return typed.toUpper().unicode();
}

// The mnemonics of the controls a dialog shows: each must be reachable with
// Alt and a key of a Turkish keyboard, and no two controls may answer the
// same key (the second would only get the focus, never be pressed). Buttons
// and boxes carry their own; a label's belongs to the control it names.
QStringList mnemonic_problems(QDialog* dialog)
{
    QStringList problems;
    QMap<int, QString> taken;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog))
            continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            text = box->title();
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            text = label->text();
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        if (mnemonic.isEmpty())
            continue;
        const int at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        const QChar letter = text.at(at + 1);
        const QString name = QStringLiteral("\"%1\"").arg(text);
        const int key = turkish_key_of(letter);
        if (mnemonic[0].key() != key)
            problems << name + QStringLiteral(": no key of a Turkish keyboard gives Alt+") + letter;
        if (taken.contains(key))
            problems << name + QStringLiteral(" answers the same key as ") + taken.value(key);
        else
            taken.insert(key, name);
    }
    return problems;
}

TEST_F(DialogTextsFit, EveryMnemonicIsOneKeyOfATurkishKeyboard)
{
    QStringList problems;
    const auto look = [&](const QString& where, QDialog& d) {
        for (const QString& p : mnemonic_problems(&d))
            problems << where + QStringLiteral(": ") + p;
    };
    EXPECT_GT(each_template(look), 20);
    EXPECT_GT(each_options_page(look), 20);
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems\n" << problems.join(QLatin1Char('\n')).toStdString();
}

// The Tab key in a dialog: starting at any control it visits every control
// the dialog shows that takes the focus, and down each column it goes from
// the top to the bottom (a step to another column may go up). A control
// that would get the focus only by the mouse, or a column walked upwards,
// is named.
QStringList tab_problems(QDialog* dialog)
{
    QStringList problems;
    QList<QWidget*> wanted;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        if (qobject_cast<QComboBox*>(w->parentWidget()))
            continue;  // the edit field of a combo box goes with the box
        wanted << w;
    }
    if (wanted.isEmpty())
        return problems;
    const auto name = [dialog](QWidget* w) {
        const auto* b = qobject_cast<QAbstractButton*>(w);
        const QPoint at = w->mapTo(dialog, QPoint(0, 0));
        return QStringLiteral("%1 \"%2\" at %3,%4")
            .arg(QString::fromLatin1(w->metaObject()->className()), b ? b->text() : w->objectName())
            .arg(at.x()).arg(at.y());
    };
    QList<QWidget*> seen{wanted.first()};
    for (QWidget* w = wanted.first()->nextInFocusChain(); w != wanted.first(); w = w->nextInFocusChain())
        if (wanted.contains(w))
            seen << w;
    for (QWidget* w : wanted)
        if (!seen.contains(w))
            problems << name(w) + QStringLiteral(" is never reached by Tab");
    for (int i = 1; i < seen.size(); ++i) {
        const QPoint a = seen[i - 1]->mapTo(dialog, QPoint(0, 0));
        const QPoint b = seen[i]->mapTo(dialog, QPoint(0, 0));
        if (std::abs(a.x() - b.x()) <= 12 && b.y() < a.y())
            problems << QStringLiteral("Tab goes up from ") + name(seen[i - 1]) + QStringLiteral(" to ") + name(seen[i]);
    }
    return problems;
}

TEST_F(DialogTextsFit, TabVisitsEveryControlDownEachColumn)
{
    QStringList problems;
    const auto look = [&](const QString& where, QDialog& d) {
        for (const QString& p : tab_problems(&d))
            problems << where + QStringLiteral(": ") + p;
    };
    EXPECT_GT(each_template(look), 20);
    EXPECT_GT(each_options_page(look), 20);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// The dialogs built by hand rather than from a template, each opened as its
// menu item or button opens it: the one that shows up is of a fixed size
// that holds what its controls ask for (the window frame then leaves no
// resize border along its bottom, and no control is squeezed), its caption
// fits its width, its texts show whole and each mnemonic is one key taken
// once (where the texts are the program's own). Dialogs that hold a list or a text the user may want bigger (the
// font chooser, the file dialogs, the log viewer, the script editor) stay
// resizable and are not in the table.
TEST_F(DialogTextsFit, EveryHandBuiltDialogIsOfAFixedSizeAndShowsItsTextsWhole)
{
    Connection* link = window_test_conn();
    ASSERT_TRUE(link);
    link->registered = 1;
    WindowRecord* chan = window_test_open("#kanal", kWinChannel, 0, link);
    ASSERT_TRUE(chan);
    NotifyPage notify(frame);
    notify.fill(link);
    const auto click = [&](const char* name) {
        auto* b = notify.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
    };
    // Two log files in the log folder; the viewer's button acts on the
    // first file, or on both.
    std::filesystem::create_directories(log_folder());
    for (const char* file : {"#kanal.log", "özel.log"})
        std::ofstream(std::filesystem::path(log_folder()) / file) << "satır\n";
    const auto in_log_viewer = [](const char* button, bool both) {
        QTimer::singleShot(0, [button, both] {
            auto* viewer = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(viewer && viewer->objectName() == QStringLiteral("logview"));
            auto* files = viewer->findChild<QListWidget*>(QStringLiteral("files"));
            ASSERT_TRUE(files && files->count() == 2);
            if (both)
                files->selectAll();
            else
                files->setCurrentRow(0);
            viewer->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            viewer->reject();
        });
        logview_dialog_open();
    };
    const struct {
        const char* name;
        std::function<void()> open;
        bool own_mnemonics = true;   // false: the texts and their mnemonics are given as they stand
    } dialogs[] = {
        {"log file rename", [&] { in_log_viewer("rename", false); }},
        {"log files merge", [&] { in_log_viewer("merge", true); }},
        {"nick list options", [&] { nicklist_options_dlg(chan); }},
        {"editbox options", [&] { editbox_options_dlg(chan); }},
        {"events", [&] { events_display_dialog(frame, chan); }},
        {"highlight entry", [&] { std::string entry; highlight_edit_dialog(frame, entry); }},
        {"ignore entry", [&] { ControlEntryDialog(kControlIgnore, "", false, "#&", frame).exec(); }},
        {"op entry", [&] { ControlEntryDialog(kControlOp, "", false, "#&", frame).exec(); }},
        {"nick colour entry", [&] { CnickEntryDialog(CnickEntryForm(), false, "~&@%+", frame).exec(); }},
        {"notify entry", [&] { click("c182"); }},
        {"notify settings", [&] { click("c185"); }},
        {"dcc chat nick", [&] { frame_on_command(frame, 152, 0); }},
        {"channels folder entry", [&] { std::string entry; chanfolder_entry_dialog(frame, entry, "", {}, link); }},
        {"url entry", [&] { std::unique_ptr<QDialog>(url_entry_dialog_create(frame, 0, ' ', "", ""))->exec(); }},
        {"add to play queue", [&] { play_add_open(link); }, false},
        {"script editor line", [&] { editor_line_dialog(frame); }},
        {"script editor files", [&] { editor_files_dialog(frame, 0); }},
        {"file changed question", [&] { watcher_ask_dialog("/tmp/kest_yok/değişen.ini"); }, false},
        {"private key passphrase", [&] { std::string typed; ssl_passphrase_prompt(typed); }},
        {"channels list lock", [&] { chanlist_lock_dialog(frame); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        bool seen = false;
        QSize min, max, hint;
        int width = 0, caption = 0;
        QStringList problems;
        QList<QWidget*> before = QApplication::topLevelWidgets();
        auto look = std::make_shared<std::function<void(int)>>();
        std::weak_ptr<std::function<void(int)>> weak = look;
        *look = [&, weak](int tries) {
            auto self = weak.lock();
            QDialog* shown = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(w);
                    dialog && dialog->isVisible() && !before.contains(w) && dialog->objectName() != QStringLiteral("logview"))
                    shown = dialog;
            if (!shown) {
                if (self && tries < 500)
                    QTimer::singleShot(10, [self, tries] { (*self)(tries + 1); });
                return;
            }
            seen = true;
            min = shown->minimumSize();
            max = shown->maximumSize();
            hint = shown->sizeHint();
            width = shown->width();
            // The frame draws the caption bold beside its icon and three
            // buttons, each about one and a half lines wide.
            QFont bold = shown->font();
            bold.setBold(true);
            caption = QFontMetrics(bold).horizontalAdvance(shown->windowTitle()) + 6 * shown->fontMetrics().height();
            // Two sound buttons show the same "Ses Yok" until a sound is
            // chosen; each stands beside the label that names it.
            for (const QString& p : judge(shown) + (d.own_mnemonics ? mnemonic_problems(shown) : QStringList()))
                if (!p.contains(QStringLiteral("reads the same")))
                    problems << p;
            shown->reject();
        };
        QTimer::singleShot(0, [look] { (*look)(0); });
        d.open();
        for (int i = 0; i < 50 && !seen; ++i)
            test_drain_events();
        ASSERT_TRUE(seen);
        EXPECT_EQ(min, max);
        EXPECT_GE(min.height(), hint.height());
        EXPECT_GT(width, caption);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }
}
