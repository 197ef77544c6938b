// Each control kind draws something of its own: the dialog's picture
// differs from the bare ground wherever a control stands. With
// KEST_DIALOG_SHOTS naming a folder, each control's picture is saved there
// to be looked at.
#include "extensions/dialog_fixture.h"
#include "app/frame_look.h"

#include <QImage>
#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include <cstdlib>

namespace {

TEST_F(DialogTest, EveryControlKindDrawsItself)
{
    QImage dot(24, 24, QImage::Format_RGB32);
    dot.fill(Qt::darkGreen);
    ASSERT_TRUE(dot.save(QString::fromStdString(settings_.path() + "dot.png")));
    load({"dialog looks {",
          "  title \"Every kind\"",
          "  size -1 -1 520 330",
          "  menu \"File\", 90",
          "  item \"Open\", 91",
          "  text \"Plain text\", 1, 10 10 120 20",
          "  link \"A link to follow\", 2, 10 35 120 20",
          "  edit \"An edit\", 3, 10 60 120 24",
          "  button \"Button\", 4, 10 90 90 26, default",
          "  check \"Check box\", 5, 10 122 120 22",
          "  radio \"Radio\", 6, 10 148 120 22, group",
          "  box \"Group box\", 7, 140 10 160 110",
          "  scroll \"\", 8, 140 130 20 120",
          "  list 9, 170 130 130 90, check",
          "  combo 10, 10 180 120 120, drop",
          "  icon 11, 10 260 40 40, dot.png",
          "  tab \"First\", 12, 310 10 200 200",
          "  tab \"Second\", 13",
          "  text \"On the first page\", 14, 320 60 150 20, tab 12",
          "  list 15, 320 220 130 90, radio",
          "}"});
    ASSERT_EQ(run("/dialog -m l looks"), 1) << error;
    ScriptDialogWindow* w = window("l");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    run("/didtok l 9 44 first,second");
    run("/did -s l 9 2");
    run("/didtok l 10 44 one,two");
    run("/did -c l 10 1");
    run("/didtok l 15 44 left,right");
    run("/did -s l 15 1");
    test_drain_events();
    const char* folder = std::getenv("KEST_DIALOG_SHOTS");
    const QImage whole = w->grab().toImage();
    if (folder)
        whole.save(QString("%1/dialog.png").arg(folder));
    const QColor ground = w->palette().color(QPalette::Window);
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}) {
        SCOPED_TRACE(id);
        QWidget* ctl = control("l", id);
        ASSERT_TRUE(ctl);
        ASSERT_TRUE(ctl->isVisible());
        const QImage shot = ctl->grab().toImage();
        if (folder)
            shot.save(QString("%1/control_%2.png").arg(folder).arg(id));
        int differing = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                differing += QColor(shot.pixel(x, y)) != ground;
        EXPECT_GT(differing, 10) << "nothing drawn";
    }
    // The tab strip too.
    const QImage tabs = dialog_find("l")->tabs->grab().toImage();
    if (folder)
        tabs.save(QString("%1/tabs.png").arg(folder));
    EXPECT_FALSE(tabs.isNull());
}

// "option notheme" draws the dialog's controls in the plain style: each
// control of that dialog has it and looks unlike the same control of a
// dialog without the option, which keeps the program's style.
TEST_F(DialogTest, NothemeDrawsEachControlInThePlainStyle)
{
    theme_load();  // as a start-up does
    const std::vector<std::string> controls = {
        "  button \"Button\", 4, 10 10 90 26",
        "  check \"Check box\", 5, 10 40 120 22",
        "  edit \"An edit\", 3, 10 70 120 24",
        "  combo 10, 10 100 120 120, drop",
    };
    std::vector<std::string> lines = {"dialog plain {", "  title \"Plain\"", "  size -1 -1 200 160",
                                      "  option notheme"};
    lines.insert(lines.end(), controls.begin(), controls.end());
    lines.push_back("}");
    lines.push_back("dialog styled {");
    lines.push_back("  title \"Styled\"");
    lines.push_back("  size -1 -1 200 160");
    lines.insert(lines.end(), controls.begin(), controls.end());
    lines.push_back("}");
    load(lines);
    ASSERT_EQ(run("/dialog -m p plain"), 1) << error;
    ASSERT_EQ(run("/dialog -m s styled"), 1) << error;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window("p")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window("s")));
    test_drain_events();
    for (int id : {4, 5, 3, 10}) {
        SCOPED_TRACE(id);
        QWidget* plain = control("p", id);
        QWidget* styled = control("s", id);
        ASSERT_TRUE(plain && styled);
        EXPECT_EQ(styled->style(), QApplication::style());
        EXPECT_NE(plain->style(), QApplication::style());
        EXPECT_EQ(plain->style()->name().toLower(), "windows");
        ASSERT_EQ(plain->size(), styled->size());
        EXPECT_NE(plain->grab().toImage(), styled->grab().toImage()) << "the two look the same";
    }
    // The dialog itself keeps the program's style.
    EXPECT_EQ(window("p")->style(), QApplication::style());
}

}  // namespace

namespace {

// The height of the band of rows that hold text-coloured pixels.
int text_band_height(const QImage& shot, QColor text)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (QColor(shot.pixel(x, y)) == text) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

}  // namespace

// "push" makes a check box or a radio button a push button that stays in
// while checked, taking a click anywhere on it; "multi" wraps a long text
// onto more lines inside the control.
TEST_F(DialogTest, PushAndMultiWordsShapeTheButtons)
{
    load({"dialog biçim {",
          "  size -1 -1 360 200",
          "  check \"Basılı\", 1, 10 10 150 30, push",
          "  radio \"Bir\", 2, 10 50 150 30, push group",
          "  radio \"İki\", 3, 170 50 150 30, push",
          "  check \"Düz\", 4, 170 10 150 30",
          "  button \"Çok satırlı uzun düğme yazısı burada\", 5, 10 90 110 60, multi",
          "  button \"Çok satırlı uzun düğme yazısı burada\", 6, 130 90 110 60",
          "  check \"Çok satırlı uzun onay yazısı burada\", 7, 250 90 100 60, multi",
          "}",
          "on *:dialog:b:sclick:*:rec sclick $did $did(b, $did).state"});
    ASSERT_EQ(run("/dialog -m b biçim"), 1) << error;
    ScriptDialogWindow* w = window("b");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    take();

    // Clicks near the right edge, far from the text and from where a box
    // or a round would be: a push-like button takes them, a plain one not.
    struct Click {
        int id;
        const char* want;
    } clicks[] = {
        {1, "sclick 1 1"}, {1, "sclick 1 0"}, {2, "sclick 2 1"}, {3, "sclick 3 1"}, {3, "sclick 3 1"}, {4, ""},
    };
    for (const Click& k : clicks) {
        QWidget* c = control("b", k.id);
        ASSERT_TRUE(c);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(c->width() - 4, c->height() / 2));
        std::vector<std::string> got = take();
        EXPECT_EQ(got.empty() ? std::string() : got[0], k.want) << k.id;
        EXPECT_LE(got.size(), 1u) << k.id;
    }
    EXPECT_EQ(eval("$did(b, 2).state"), "0") << "the radios of one group exclude each other";

    // A push-like box draws no box: unchecked it looks as a push button of
    // its size and text does.
    ASSERT_EQ(run("/did -u b 1"), 1) << error;
    QWidget* pushed = control("b", 1);
    pushed->clearFocus();
    QPushButton same(QString::fromUtf8("Basılı"));
    same.setFont(pushed->font());
    same.setPalette(pushed->palette());
    same.resize(pushed->size());
    same.setAttribute(Qt::WA_DontShowOnScreen);
    same.show();
    EXPECT_EQ(pushed->grab().toImage().convertToFormat(QImage::Format_RGB32),
              same.grab().toImage().convertToFormat(QImage::Format_RGB32));
    // Checked, it looks pressed: unlike its unchecked self.
    const QImage up = pushed->grab().toImage();
    ASSERT_EQ(run("/did -c b 1"), 1) << error;
    EXPECT_NE(pushed->grab().toImage(), up);

    // "multi": the long text takes more than one line; without it, one.
    const int line = QFontMetrics(control("b", 5)->font()).height();
    for (int id : {5, 7}) {
        QWidget* c = control("b", id);
        EXPECT_GT(text_band_height(c->grab().toImage(), c->palette().color(QPalette::ButtonText)), line * 3 / 2) << id;
    }
    QWidget* single = control("b", 6);
    EXPECT_LE(text_band_height(single->grab().toImage(), single->palette().color(QPalette::ButtonText)), line);
}
