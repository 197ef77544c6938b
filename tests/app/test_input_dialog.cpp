// The message and input dialog through $input and $? typed into a channel's
// real editbox: the dialog opens modally, the test answers it with keys and
// clicks on its real controls, and the value shows in the line the channel
// prints. Also the time-out, the close box, the list and the refusal inside
// an event.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "model/connection.h"
#include "app/dispatch.h"
#include "app/input_dialog.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "display/editbox.h"
#include "display/window_queries.h"
#include "identifiers/input_identifiers.h"
#include "script/exec/script_errors.h"
#include "support/hook_guard.h"
#include "support/window_fixture.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

namespace {

std::string last_line(const WindowRecord* rec)
{
    const StringNode* last = nullptr;
    for (const StringNode* n = rec ? rec->lines : nullptr; n; n = n->next)
        last = n;
    return last ? last->text : std::string();
}

class InputDialogTest : public ::testing::Test {
    HookGuard hooks_;
protected:
    void SetUp() override
    {
        window_test_reset();
        app_install_subsystems();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        channel = window_test_open("#kest", kWinChannel, 0, conn);
        ASSERT_TRUE(channel);
        ASSERT_TRUE(channel->editbox.get());
        window_test_pump();
        opened = 0;
    }
    void TearDown() override { window_test_reset(); }

    // Acts on the dialog once it is shown.
    void when_shown(std::function<void(QDialog*)> act)
    {
        auto* poll = new QTimer();
        poll->setInterval(10);
        auto ticks = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [this, poll, act, ticks] {
            auto* d = shown_input_dialog();
            if (!d || !d->isVisible()) {
                // A dialog that never came: stop looking, so that no later
                // test's dialog is answered by this one.
                if (++*ticks > 1000) {
                    poll->stop();
                    poll->deleteLater();
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            ++opened;
            act(d);
            // A dialog the action failed to close is cancelled later, so a
            // fault shows as a wrong value rather than a test that hangs.
            QPointer<QDialog> guard(d);
            QTimer::singleShot(5000, [guard] {
                if (guard && guard->isVisible())
                    guard->reject();
            });
        });
        poll->start();
    }

    // Types the line into the channel's editbox and presses Enter; the
    // line the channel printed last.
    std::string type(const std::string& text)
    {
        QWidget* box = channel->editbox.get();
        edit_set_text(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        return last_line(channel);
    }
    // The same typed into another window's editbox; what the channel
    // printed last.
    std::string type_in(WindowRecord* rec, const std::string& text)
    {
        QWidget* box = rec->editbox.get();
        edit_set_text(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        return last_line(channel);
    }

    static void click(QDialog* d, const char* button)
    {
        auto* b = d->findChild<QPushButton*>(button);
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    Connection* conn = nullptr;
    WindowRecord* channel = nullptr;
    int opened = 0;
};

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(InputDialogTest, EditBoxAnswersAndCancels)
{
    when_shown([](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Title");
        EXPECT_EQ(d->findChild<QLabel*>("prompt")->text().toStdString(), "Name?");
        auto* edit = d->findChild<QLineEdit*>("edit");
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text().toStdString(), "guest");
        click(d, "ok");
    });
    EXPECT_TRUE(ends_with(type("//echo -a v $input(Name?,e,Title,guest) end"), "v guest end"));

    when_shown([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("edit");
        edit->clear();
        QTest::keyClicks(edit, "typed answer");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(ends_with(type("//echo -a v $input(Name?,e,Title,guest) end"), "v typed answer end"));

    when_shown([](QDialog* d) { click(d, "cancel"); });
    EXPECT_TRUE(ends_with(type("//echo -a v $input(Name?,e,Title,guest) end"), "v end"));

    // A password box hides what is typed.
    when_shown([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("edit");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit, "secret");
        click(d, "ok");
    });
    EXPECT_TRUE(ends_with(type("//echo -a v $input(Pass?,p) end"), "v secret end"));
    EXPECT_EQ(opened, 4);
}

// A question about a peer's Latin-5 nick shows it by its letters, as the
// window it is asked from reads it; the rest of the text, in UTF-8, stays
// as it is. The nick's byte showed as a broken mark in the prompt and the
// caption.
TEST_F(InputDialogTest, ALegacyNickInTheQuestionReadsAsTheWindowShowsIt)
{
    const struct {
        int charset;
        const char* prompt;
        const char* title;
    } cases[] = {
        {1, "Boþ atılsın mı?", "Başlık þ"},
        {162, "Boş atılsın mı?", "Başlık ş"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        channel->font_charset = c.charset;
        QString prompt, title;
        when_shown([&](QDialog* d) {
            prompt = d->findChild<QLabel*>("prompt")->text();
            title = d->windowTitle();
            click(d, "yes");
        });
        EXPECT_TRUE(ends_with(type("//echo -a v $input(Bo $+ $chr(254) atılsın mı?,y,Başlık $chr(254))"), "v $true"));
        EXPECT_EQ(prompt, QString::fromUtf8(c.prompt));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
    }
    channel->font_charset = 1;
}

// Every kind of question keeps one size: the window frame leaves no resize
// border along its bottom, and a long caption still fits.
TEST_F(InputDialogTest, EveryKindOfQuestionIsOfAFixedSize)
{
    for (const char* line : {"//echo -a v $input(Name?,e,Title,guest) end", "//echo -a v $input(Sure?,y) end",
                             "//echo -a v $input(Pick,m,Çok uzun bir başlık: ĞÜŞİÖÇ ğüşıöç çok uzun bir başlık,a,a,b) end",
                             "//echo -a v $input(Note,o) end"}) {
        QSize min, max, hint;
        int caption = 0, width = 0;
        when_shown([&](QDialog* d) {
            min = d->minimumSize();
            max = d->maximumSize();
            hint = d->sizeHint();
            width = d->width();
            caption = d->fontMetrics().horizontalAdvance(d->windowTitle());
            d->reject();
        });
        type(line);
        EXPECT_EQ(min, max) << line;
        EXPECT_GE(min.height(), hint.height()) << line;
        EXPECT_GT(width, caption) << line;
    }
}

// A caption longer than the question still shows whole: the frame draws it
// bold beside its icon and three buttons, each about one and a half lines
// wide.
TEST_F(InputDialogTest, ACaptionLongerThanTheQuestionShowsWholeInTheFrame)
{
    for (const char* line : {"//echo -a v $input(Yeni ad:,e,Yeniden Adlandır,x) end",
                             "//echo -a v $input(Ad?,o,Çok Uzun Bir Başlık Çubuğu Yazısı ĞÜŞİÖÇ) end"}) {
        int width = 0, need = 0;
        QSize min, max;
        when_shown([&](QDialog* d) {
            QFont bold = d->font();
            bold.setBold(true);
            need = QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + 6 * d->fontMetrics().height();
            width = d->width();
            min = d->minimumSize();
            max = d->maximumSize();
            d->reject();
        });
        type(line);
        EXPECT_GE(width, need) << line;
        EXPECT_EQ(min, max) << line;
    }
}

TEST_F(InputDialogTest, ButtonsGiveTheirValues)
{
    const struct {
        const char* options;
        const char* action;   // a button's name, or "close"
        const char* shown;
    } cases[] = {
        {"yv", "close", "$no"},
        {"nv", "close", "$cancel"},
        {"nv", "no", "$no"},
        {"nv", "yes", "$yes"},
        {"yv", "no", "$no"},
        {"v", "ok", "$ok"},
        {"rv", "retry", "$retry"},
        {"y", "yes", "$true"},
        {"y", "no", "$false"},
        {"o", "ok", "$true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.action);
        const std::string action = c.action;
        when_shown([action](QDialog* d) {
            if (action == "close")
                d->close();
            else
                click(d, action.c_str());
        });
        EXPECT_TRUE(ends_with(type(std::string("//echo -a v $input(Sure?,") + c.options + ")"),
                              std::string("v ") + c.shown))
            << last_line(channel);
    }
}

TEST_F(InputDialogTest, TimeOutAndList)
{
    // Left alone, the dialog closes itself after its seconds.
    bool seen = false;
    when_shown([&seen](QDialog*) { seen = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(ends_with(type("//echo -a v $input(Wait,k2v)"), "v $timeout"));
    EXPECT_TRUE(seen);
    // Never before its two seconds; a loaded machine may take longer, so the
    // upper bound only tells a dialog that waits far too long.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 20000);

    when_shown([](QDialog* d) {
        auto* list = d->findChild<QComboBox*>("list");
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(0).toStdString(), "a");
        EXPECT_EQ(list->itemText(2).toStdString(), "c");
        EXPECT_EQ(list->currentText().toStdString(), "b");
        list->setCurrentIndex(2);
        click(d, "ok");
    });
    EXPECT_TRUE(ends_with(type("//echo -a v $input(Pick,m,Title,b,a,,b,c)"), "v c"));
}

// The answer comes back as typed, Turkish letters whole, up to 1,024
// letters: a longer text is cut after its 1,024th letter, never inside one.
TEST_F(InputDialogTest, LongTurkishAnswersKeepTheirLetters)
{
    const QString sh = QString::fromUtf8("ş");
    const struct {
        const char* options;
        QString typed;
        QString expected;
    } cases[] = {
        {"e", QStringLiteral("a") + sh.repeated(600), QStringLiteral("a") + sh.repeated(600)},
        {"m", QStringLiteral("a") + sh.repeated(600), QStringLiteral("a") + sh.repeated(600)},
        {"m", QStringLiteral("a") + sh.repeated(1100), QStringLiteral("a") + sh.repeated(1023)},
        {"e", sh, sh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        when_shown([&c](QDialog* d) {
            if (auto* edit = d->findChild<QLineEdit*>("edit"))
                edit->setText(c.typed);
            else if (auto* list = d->findChild<QComboBox*>("list"))
                list->setEditText(c.typed);
            click(d, "ok");
        });
        type(std::string("//set %answer $input(Ad?,") + c.options + ")");
        const std::string got = type("//echo -a $len(%answer) $right(%answer,2)");
        const std::string want = c.expected.toStdString();
        EXPECT_EQ(got, std::to_string(want.size()) + " " + want.substr(want.size() - std::min<std::size_t>(2, want.size())));
    }
}

// A prompt longer or taller than the screen, or a caption wider than it,
// still gives a dialog inside the screen's work area, its buttons in reach
// and its text whole.
TEST_F(InputDialogTest, AHugePromptStaysOnTheScreen)
{
    const char* lines[] = {
        "//echo -a v $input($str(çok uzun metin ,200),o) end",
        "//echo -a v $input($str(ğ,1000),e) end",
        "//echo -a v $input($str(satır $+ $crlf,120),y) end",
        "//echo -a v $input(Ad?,o,$str(Başlık ,300)) end",
        "//echo -a v $input(Ad?,o) end",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        QRect frame, work, button;
        QString shown;
        when_shown([&](QDialog* d) {
            work = d->screen()->availableGeometry();
            frame = d->frameGeometry();
            auto* ok = d->findChild<QPushButton*>("ok");
            if (!ok)
                ok = d->findChild<QPushButton*>("yes");
            button = ok ? QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()) : QRect();
            shown = d->findChild<QLabel*>("prompt")->text();
            d->reject();
        });
        const std::string printed = type(line);
        ASSERT_FALSE(button.isNull()) << printed;
        EXPECT_TRUE(work.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_TRUE(work.contains(button));
        shown.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        EXPECT_GT(shown.size(), 0);
    }
}

// A script may close the window that owns an open question (a timer's
// /window -c): the question goes with it and reads as cancelled, for every
// kind of question, and the program goes on.
TEST_F(InputDialogTest, AQuestionWhoseOwnerClosesReadsAsCancelled)
{
    for (const int flags : {int(kInputEdit), kInputYesNo | kInputNamedValues, int(kInputList)}) {
        SCOPED_TRACE(flags);
        auto* owner = new QWidget();
        owner->show();
        when_shown([owner](QDialog* d) {
            EXPECT_EQ(d->parentWidget(), owner);
            if (auto* edit = d->findChild<QLineEdit*>("edit"))
                edit->setText(QStringLiteral("yazılan"));
            QTimer::singleShot(0, [owner] { delete owner; });
        });
        InputDialogParams p;
        p.owner = owner;
        p.prompt = "Soru?";
        p.flags = flags;
        p.items = {"a", "b"};
        EXPECT_EQ(input_dialog_exec(p), 0);
        EXPECT_EQ(p.answer, "");
        std::string out;
        input_result_text(p, 0, out);
        EXPECT_EQ(out, flags & kInputYesNo ? "$no" : "");
    }
    // The file and folder choosers alike.
    for (const int kind : {0, 4}) {
        SCOPED_TRACE(kind);
        auto* owner = new QWidget();
        owner->show();
        bool seen = false;
        auto* poll = new QTimer();
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, owner, &seen] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "select_dialog" && w->isVisible() && !seen) {
                    seen = true;
                    poll->stop();
                    poll->deleteLater();
                    QTimer::singleShot(0, [owner] { delete owner; });
                }
        });
        poll->start();
        std::string out = "old";
        EXPECT_EQ(select_dialog_run(owner, kind, "Seç", out), 0);
        EXPECT_TRUE(seen);
        EXPECT_EQ(out, "");
    }
    // The next question opens as usual.
    when_shown([](QDialog* d) { click(d, "ok"); });
    EXPECT_TRUE(ends_with(type("//echo -a v $input(Ad?,e,Başlık,ışık) end"), "v ışık end"));
    EXPECT_EQ(opened, 4);
}

// One Return in the list's line confirms, as in an edit box: the item
// shown, or the text typed over it.
TEST_F(InputDialogTest, ReturnInTheListConfirmsAtOnce)
{
    const struct {
        const char* typed;
        const char* value;
    } cases[] = {{"", "v b"}, {"xy", "v xy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        int returns = 0;
        when_shown([&c, &returns](QDialog* d) {
            auto* list = d->findChild<QComboBox*>("list");
            ASSERT_TRUE(list);
            d->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus == list || list->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "none");
            if (*c.typed) {
                list->lineEdit()->selectAll();
                QTest::keyClicks(list->lineEdit(), c.typed);
            }
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
            ++returns;
            // A second Return, should the first have been lost, is not
            // the user's.
            QPointer<QDialog> guard(d);
            QTimer::singleShot(300, [guard] {
                if (guard && guard->isVisible())
                    guard->reject();
            });
        });
        EXPECT_TRUE(ends_with(type("//echo -a v $input(Pick,m,Title,b,a,b,c)"), c.value));
        EXPECT_EQ(returns, 1);
    }
}

TEST_F(InputDialogTest, PromptIdentifierAndTheChannelPrefix)
{
    // In a channel window "$?#" needs no question.
    EXPECT_TRUE(ends_with(type("//echo -a v $?#"), "v #kest"));
    EXPECT_EQ(opened, 0);

    when_shown([](QDialog* d) {
        EXPECT_EQ(d->findChild<QLabel*>("prompt")->text().toStdString(), "Your nick please");
        QTest::keyClicks(d->findChild<QLineEdit*>("edit"), "bob");
        click(d, "ok");
    });
    EXPECT_TRUE(ends_with(type("//echo -a v $?=\"Your nick please\""), "v bob"));

    when_shown([](QDialog* d) { click(d, "yes"); });
    EXPECT_TRUE(ends_with(type("//echo -a v $?!=\"Really?\""), "v $true"));

    // Written after "#", the answer becomes a channel name unless it is one.
    for (const char* answer : {"test", "#test"}) {
        SCOPED_TRACE(answer);
        const std::string a = answer;
        when_shown([a](QDialog* d) {
            QTest::keyClicks(d->findChild<QLineEdit*>("edit"), QString::fromStdString(a));
            click(d, "ok");
        });
        EXPECT_TRUE(ends_with(type("//echo -a v #$input(Channel?,e)"), "v #test")) << last_line(channel);
    }
}

TEST_F(InputDialogTest, TheProgramsQuestionsByTypeAndKind)
{
    QWidget* owner = channel->hwnd.get();
    // Type, the button clicked (or "close"), the buttons shown in order and
    // the result.
    const struct {
        int type;
        const char* action;
        std::vector<std::string> buttons;
        int result;
    } cases[] = {
        {3, "ok", {"Tamam"}, 1},
        {3, "close", {"Tamam"}, 0},
        {4, "yes", {"&Evet", "&Hayır"}, 1},
        {4, "no", {"&Evet", "&Hayır"}, 0},
        {4, "close", {"&Evet", "&Hayır"}, 0},
        {5, "yes", {"&Evet", "&Hayır", "İptal"}, 1},
        {5, "no", {"&Evet", "&Hayır", "İptal"}, 2},
        {5, "cancel", {"&Evet", "&Hayır", "İptal"}, 0},
        {6, "retry", {"&Tekrar", "İptal"}, 1},
        {6, "cancel", {"&Tekrar", "İptal"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.action);
        const std::string action = c.action;
        std::vector<std::string> shown;
        when_shown([action, &shown](QDialog* d) {
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->isVisible())
                    shown.push_back(b->text().toStdString());
            EXPECT_EQ(d->findChild<QLabel*>("prompt")->text().toStdString(), "Go on?");
            EXPECT_EQ(d->findChild<QLineEdit*>("edit"), nullptr);
            if (action == "close")
                d->close();
            else
                click(d, action.c_str());
        });
        EXPECT_EQ(input_dialog_run(owner, "Question", "Go on?", nullptr, c.type, 2, 0, 0, 0, 0), c.result);
        EXPECT_EQ(shown, c.buttons);
    }
    // With an answer buffer: an edit box holding it, copied back on OK only.
    std::string answer = "before";
    when_shown([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("edit");
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text().toStdString(), "before");
        edit->setText("after");
        click(d, "cancel");
    });
    EXPECT_EQ(input_dialog_run(owner, "Q", "Name?", &answer, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(answer, "before");
    when_shown([](QDialog* d) {
        d->findChild<QLineEdit*>("edit")->setText("after");
        click(d, "ok");
    });
    EXPECT_EQ(input_dialog_run(owner, "Q", "Name?", &answer, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(answer, "after");
    // A type or kind it does not know: no dialog at all.
    const int before = opened;
    EXPECT_EQ(input_dialog_run(owner, "Q", "?", nullptr, 9, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(input_dialog_run(owner, "Q", "?", nullptr, 4, 7, 0, 0, 0, 0), 0);
    EXPECT_EQ(input_dialog_run(owner, "Q", "?", nullptr, 4, -1, 0, 0, 0, 0), 0);
    EXPECT_EQ(opened, before);
}

// With "s" the named window owns the question and comes up first: a
// minimised channel or desktop window is restored before the dialog opens
// over it. A name no window has leaves every window as it was.
TEST_F(InputDialogTest, TheNamedOwnerIsShownFirst)
{
    WindowRecord* status = win_find_by_type(kWinStatus, conn);
    ASSERT_TRUE(status);
    type("/window -d @masa");
    WindowRecord* desk = win_find_by_name("@masa", conn);
    ASSERT_TRUE(desk);
    const struct {
        const char* name;
        WindowRecord* rec;
    } cases[] = {{"#kest", channel}, {"@masa", desk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* outer = win_container(c.rec->hwnd.get());
        ASSERT_TRUE(outer);
        for (int round = 0; round < 2; ++round) {   // asked twice: restored each time
            type_in(status, std::string("/window -n ") + c.name);
            ASSERT_TRUE(outer->isMinimized());
            bool owner_up = false;
            QWidget* parent = nullptr;
            when_shown([&](QDialog* d) {
                owner_up = outer->isVisible() && !outer->isMinimized();
                parent = d->parentWidget();
                click(d, "ok");
            });
            EXPECT_TRUE(ends_with(type_in(status, std::string("//echo #kest v $input(Ad?,es,") + c.name + ",Başlık,ışık) end"),
                                  "v ışık end"));
            EXPECT_TRUE(owner_up);
            EXPECT_EQ(parent, c.rec->hwnd.get()->window());
        }
    }
    // No such window: the others stay down, the question still comes.
    type_in(status, "/window -n @masa");
    when_shown([](QDialog* d) { click(d, "ok"); });
    EXPECT_TRUE(ends_with(type_in(status, "//echo #kest v $input(Ad?,es,@yok,Başlık,x) end"), "v x end"));
    EXPECT_TRUE(win_container(desk->hwnd.get())->isMinimized());
}

// With "u" the active window owns the question when it is one of the
// program's: a desktop window or a script dialog; another program's
// window (or none) leaves the window the line runs in as the owner.
TEST_F(InputDialogTest, TheActiveWindowOwnsTheQuestionWithU)
{
    WindowRecord* status = win_find_by_type(kWinStatus, conn);
    ASSERT_TRUE(status);
    type("/window -d @masa");
    WindowRecord* desk = win_find_by_name("@masa", conn);
    ASSERT_TRUE(desk);
    QWidget* desk_top = desk->hwnd.get()->window();
    QWidget* own = channel->hwnd.get()->window();
    ASSERT_NE(desk_top, own);
    QDialog script_dialog;
    script_dialog.setWindowTitle("betik");
    dispatch_register_modeless(&script_dialog, MODELESS_SCRIPT_DIALOG);
    QWidget stranger;
    stranger.setWindowTitle("yabancı");
    const struct {
        const char* what;
        QWidget* active;
        const char* options;
        QWidget* owner;
    } cases[] = {{"desktop", desk_top, "eu", desk_top},
                 {"desktop without u", desk_top, "e", own},
                 {"script dialog", &script_dialog, "eu", &script_dialog},
                 {"another window", &stranger, "eu", own}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.active->show();
        c.active->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.active));
        QWidget* parent = nullptr;
        when_shown([&](QDialog* d) {
            parent = d->parentWidget();
            click(d, "ok");
        });
        EXPECT_TRUE(ends_with(type_in(status, std::string("//echo #kest v $input(Ad?,") + c.options + ",Başlık,ışık) end"),
                              "v ışık end"));
        EXPECT_EQ(parent, c.owner);
    }
    dispatch_unregister_modeless(&script_dialog);
}

TEST(InputOptions, LettersNumbersAndArguments)
{
    InputDialogParams p;
    int timeout = 0;
    EXPECT_EQ(input_options({"q", "pk30"}, p, timeout), 0);
    EXPECT_EQ(p.flags, kInputPassword | kInputEdit);
    EXPECT_EQ(timeout, 30);
    EXPECT_EQ(input_options({"q", "133"}, p, timeout), 0);
    EXPECT_EQ(p.flags, 133);
    EXPECT_EQ(input_options({"q", "-5"}, p, timeout), 0);
    EXPECT_EQ(p.flags, 0);
    // Without "m" nothing may follow the default text.
    EXPECT_EQ(input_options({"q", "e", "title", "text", "extra"}, p, timeout), 6);
    EXPECT_EQ(input_options({"q", "es", "#win", "title", "text"}, p, timeout), 0);
    EXPECT_EQ(p.title, "title");
    EXPECT_EQ(p.default_text, "text");
    EXPECT_EQ(input_options({"q", "k-3"}, p, timeout), 0);
    EXPECT_EQ(timeout, 0);
    // "u" has no bit of its own and takes no argument.
    bool by_active = true;
    EXPECT_EQ(input_options({"q", "e", "title", "text"}, p, timeout, &by_active), 0);
    EXPECT_FALSE(by_active);
    EXPECT_EQ(input_options({"q", "euk5", "title", "text"}, p, timeout, &by_active), 0);
    EXPECT_TRUE(by_active);
    EXPECT_EQ(p.flags, kInputEdit);
    EXPECT_EQ(timeout, 5);
    EXPECT_EQ(p.title, "title");
}

// A count-down longer than an int holds waits as long as it can: it never
// closes early, and a cancel never reads as a time-out.
TEST(InputOptions, AHugeTimeOutWaitsItsLongest)
{
    const struct {
        const char* options;
        int timeout;
    } cases[] = {{"vk1", 1},
                 {"vk2147483647", INT_MAX},
                 {"vk2147483648", INT_MAX},
                 {"vk4294967297", INT_MAX},
                 {"vk99999999999999999999999", INT_MAX},
                 {"vk0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        InputDialogParams p;
        int timeout = -7;
        EXPECT_EQ(input_options({"q", c.options}, p, timeout), 0);
        EXPECT_EQ(timeout, c.timeout);
        // Cancelled before the time ran out.
        p.timeout = timeout;
        std::string out;
        input_result_text(p, 0, out);
        EXPECT_EQ(out, "$cancel");
    }
}

} // namespace

#include <QFileDialog>

#include <cstdio>
#include <unistd.h>

namespace {

TEST_F(InputDialogTest, FileAndFolderSelection)
{
    char folder[] = "/tmp/kest_select_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string file = std::string(folder) + "/picked.txt";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);

    when_shown([&file](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(fd);
        EXPECT_EQ(fd->windowTitle().toStdString(), "Pick a file");
        auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText(QString::fromStdString(file));
        d->accept();
    });
    EXPECT_TRUE(ends_with(type("//echo -a v $file=\"Pick a file\" end"), "v " + file + " end")) << last_line(channel);

    when_shown([](QDialog* d) { d->reject(); });
    EXPECT_TRUE(ends_with(type("//echo -a v $file=\"Pick a file\" end"), "v end")) << last_line(channel);

    when_shown([&folder](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_TRUE(fd);
        EXPECT_EQ(fd->fileMode(), QFileDialog::Directory);
        // Typed into the dialog's name box, as a user would.
        auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText(QString::fromUtf8(folder));
        d->accept();
    });
    const std::string line = type("//echo -a v $sdir Folder? end");
    EXPECT_TRUE(ends_with(line, "/ end")) << line;
    EXPECT_NE(line.find(folder), std::string::npos) << line;

    // Without a prompt nothing opens and the run stops with the message.
    const int before = opened;
    type("//echo -a v $hfile");
    EXPECT_EQ(opened, before);
    bool told = false;
    for (const StringNode* n = channel->lines; n; n = n->next)
        told = told || n->text.find("* $hfile: Yetersiz veya eksik parametre") != std::string::npos;
    for (WindowRecord* r = win_list; r && !told; r = r->next)
        for (const StringNode* n = r->lines; n; n = n->next)
            told = told || n->text.find("* $hfile: Yetersiz veya eksik parametre") != std::string::npos;
    EXPECT_TRUE(told);
    std::remove(file.c_str());
    rmdir(folder);
}

} // namespace
