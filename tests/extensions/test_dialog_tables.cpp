// Dialog tables written in script files: every control kind built at its
// place, dialog units, the table's errors and hostile tables.
#include "extensions/dialog_fixture.h"
#include "platform/platform_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>

#include "display/dialog_units.h"

namespace {

const std::vector<std::string> kAllKinds = {
    "dialog every {",
    "  title \"All kinds\"",
    "  size -1 -1 400 300",
    "  text \"Plain text\", 1, 10 10 100 20",
    "  link \"A link\", 2, 10 35 100 20",
    "  edit \"typed\", 3, 10 60 100 22",
    "  button \"Press\", 4, 10 90 80 24, ok",
    "  check \"Tick\", 5, 10 120 100 20",
    "  radio \"One\", 6, 10 145 100 20, group",
    "  box \"Frame\", 7, 200 10 150 100",
    "  scroll \"\", 8, 200 120 20 100, range 0 50",
    "  list 9, 230 120 100 80, extsel",
    "  combo 10, 10 175 120 100, drop",
    "  icon 11, 340 120 32 32",
    "  edit \"\", 12, 140 60 50 22, pass limit 5",
    "}",
};

TEST_F(DialogTest, EveryKindIsBuiltAtItsPlaceWithItsText)
{
    load(kAllKinds);
    ASSERT_EQ(run("/dialog -m ev every"), 1) << error;
    ScriptDialogWindow* w = window("ev");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "All kinds");
    EXPECT_EQ(w->client()->size(), QSize(400, 300));
    const struct {
        int id;
        const char* class_name;
        QRect place;
        const char* text;
    } cases[] = {
        {1, "QLabel", {10, 10, 100, 20}, "Plain text"},
        {2, "QLabel", {10, 35, 100, 20}, "A link"},
        {3, "QLineEdit", {10, 60, 100, 22}, "typed"},
        {4, "QPushButton", {10, 90, 80, 24}, "Press"},
        {5, "QCheckBox", {10, 120, 100, 20}, "Tick"},
        {6, "QRadioButton", {10, 145, 100, 20}, "One"},
        {7, "QGroupBox", {200, 10, 150, 100}, "Frame"},
        {9, "QListWidget", {230, 120, 100, 80}, ""},
        {10, "QComboBox", {10, 175, 120, control("ev", 10)->sizeHint().height()}, ""},
        {11, "QWidget", {340, 120, 32, 32}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QWidget* ctl = control("ev", c.id);
        ASSERT_TRUE(ctl);
        EXPECT_STREQ(ctl->metaObject()->className(), c.class_name);
        EXPECT_EQ(ctl->geometry(), c.place);
        EXPECT_EQ(eval("$did(ev, " + std::to_string(c.id) + ")"), c.text) << error;
    }
    // The scroll bar keeps to the right edge of its rectangle at the
    // system's thickness, with the range the table gave.
    auto* bar = control<QScrollBar>("ev", 8);
    ASSERT_TRUE(bar);
    const int thick = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_EQ(bar->geometry(), QRect(220 - thick, 120, thick, 100));
    EXPECT_EQ(bar->maximum(), 50);
    EXPECT_EQ(eval("$did(ev, 8).lines"), "50");
    // The ok word made button 4 the ok control; "pass" and "limit".
    EXPECT_EQ(eval("$dialog(ev).ok"), "4");
    auto* pass = control<QLineEdit>("ev", 12);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pass->maxLength(), 5);
    EXPECT_EQ(control<QListWidget>("ev", 9)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(control<QComboBox>("ev", 10)->isEditable());
    EXPECT_EQ(eval("$dialog(ev).table"), "every");
    EXPECT_EQ(eval("$dialog(ev).modal"), "$false");
}

TEST_F(DialogTest, StyleWordsChooseTheControlsBehaviour)
{
    load({"dialog styles {",
          "  size 0 0 300 300",
          "  edit \"\", 1, 0 0 100 60, multi return",
          "  edit \"\", 2, 0 70 100 20, read number limit 40000",
          "  check \"Three\", 3, 0 100 100 20, 3state",
          "  list 4, 0 130 100 50, check extsel",
          "  list 5, 110 130 100 50, radio extsel",
          "  combo 6, 110 0 100 80, drop edit",
          "  combo 7, 110 90 100 30",
          "  button \"A\", 8, 200 0 40 20, default ok",
          "  button \"B\", 9, 200 30 40 20, default",
          "  text \"hidden\", 10, 200 60 40 20, hide disable",
          "  scroll \"\", 11, 0 200 200 60, horiz range -5 5",
          "  scroll \"\", 12, 250 0 20 100, range -99999999999 99999999999",
          "  scroll \"\", 13, 280 0 20 100, range 7",
          "  edit \"\", 14, 0 270 50 20, limit 1",
          "  edit \"\", 15, 60 270 50 20, limit 30000",
          "  edit \"\", 16, 120 270 50 20, limit 30001",
          "  combo 17, 180 270 50 80, drop edit limit 1",
          "  combo 18, 240 270 50 80, edit limit 30000",
          "  combo 19, 240 240 50 80, edit limit 30001",
          "}"});
    ASSERT_EQ(run("/dialog -m st styles"), 1) << error;
    EXPECT_TRUE(control<QPlainTextEdit>("st", 1));
    auto* e2 = control<QLineEdit>("st", 2);
    ASSERT_TRUE(e2);
    EXPECT_TRUE(e2->isReadOnly());
    EXPECT_EQ(e2->maxLength(), 32767) << "40000 is out of range: no limit";
    // A limit of 1 to 30,000 holds the typed text to it, in an edit and in a
    // combo's edit part alike; a larger one sets none.
    const struct {
        int id;
        int most;
    } limits[] = {{14, 1}, {15, 30000}, {16, 32767}, {17, 1}, {18, 30000}, {19, 32767}};
    for (const auto& l : limits) {
        SCOPED_TRACE(l.id);
        QLineEdit* typed = l.id < 17 ? control<QLineEdit>("st", l.id)
                                     : control<QComboBox>("st", l.id)->lineEdit();
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->maxLength(), l.most);
    }
    EXPECT_TRUE(control<QCheckBox>("st", 3)->isTristate());
    EXPECT_EQ(control<QListWidget>("st", 4)->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(control<QListWidget>("st", 5)->selectionMode(), QAbstractItemView::SingleSelection)
        << "a radio list drops the selection styles";
    // Both are still lists of checks: the check list keeps every tick, the
    // radio list only the last.
    for (const char* id : {"4", "5"}) {
        ASSERT_EQ(run(std::string("/didtok st ") + id + " 44 a,b,c"), 1) << error;
        ASSERT_EQ(run(std::string("/did -s st ") + id + " 1"), 1) << error;
        ASSERT_EQ(run(std::string("/did -s st ") + id + " 3"), 1) << error;
    }
    EXPECT_EQ(eval("$did(st, 4, 1).cstate $did(st, 4, 3).cstate"), "1 1");
    EXPECT_EQ(eval("$did(st, 5, 1).cstate $did(st, 5, 3).cstate"), "0 1");
    EXPECT_TRUE(control<QComboBox>("st", 6)->isEditable());
    EXPECT_TRUE(control<QComboBox>("st", 7)->isEditable()) << "a simple combo has an edit part";
    EXPECT_TRUE(control<QPushButton>("st", 8)->isDefault());
    EXPECT_FALSE(control<QPushButton>("st", 9)->isDefault()) << "only the first default button";
    EXPECT_EQ(eval("$dialog(st).ok"), "8");
    QWidget* hidden = control("st", 10);
    EXPECT_FALSE(hidden->isVisibleTo(window("st")));
    EXPECT_FALSE(hidden->isEnabled());
    auto* bar = control<QScrollBar>("st", 11);
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(bar->minimum(), -5);
    EXPECT_EQ(bar->maximum(), 5);
    const int thick = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_EQ(bar->geometry(), QRect(0, 260 - thick, 200, thick));
    // A range past any position is held to a billion either way; a single
    // number is the maximum.
    EXPECT_EQ(control<QScrollBar>("st", 12)->minimum(), -1000000000);
    EXPECT_EQ(control<QScrollBar>("st", 12)->maximum(), 1000000000);
    EXPECT_EQ(control<QScrollBar>("st", 13)->minimum(), 0);
    EXPECT_EQ(control<QScrollBar>("st", 13)->maximum(), 7);
}

TEST_F(DialogTest, AMultiLineEditHoldsWhatTheUserEntersToItsLimit)
{
    load({"dialog lim {", "  size -1 -1 300 200",
          "  edit \"\", 1, 5 5 200 80, multi return limit 6",
          "  edit \"\", 2, 5 90 200 80, multi", "}"});
    ASSERT_EQ(run("/dialog -m l lim"), 1) << error;
    auto* limited = control<QPlainTextEdit>("l", 1);
    auto* free = control<QPlainTextEdit>("l", 2);
    ASSERT_TRUE(limited && free);
    // Typed letters (Turkish ones count one each) and a line break stop at
    // the limit; with the text selected, the typing replaces it.
    limited->setFocus();
    const auto type = [](QWidget* w, const QString& text) {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
        }
    };
    type(limited, "çğ");
    QTest::keyClick(limited, Qt::Key_Return);
    type(limited, "ışöü");
    EXPECT_EQ(eval("$did(l, 1, 1) $did(l, 1, 2)"), "çğ ışö");
    limited->selectAll();
    QTest::keyClicks(limited, "abcdefgh");
    EXPECT_EQ(limited->toPlainText(), "abcdef");
    // A paste is cut to the room left.
    QApplication::clipboard()->setText("12345");
    QTest::keyClick(limited, Qt::Key_Backspace);
    QTest::keyClick(limited, Qt::Key_Backspace);
    QTest::keyClick(limited, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(limited->toPlainText(), "abcd12");
    // The script's own text is not held to it, and without a limit the
    // user types on.
    ASSERT_EQ(run("/did -a l 1 uzun bir metin"), 1) << error;
    EXPECT_EQ(eval("$did(l, 1)"), "abcd12uzun bir metin");
    free->setFocus();
    QTest::keyClicks(free, "abcdefghij");
    EXPECT_EQ(free->toPlainText(), "abcdefghij");
}

TEST_F(DialogTest, DialogUnitsConvertPlacesAndTheSize)
{
    const DialogBaseUnits b = dialog_base_units();
    load({"dialog units {",
          "  size -1 -1 100 40",
          "  option dbu",
          "  button \"Go\", 1, 8 16 40 12",
          "  option pixels",
          "  button \"Px\", 2, 8 16 40 12",
          "}"});
    ASSERT_EQ(run("/dialog -m u units"), 1) << error;
    EXPECT_EQ(window("u")->client()->size(), QSize(100 * b.width / 4, 40 * b.height / 8))
        << "dbu after size converts the earlier size";
    EXPECT_EQ(control("u", 1)->geometry(), dialog_units_rect(8, 16, 40, 12, b));
    EXPECT_EQ(control("u", 2)->geometry(), QRect(8, 16, 40, 12)) << "pixels turns the units off";
    EXPECT_EQ(window("u")->client()->width(), 100 * b.width / 4) << "pixels does not convert back";
    // $dbuw and $dbuh: a quarter of the width and an eighth of the height,
    // read as scripts write numbers, whatever the user's locale.
    auto number = [](const std::string& text) {
        double v = -1;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
        return v;
    };
    EXPECT_DOUBLE_EQ(number(eval("$dbuw")), b.width / 4.0);
    EXPECT_DOUBLE_EQ(number(eval("$dbuh")), b.height / 8.0);
}

TEST_F(DialogTest, TablesAreFoundByNameMaskAndLocality)
{
    load({"dialog a*,b {", "  size -1 -1 50 50", "  title \"masked\"", "}",
          "dialog -l mine {", "  size -1 -1 50 50", "}",
          "alias openmine dialog -m $1 mine"});
    ASSERT_EQ(run("/dialog -m d1 abc"), 1) << error;
    EXPECT_EQ(window("d1")->windowTitle(), "masked");
    ASSERT_EQ(run("/dialog -m d2 b"), 1) << error;
    // A mask takes a name whose Turkish letters differ from it in case.
    load({"dialog şablon*,ÇİZELGE {", "  size -1 -1 50 50", "  title \"turkish\"", "}"});
    for (const char* table : {"ŞABLON1", "Şablon", "çizelge"}) {
        ASSERT_EQ(run(std::string("/dialog -m t1 ") + table), 1) << table << ": " << error;
        EXPECT_EQ(window("t1")->windowTitle(), "turkish") << table;
        ASSERT_EQ(run("/dialog -x t1"), 1) << error;
    }
    EXPECT_EQ(run("/dialog -m t2 şablo"), 0);
    EXPECT_EQ(run("/dialog -m d3 c"), 0);
    EXPECT_NE(error.find("'c' Tablo yok"), std::string::npos) << error;
    // A local table: typed, it is not found; from its own file it is.
    EXPECT_EQ(run("/dialog -m d4 mine"), 0);
    EXPECT_NE(error.find("Tablo yok"), std::string::npos) << error;
    ASSERT_EQ(run("/openmine d5"), 1) << error;
    EXPECT_TRUE(window("d5"));
    load({"alias openother dialog -m $1 mine"});
    EXPECT_EQ(run("/openother d6"), 0);
    EXPECT_FALSE(window("d6"));
}

TEST_F(DialogTest, TableErrorsNameTheTableTheLineAndTheId)
{
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"  button \"x\", 0, 1 1 10 10", "* /dialog: 'bad' Geçersiz id '0'"},
        {"  button \"x\", 3001, 1 1 10 10", "* /dialog: 'bad' Geçersiz id '3001'"},
        {"  button \"x\", 5, 1 1 10 10|  text \"y\", 5, 1 1 10 10", "* /dialog: 'bad' Benzer id '5'"},
        {"  knob \"x\", 5, 1 1 10 10", "* /dialog: 'bad' Geçersiz Ön ek (prefix) 'knob'"},
        // A line of script code in a table whose closing brace is missing.
        {"  alias later { echo -s x }", "* /dialog: 'bad' Geçersiz Tablo, in 'alias'"},
        {"  knob \"x\"", "* /dialog: 'bad' Geçersiz Tablo, in 'knob'"},
        {"  text \"x\", 6, 1 1 10", "* /dialog: 'bad' Geçersiz Tablo, in 'text' 6"},
        {"  tab \"One\", 10, 5 5 200 150|  text \"y\", 6, 1 1 10 10, tab 99",
         "* /dialog: 'bad' Geçersiz Tablo, in 'text' 6"},
        {"  icon 7, 1 1 32 32, nosuchfile.png", "* /dialog: 'bad' Icon Yüklemede Hata 'nosuchfile.png'"},
        {"  item \"Open\", 21", "* /dialog: 'bad' Geçersiz Tablo, in 'item' 21"},
        {"  menu \"Sub\", 30, 99", "* /dialog: 'bad' Geçersiz Tablo, in 'menu' 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        remote_files_free_all();
        std::vector<std::string> lines = {"dialog bad {", "  size -1 -1 100 100"};
        std::string rest = c.line;
        for (std::size_t p; (p = rest.find('|')) != std::string::npos; rest = rest.substr(p + 1))
            lines.push_back(rest.substr(0, p));
        lines.push_back(rest);
        lines.push_back("}");
        load(lines);
        EXPECT_EQ(run("/dialog -m bad bad"), 0);
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_FALSE(dialog_find("bad")) << "a failed build frees the record";
    }
    remote_files_free_all();
    load({"dialog nosize {", "  text \"x\", 1, 1 1 10 10", "}"});
    EXPECT_EQ(run("/dialog -m ns nosize"), 0);
    EXPECT_EQ(error.rfind("* /dialog: 'nosize' Geçersiz Tablo, Boyutu Belli değil", 0), 0u) << error;
}

TEST_F(DialogTest, HostileTablesAreRefusedWithAClearError)
{
    // 100,000 controls: the ids run out at 3,000 and the line after is refused.
    std::vector<std::string> many = {"dialog many {", "  size -1 -1 100 100"};
    for (int i = 1; i <= 100000; ++i)
        many.push_back("  text \"t\", " + std::to_string(i) + ", 0 0 5 5");
    many.push_back("}");
    load(many);
    EXPECT_EQ(run("/dialog -m many many"), 0);
    EXPECT_EQ(error.rfind("* /dialog: 'many' Geçersiz id '3001'", 0), 0u) << error;
    EXPECT_TRUE(script_dialogs.empty());

    // Menus without ids are bounded too, and so is their nesting.
    std::vector<std::string> menus = {"dialog menus {", "  size -1 -1 100 100"};
    for (int i = 0; i < 100000; ++i)
        menus.push_back("  menu \"m\"");
    menus.push_back("}");
    std::vector<std::string> deep = {"dialog deep {", "  size -1 -1 100 100", "  menu \"m\", 1"};
    for (int i = 2; i <= 1000; ++i)
        deep.push_back("  menu \"m\", " + std::to_string(i) + ", " + std::to_string(i - 1));
    deep.push_back("}");
    const struct {
        const std::vector<std::string>* table;
        const char* name;
        const char* message;
    } cases[] = {
        {&menus, "menus", "* /dialog: 'menus' Geçersiz Tablo, in 'menu': çok fazla menü"},
        {&deep, "deep", "* /dialog: 'deep' Geçersiz Tablo, in 'menu' 33: menüler çok derin iç içe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remote_files_free_all();
        load(*c.table);
        EXPECT_EQ(run(std::string("/dialog -m x ") + c.name), 0);
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }

    // Sizes and places beyond the bound, also once dialog units multiply them.
    const char* huge[] = {
        "  size -1 -1 99999999999 100",
        "  size -1 -1 30000 100|  option dbu",
        "  size -1 -1 100 100|  text \"x\", 1, 0 0 2147483647 10",
        "  size -1 -1 100 100|  option dbu|  text \"x\", 1, 0 0 20000 10",
        "  size -1 -1 -5 100",
    };
    for (const char* h : huge) {
        SCOPED_TRACE(h);
        remote_files_free_all();
        std::vector<std::string> lines = {"dialog huge {"};
        std::string rest = h;
        for (std::size_t p; (p = rest.find('|')) != std::string::npos; rest = rest.substr(p + 1))
            lines.push_back(rest.substr(0, p));
        lines.push_back(rest);
        lines.push_back("}");
        load(lines);
        const int r = run("/dialog -m hg huge");
        if (r) {
            // Accepted only within the bound.
            ScriptDialogWindow* w = window("hg");
            ASSERT_TRUE(w);
            EXPECT_LE(w->client()->width(), kDialogMaxCoord);
            run("/dialog -x hg");
        } else {
            EXPECT_NE(error.find("Geçersiz Tablo"), std::string::npos) << error;
        }
    }
}

TEST_F(DialogTest, TabsPutControlsOnTheirPages)
{
    load({"dialog tabs {",
          "  size -1 -1 300 250",
          "  tab \"One\", 10, 5 5 250 200",
          "  tab \"Two\", 11",
          "  text \"first\", 1, 20 60 80 20, tab 10",
          "  text \"second\", 2, 20 60 80 20, tab 11",
          "  text \"always\", 3, 20 220 80 20",
          "}"});
    ASSERT_EQ(run("/dialog -m t tabs"), 1) << error;
    ScriptDialogWindow* w = window("t");
    EXPECT_TRUE(control("t", 1)->isVisibleTo(w));
    EXPECT_FALSE(control("t", 2)->isVisibleTo(w));
    EXPECT_TRUE(control("t", 3)->isVisibleTo(w));
    EXPECT_EQ(eval("$dialog(t).tab"), "10");
    EXPECT_EQ(eval("$did(t, 11)"), "Two");
    ASSERT_EQ(run("/did -c t 11"), 1) << error;
    EXPECT_FALSE(control("t", 1)->isVisibleTo(w));
    EXPECT_TRUE(control("t", 2)->isVisibleTo(w));
    EXPECT_EQ(eval("$dialog(t).tab"), "11");
    // 51 tabs are one too many.
    std::vector<std::string> lines = {"dialog fifty {", "  size -1 -1 300 250", "  tab \"t\", 1, 5 5 250 200"};
    for (int i = 2; i <= 51; ++i)
        lines.push_back("  tab \"t\", " + std::to_string(i));
    lines.push_back("}");
    load(lines);
    EXPECT_EQ(run("/dialog -m f fifty"), 0);
    EXPECT_EQ(error.rfind("* /dialog: 'fifty' Geçersiz Tablo, in 'tab' 51", 0), 0u) << error;
}

// A tab greyed with /did -b while it is the current one: the strip moves to
// another tab, and the page shown, $dialog().tab and the controls are that
// tab's, never one tab's name over another's page. Greying another tab, or
// enabling one again, leaves the page as it is.
TEST_F(DialogTest, GreyingTheCurrentTabShowsThePageTheStripMovesTo)
{
    load({"dialog tabs {",
          "  size -1 -1 300 250",
          "  tab \"Bir\", 10, 5 5 250 200",
          "  tab \"İki\", 11",
          "  tab \"Üç\", 12",
          "  text \"birinci\", 1, 20 60 80 20, tab 10",
          "  text \"ikinci\", 2, 20 60 80 20, tab 11",
          "  text \"üçüncü\", 3, 20 60 80 20, tab 12",
          "}",
          "on *:dialog:t:sclick:*:rec sclick $did"});
    ASSERT_EQ(run("/dialog -m t tabs"), 1) << error;
    ScriptDialogWindow* w = window("t");
    ScriptDialog* d = dialog_find("t");
    ASSERT_TRUE(w && d && d->tabs);
    const struct {
        const char* line;
        const char* tab;     // $dialog(t).tab afterwards
        int shown;           // the text control shown
        const char* enabled; // $did(t, 10).enabled $did(t, 11).enabled $did(t, 12).enabled
    } cases[] = {
        {"/did -b t 12", "10", 1, "$true $true $false"},
        {"/did -b t 10", "11", 2, "$false $true $false"},
        {"/did -e t 10", "11", 2, "$true $true $false"},
        {"/did -c t 10", "10", 1, "$true $true $false"},
        {"/did -e t 12", "10", 1, "$true $true $true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run(c.line), 1) << error;
        EXPECT_EQ(eval("$dialog(t).tab"), c.tab);
        EXPECT_EQ(d->tabs->tabText(d->tabs->currentIndex()).toStdString(), eval("$did(t, " + std::string(c.tab) + ")"));
        for (int id = 1; id <= 3; ++id)
            EXPECT_EQ(control("t", id)->isVisibleTo(w), id == c.shown) << id;
        EXPECT_EQ(eval("$did(t, 10).enabled $did(t, 11).enabled $did(t, 12).enabled"), c.enabled);
    }
    // The script's own changes raise no click.
    EXPECT_EQ(take(), std::vector<std::string>{});
}

// A picture or a link on a page shows and takes clicks only while its page
// is current, as any other control of the page.
TEST_F(DialogTest, PicturesAndLinksFollowTheirTabs)
{
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(settings_.path() + "kırmızı.png")));
    // Two pages, each with a picture and a link; `extra` adds controls.
    auto table = [](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> lines{"dialog " + name + " {",
                                       "  size -1 -1 300 250",
                                       "  tab \"Bir\", 10, 5 5 250 200",
                                       "  tab \"İki\", 11",
                                       "  icon 1, 20 60 40 40, kırmızı.png, 0 noborder tab 10",
                                       "  link \"Bağlantı\", 2, 20 110 80 20, tab 10",
                                       "  icon 3, 120 60 40 40, kırmızı.png, 0 tab 11",
                                       "  link \"Öteki\", 4, 120 110 80 20, tab 11"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        return lines;
    };
    load(table("tabpics", {"  icon 5, 200 60 20 20, kırmızı.png, 0 tab 99", "}"}));
    ASSERT_EQ(run("/dialog -m tp tabpics"), 0) << "a picture on a tab that does not exist";
    EXPECT_EQ(error.rfind("* /dialog: 'tabpics' Geçersiz Tablo, in 'icon' 5", 0), 0u) << error;
    load(table("tabpics2", {"}", "on *:dialog:tp:sclick:*:rec sclick $did"}));
    ASSERT_EQ(run("/dialog -m tp tabpics2"), 1) << error;
    ScriptDialogWindow* w = window("tp");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QWidget* client = w->client();
    struct Step {
        const char* command;   // switches the page; empty for the first page
        bool first_shown;      // controls 1 and 2
        const char* click;     // what clicks on the two pictures raise
    } steps[] = {
        {"", true, "sclick 1|sclick 0"},
        {"/did -c tp 11", false, "sclick 0|sclick 3"},
        {"/did -c tp 11", false, "sclick 0|sclick 3"},
        {"/did -c tp 10", true, "sclick 1|sclick 0"},
    };
    for (const Step& s : steps) {
        if (*s.command) {
            ASSERT_EQ(run(s.command), 1) << error;
        }
        for (int id : {1, 2})
            EXPECT_EQ(control("tp", id)->isVisibleTo(w), s.first_shown) << s.command << " id " << id;
        for (int id : {3, 4})
            EXPECT_EQ(control("tp", id)->isVisibleTo(w), !s.first_shown) << s.command << " id " << id;
        // What the user sees where the first page's picture sits.
        const QImage shot = client->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(40, 80)) == QColor(Qt::red), s.first_shown) << s.command;
        EXPECT_EQ(QColor(shot.pixel(140, 80)) == QColor(Qt::red), !s.first_shown) << s.command;
        take();
        QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(40, 80));
        QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(140, 80));
        std::vector<std::string> got = take();
        std::string joined;
        for (const std::string& g : got)
            joined += (joined.empty() ? "" : "|") + g;
        EXPECT_EQ(joined, s.click) << s.command;
    }
    // Showing a picture of the page behind keeps it hidden until its page
    // is current.
    ASSERT_EQ(run("/did -v tp 3"), 1) << error;
    EXPECT_FALSE(control("tp", 3)->isVisibleTo(w));
}

TEST_F(DialogTest, MenusAndItemsMakeTheMenuBar)
{
    load({"dialog menus {",
          "  size -1 -1 200 100",
          "  menu \"&File\", 50",
          "  item \"Open\", 51, ok",
          "  item break, 52",
          "  item \"$style(3) Greyed\", 53",
          "  menu \"More\", 54, 50",
          "  item \"Deep\", 55",
          "}"});
    ASSERT_EQ(run("/dialog -m m menus"), 1) << error;
    ScriptDialog* d = dialog_find("m");
    ASSERT_TRUE(d->menubar);
    EXPECT_EQ(d->menubar->actions().size(), 1);
    EXPECT_EQ(eval("$dialog(m).ok"), "51");
    EXPECT_EQ(eval("$did(m, 51)"), "Open");
    EXPECT_TRUE(dialog_menu_entry(d, 52)->action->isSeparator());
    EXPECT_EQ(eval("$did(m, 53)"), "Greyed");
    EXPECT_EQ(eval("$did(m, 53).state"), "1");
    EXPECT_EQ(eval("$did(m, 53).enabled"), "0");
    EXPECT_EQ(eval("$did(m, 55)"), "Deep");
    EXPECT_EQ(dialog_menu_entry(d, 55)->parent, dialog_menu_entry(d, 54)->popup);
    EXPECT_EQ(eval("$did(m, 55).isid"), "$true");
    EXPECT_EQ(eval("$did(m, 56).isid"), "$false");
}

// A menu item's check is the script's: "$style(1)" and /did -c and -u set
// it, and a click on the item raises "menu" without turning it, so that a
// script that turns the check itself on the click is not undone. An
// unchecked item shows no empty box, whether the table or /did left it so.
TEST_F(DialogTest, AClickOnAMenuItemLeavesItsCheckToTheScript)
{
    load({"dialog menus {",
          "  size -1 -1 200 100",
          "  menu \"&Görünüm\", 50",
          "  item \"$style(1) Kalın\", 51",
          "  item \"İnce\", 52",
          "}",
          "on *:dialog:m:menu:*:rec menu $did $did(m, $did).state"});
    // A second file: each file's first matching handler runs.
    load({"on *:dialog:m:menu:52:did $iif($did(52).state, -u, -c) m 52"});
    ASSERT_EQ(run("/dialog -m m menus"), 1) << error;
    ScriptDialog* d = dialog_find("m");
    ASSERT_TRUE(d);
    const struct {
        const char* before;   // a command run first, or nothing
        int id;               // the item clicked
        const char* seen;     // what the menu event read
        const char* after;    // $did(m, id).state afterwards
    } cases[] = {
        {"", 51, "menu 51 1", "1"},
        {"", 51, "menu 51 1", "1"},
        {"/did -u m 51", 51, "menu 51 0", "0"},
        {"/did -c m 51", 51, "menu 51 1", "1"},
        // The script turns 52 on each click, once a click.
        {"", 52, "menu 52 0", "1"},
        {"", 52, "menu 52 1", "0"},
        {"", 52, "menu 52 0", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " click " + std::to_string(c.id));
        if (*c.before) {
            ASSERT_EQ(run(c.before), 1) << error;
        }
        take();
        QAction* a = dialog_menu_entry(d, c.id)->action;
        a->trigger();
        test_drain_events();
        EXPECT_EQ(take(), (std::vector<std::string>{c.seen}));
        EXPECT_EQ(eval("$did(m, " + std::to_string(c.id) + ").state"), c.after);
        // Only a checked item draws a check; an unchecked one no box.
        EXPECT_EQ(a->isCheckable(), std::string(c.after) == "1");
    }
}

TEST_F(DialogTest, PictureControlsLoadDrawAndTakeTheMouse)
{
    // Pictures beside the script are found by their bare names.
    QImage red(16, 16, QImage::Format_RGB32), blue(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    ASSERT_TRUE(red.save(QString::fromStdString(settings_.path() + "red.png")));
    ASSERT_TRUE(blue.save(QString::fromStdString(settings_.path() + "blue.png")));
    load({"dialog pics {",
          "  size -1 -1 200 100",
          "  icon red.png",
          "  icon 1, 10 10 40 40, red.png, 0 noborder",
          "  icon 2, 60 10 40 40, blue.png, 0 disable",
          "  icon 3, 110 10 40 40",
          "}",
          "on *:dialog:p:sclick:*:rec sclick $did"});
    ASSERT_EQ(run("/dialog -m p pics"), 1) << error;
    ScriptDialogWindow* w = window("p");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(eval("$did(p, 1)"), settings_.path() + "red.png");
    EXPECT_EQ(eval("$did(p, 3)"), "");
    EXPECT_FALSE(w->windowIcon().isNull()) << "the icon line is the dialog's icon";
    // The picture is drawn fitted into its rectangle (40 by 40: at its own
    // 16 by 16, centred).
    const QImage shot = control("p", 1)->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(20, 20)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(2, 2)), QColor(Qt::red));
    EXPECT_EQ(eval("$did(p, 2).visible"), "$false") << "a disabled picture";

    // Clicks: an enabled picture takes them, a disabled one leaves them to
    // the dialog.
    QWidget* client = w->client();
    QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(30, 30));
    run("/did -b p 1");
    QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(30, 30));
    run("/did -e p 1");
    QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(take(), (std::vector<std::string>{"sclick 1", "sclick 0", "sclick 1"}));

    // A new picture through /did -g, with an index first.
    ASSERT_EQ(run("/did -g p 1 blue.png"), 1) << error;
    EXPECT_EQ(eval("$did(p, 1)"), settings_.path() + "blue.png");
    EXPECT_EQ(QColor(control("p", 1)->grab().toImage().pixel(20, 20)), QColor(Qt::blue));
    ASSERT_EQ(run("/did -g p 3 2 red.png"), 1) << error;
    EXPECT_EQ(eval("$did(p, 3)"), settings_.path() + "red.png") << "a picture file has no index";
    EXPECT_EQ(run("/did -g p 1 nothere.png"), 0);
    EXPECT_EQ(error.rfind("* /did: 'p' Yüklemede Hata 'nothere.png'", 0), 0u) << error;
    EXPECT_EQ(run("/did -g p 1 5"), 0);
    EXPECT_EQ(error.rfind("* /did: Yetersiz veya eksik parametre", 0), 0u) << error;
}

// A picture file is fitted into its control, scaled down when larger, with
// any of the size words, which only choose an icon's size.
TEST_F(DialogTest, PictureFilesAreFittedWhateverTheSizeWords)
{
    QImage halves(80, 80, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < 80; ++y)
        for (int x = 40; x < 80; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    ASSERT_TRUE(halves.save(QString::fromStdString(settings_.path() + "yarım.png")));
    const char* words[] = {"noborder", "noborder actual", "noborder small", "noborder large"};
    std::vector<std::string> table = {"dialog sığdır {", "  size -1 -1 300 60"};
    for (int i = 0; i < 4; ++i)
        table.push_back("  icon " + std::to_string(i + 1) + ", " + std::to_string(10 + 60 * i) + " 10 40 40, yarım.png, 0 " +
                        words[i]);
    table.push_back("}");
    load(table);
    ASSERT_EQ(run("/dialog -m s sığdır"), 1) << error;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window("s")));
    for (int i = 0; i < 4; ++i) {
        const QImage shot = control("s", i + 1)->grab().toImage();
        ASSERT_EQ(shot.size(), QSize(40, 40));
        EXPECT_EQ(QColor(shot.pixel(8, 20)), QColor(Qt::red)) << words[i];
        EXPECT_EQ(QColor(shot.pixel(32, 20)), QColor(Qt::blue)) << words[i] << ": the right half shows, scaled down";
    }
}

namespace {

// An icon file holding the images in that order, put together from the
// single icons Qt writes.
bool write_icons(const std::string& path, const std::vector<QImage>& images)
{
    std::vector<QByteArray> singles;
    for (const QImage& img : images) {
        QByteArray one;
        QBuffer buf(&one);
        if (!buf.open(QIODevice::WriteOnly) || !img.save(&buf, "ICO") || one.size() < 22)
            return false;
        singles.push_back(one);
    }
    const int count = static_cast<int>(singles.size());
    QByteArray out("\0\0\1\0", 4);
    out.append(char(count & 0xFF)).append(char(count >> 8));
    qint64 at = 6 + 16 * count;
    QByteArray data;
    for (const QByteArray& one : singles) {
        QByteArray entry = one.mid(6, 16);
        const QByteArray body = one.mid(22);
        for (int b = 0; b < 4; ++b)
            entry[12 + b] = char((at >> (8 * b)) & 0xFF);
        out.append(entry);
        data.append(body);
        at += body.size();
    }
    out.append(data);
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

}  // namespace

// An icon file in a picture control: the size words choose the icon's size
// ("small" 16, otherwise 32) and the index its image; a new icon through
// /did -g keeps the control's size.
TEST_F(DialogTest, IconsTakeTheSizeAndTheImageAsked)
{
    QImage blue(48, 48, QImage::Format_ARGB32), red(48, 48, QImage::Format_ARGB32);
    blue.fill(qRgb(0, 0, 255));
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(write_icons(settings_.path() + "iki.ico", {blue, red}));
    struct Case {
        const char* words;
        int index;
        int side;
        QRgb colour;
    } cases[] = {
        {"noborder small", 0, 16, qRgb(0, 0, 255)}, {"noborder large", 0, 32, qRgb(0, 0, 255)},
        {"noborder actual", 0, 32, qRgb(0, 0, 255)}, {"noborder", 0, 32, qRgb(0, 0, 255)},
        {"noborder small", 1, 16, qRgb(255, 0, 0)}, {"noborder", 1, 32, qRgb(255, 0, 0)},
    };
    std::vector<std::string> table = {"dialog ikon {", "  size -1 -1 400 80"};
    int id = 0;
    for (const Case& c : cases) {
        ++id;
        table.push_back("  icon " + std::to_string(id) + ", " + std::to_string(10 + 60 * (id - 1)) +
                        " 10 50 50, iki.ico, " + std::to_string(c.index) + " " + c.words);
    }
    table.push_back("}");
    load(table);
    ASSERT_EQ(run("/dialog -m i ikon"), 1) << error;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window("i")));
    auto side_of = [&](int control_id, QRgb colour) {
        const QImage shot = control("i", control_id)->grab().toImage();
        int side = 0;
        while (side < shot.width() && side < shot.height() && shot.pixel(side, side) == colour)
            ++side;
        return side;
    };
    id = 0;
    for (const Case& c : cases) {
        ++id;
        EXPECT_EQ(side_of(id, c.colour), c.side) << c.words << " index " << c.index;
        EXPECT_EQ(eval("$did(i, " + std::to_string(id) + ")"), std::to_string(c.index) + " " + settings_.path() + "iki.ico");
    }
    // A new icon in the small control stays small, and twice the same.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(run("/did -g i 1 1 iki.ico"), 1) << error;
        EXPECT_EQ(side_of(1, qRgb(255, 0, 0)), 16) << round;
    }
    EXPECT_EQ(run("/did -g i 1 7 iki.ico"), 0) << "no seventh image";
    EXPECT_EQ(side_of(1, qRgb(255, 0, 0)), 16) << "the old icon stays";
}

// A named pipe or a device is no icon file: a pipe with no writer held the
// program in its open, one that holds a picture was read like a file.
TEST_F(DialogTest, NamedPipesAreNoIcons)
{
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const std::string file = settings_.path() + "pipe.xpm";
    ASSERT_TRUE(blue.save(QString::fromStdString(file), "XPM"));
    std::string bytes = slurp(file);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(QIcon(QString::fromStdString(file)).pixmap(16, 16).toImage().pixel(8, 8) == QColor(Qt::blue).rgb())
        << "the same picture is an icon as a file";
    bytes.resize(32768, '\n');
    std::remove(file.c_str());
    // A pipe that already holds the whole picture, with the test's own end
    // open so that opening it does not wait.
    auto fresh_pipe = [&] {
        std::remove(file.c_str());
        EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
        const int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return fd;
    };
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(settings_.path() + "red.png")));
    load({"dialog pipes {", "  size -1 -1 100 100", "  icon pipe.xpm", "  icon 1, 10 10 40 40, red.png, 0", "}",
          "dialog pipe2 {", "  size -1 -1 100 100", "  icon 1, 10 10 40 40, pipe.xpm, 0", "}"});
    int fd = fresh_pipe();
    ASSERT_EQ(run("/dialog -m p pipes"), 1) << error;
    ScriptDialogWindow* w = window("p");
    ASSERT_TRUE(w);
    const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    EXPECT_NE(picture(w->windowIcon()).pixel(8, 8), QColor(Qt::blue).rgb()) << "the dialog's icon line";
    EXPECT_EQ(picture(w->windowIcon()), picture(img_load_icon(std::string(), 2, 1)))
        << "the program's dialog icon stands in";
    ::close(fd);
    fd = fresh_pipe();
    EXPECT_EQ(run("/did -g p 1 pipe.xpm"), 0);
    EXPECT_EQ(error.rfind("* /did: 'p' Yüklemede Hata 'pipe.xpm'", 0), 0u) << error;
    EXPECT_EQ(eval("$did(p, 1)"), settings_.path() + "red.png");
    ::close(fd);
    fd = fresh_pipe();
    EXPECT_EQ(run("/dialog -m q pipe2"), 0);
    EXPECT_NE(error.find("Icon Yüklemede Hata 'pipe.xpm'"), std::string::npos) << error;
    EXPECT_FALSE(dialog_find("q"));
    ::close(fd);
    std::remove(file.c_str());
}

TEST_F(DialogTest, OddLinesBuildOrFailWithAMessage)
{
    const char* odd[] = {
        "text",
        "text ,",
        "text \"unclosed, 1, 1 1 1 1",
        "text \"\", , 1 1 1 1",
        "text \"x\", 1",
        "text \"x\", 1, a b c d",
        "text \"x\", 99999999999999999999, 1 1 1 1",
        "text \"x\", -5, 1 1 1 1",
        "edit \"x\", 1, 1 1 1 1, limit -99999999999999",
        "scroll \"\", 1, 1 1 1 1, range",
        "scroll \"\", 1, 1 1 1 1, range - -",
        "list , 1 1 1 1",
        "combo 1, 1 1 1 1, limit",
        "icon 1, 1 1 1 1, , ",
        "icon ,",
        "tab",
        "tab \"a\", 1",
        "menu",
        "menu ,,,,",
        "item \"x\", 1, 99999999999",
        "item break",
        "option",
        "title",
        "size",
        "size 1 2 3",
        "text \"\xc3\xa7\xc4\x9f \xe2\x82\xac\", 1, 1 1 1 1, %",
        "text \"x\", 1, 1 1 1 1, tab 1",
        "button \"$calc(1/0)\", 1, $calc(2^40) 1 1 1",
    };
    for (const char* line : odd) {
        SCOPED_TRACE(line);
        remote_files_free_all();
        load({"dialog odd {", "  size -1 -1 100 100", std::string("  ") + line, "}"});
        const int r = run("/dialog -m o odd");
        if (r == 1) {
            EXPECT_TRUE(window("o"));
            run("/dialog -x o");
        } else {
            EXPECT_EQ(error.rfind("* /dialog: 'odd' ", 0), 0u) << error;
        }
        EXPECT_FALSE(dialog_find("o"));
    }
}

TEST_F(DialogTest, ATableThatClosesItsOwnDialogStopsBuilding)
{
    // An identifier of the table closes the dialog being built and opens
    // another; the build stops and never touches the other one.
    load({"dialog closing {",
          "  size -1 -1 100 100",
          "  text $closeit, 1, 1 1 10 10",
          "  text \"late\", 2, 1 20 10 10",
          "}",
          "dialog other {",
          "  size -1 -1 100 100",
          "  text \"own\", 3, 1 1 10 10",
          "}",
          "alias closeit { dialog -x b | dialog -m o other | rec $dialog(0) $dialog(1) $dialog(2) | return x }"});
    EXPECT_EQ(run("/dialog -m b closing"), 0);
    EXPECT_EQ(error.rfind("* /dialog: 'b' Oluşturmada Hata", 0), 0u) << error;
    EXPECT_EQ(take(), (std::vector<std::string>{"2 b o"}));
    EXPECT_FALSE(dialog_find("b"));
    ASSERT_TRUE(dialog_find("o"));
    EXPECT_EQ(eval("$dialog(0) $did(o, 3) $did(o, 1).isid $did(o, 2).isid"), "1 own $false $false");
    run("/dialog -x o");
    // The same from a modal dialog: it fails and leaves nothing open.
    eval("$dialog(b, closing)");
    EXPECT_EQ(take(), (std::vector<std::string>{"2 b o"}));
    EXPECT_FALSE(dialog_find("b"));
    EXPECT_EQ(eval("$did(o, 3) $did(o, 1).isid"), "own $false");
    run("/dialog -x o");
    EXPECT_TRUE(script_dialogs.empty());
}

}  // namespace
