// The DCC accept dialogs driven as a user drives them: the file-accept
// dialog's fields, folder and name choices, its answers and its time-out on
// the tick's clock; the file-exists dialog's choices; the file-type warning;
// and an offer from the transfers that waits for the user.
#include "dcc_window_fixture.h"
#include "server_caller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/frame_menu.h"
#include "app/mdi_arrange.h"
#include "app/tick.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "dcc/dcc_dialogs.h"
#include "model/window_record.h"
#include "irc/lists/ignore_list.h"
#include "platform/sockets.h"
#include "dcc/dcc_engine.h"
#include "dcc/download_folders.h"
#include "model/transfer_progress.h"
#include <QImage>
#include "display/second_tick.h"
#include "platform/app_messages.h"
#include "script/exec/script_types.h"
#include "modal_answer.h"
#include "platform/platform_utils.h"

namespace {

long long g_now = 5000000;
long long fake_clock() { return g_now; }


void click(QDialog* d, int id)
{
    auto* b = d->findChild<QPushButton*>(QString::number(id));
    ASSERT_TRUE(b) << id;
    QTest::mouseClick(b, Qt::LeftButton);
}

std::string field(QDialog* d, int id)
{
    auto* e = d->findChild<QLineEdit*>(QString::number(id));
    return e ? e->text().toStdString() : "(none)";
}

QComboBox* combo(QDialog* d) { return d->findChild<QComboBox*>("154"); }

class DccDialogsTest : public DccWindowTest {
protected:
    std::string dl;
    void SetUp() override
    {
        DccWindowTest::SetUp();
        dcc_ext_rules_load();
        dl = settings.path() + "downloads/";
        ASSERT_TRUE(std::filesystem::is_directory(dl));
        tick_clock = fake_clock;
        tick_reset_base();
        dcc_accept_no_activate_remembered = 0;
    }
};

TEST_F(DccDialogsTest, AcceptShowsTheOfferAndTakesTheChoice)
{
    struct Case {
        const char* name;
        std::int64_t size;
        std::string size_text;
        std::string typed;     // empty: keep the proposed path
        int button;
        int result;
        std::string file, folder;
    } cases[] = {
        {"accept as offered", 5 * 1024LL * 1024 * 1024, "5GB", "", 155, 1, "report.pdf", dl},
        {"unknown size", -1, "Bilinmiyor", "", 155, 1, "report.pdf", dl},
        {"renamed", 10, "10B", dl + "other name.pdf", 155, 1, "other name.pdf", dl},
        {"name alone: the rule's folder", 10, "10B", "plain.pdf", 155, 1, "plain.pdf", dl},
        {"Enter in the box", 10, "10B", dl + "entered.pdf", -1, 1, "entered.pdf", dl},
        {"reject", 10, "10B", "", 156, 2, "report.pdf", ""},
        {"cancel", 10, "10B", "", 2, 0, "report.pdf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DccAcceptOffer offer;
        offer.nick = "amy";
        offer.address = "127.0.0.1";
        offer.file = "report.pdf";
        offer.size = c.size;
        std::string shown_from, shown_size, shown_path;
        Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
            shown_from = field(d, 151);
            shown_size = field(d, 153);
            shown_path = combo(d)->currentText().toStdString();
            if (!c.typed.empty())
                combo(d)->setEditText(QString::fromStdString(c.typed));
            if (c.button < 0) {
                QTest::keyClick(combo(d)->lineEdit(), Qt::Key_Return);
            } else {
                click(d, c.button);
            }
        });
        EXPECT_EQ(dccget_accept_dialog(nullptr, offer), c.result);
        EXPECT_EQ(answer.shown, 1);
        EXPECT_EQ(shown_from, "amy (127.0.0.1)");
        EXPECT_EQ(shown_size, c.size_text);
        EXPECT_EQ(shown_path, dl + "report.pdf");
        EXPECT_EQ(offer.file, c.file);
        if (c.result == 1) {
            EXPECT_EQ(offer.folder, c.folder);
        }
    }
}

// An old client's Latin-5 nick is shown in the receive and file-exists
// questions as its lines read: by its query window's character set, else
// by the default reading. It showed a broken character for each such byte.
TEST_F(DccDialogsTest, ALegacyNickIsShownAsItsLinesRead)
{
    spit(dl + "have.bin", std::string(3000, 'x'));
    const std::string nick = "Bo\xfe";
    WindowRecord* query = nullptr;
    const struct {
        const char* what;
        int query_charset;  // -1: no query window
        std::string shown;
    } cases[] = {
        {"no query window", -1, "Bo\xc3\xbe (127.0.0.1)"},
        {"a query window set to Turkish", 162, "Bo\xc5\x9f (127.0.0.1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.query_charset >= 0) {
            WindowOpenRequest req;
            req.name = nick;
            req.type = kWinQuery;
            req.subtype = kQueryPrivate;
            req.conn = conn;
            QWidget* hwnd = win_open(req);
            query = hwnd ? win_record_of(hwnd) : nullptr;
            ASSERT_NE(query, nullptr);
            query->font_charset = c.query_charset;
        }
        DccAcceptOffer offer;
        offer.conn = conn;
        offer.nick = nick;
        offer.address = "127.0.0.1";
        offer.file = "report.pdf";
        offer.size = 10;
        std::string from;
        Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
            from = field(d, 151);
            click(d, 2);
        });
        EXPECT_EQ(dccget_accept_dialog(nullptr, offer), kDccAcceptCancel);
        EXPECT_EQ(from, c.shown);
        EXPECT_EQ(offer.nick, nick) << "the nick itself is kept";

        DccExistsQuery q;
        q.conn = conn;
        q.nick = nick;
        q.address = "127.0.0.1";
        q.folder = dl;
        q.file = "have.bin";
        q.offered = 10000;
        std::string asked_from;
        Answer exists(kDccExistsDialogName, [&](QDialog* d) {
            asked_from = field(d, 160);
            d->reject();
        });
        EXPECT_EQ(dccget_exists_dialog(nullptr, q), 0);
        EXPECT_EQ(asked_from, c.shown);
    }
}

// An offer's questions open while the user may be typing in the editbox:
// the keys that follow (letters, a blank, Return, Enter) land on the
// question but answer nothing, change neither the save path nor the check
// box, and the user still answers by hand.
TEST_F(DccDialogsTest, KeysTypedAsAQuestionOpensAnswerNothing)
{
    spit(dl + "have.bin", std::string(3000, 'x'));
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};
    auto type_into = [](QDialog* d, Qt::Key key) {
        // Where the keys go once the question is active.
        auto target = [d]() -> QWidget* {
            QWidget* f = d->focusWidget();
            return f ? f : d;
        };
        QTest::keyClicks(target(), "merhaba d");
        if (d->isVisible())
            QTest::keyClick(target(), key);
        if (d->isVisible())
            QTest::keyClick(target(), Qt::Key_Space);
    };
    for (Qt::Key key : keys) {
        SCOPED_TRACE(key);
        DccAcceptOffer offer;
        offer.nick = "amy";
        offer.address = "127.0.0.1";
        offer.file = "report.pdf";
        offer.size = 10;
        bool still_open = false, ticked = true;
        std::string path;
        Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
            d->activateWindow();
            type_into(d, key);
            still_open = d->isVisible();
            path = combo(d)->currentText().toStdString();
            ticked = d->findChild<QCheckBox*>("157")->isChecked();
            if (d->isVisible())
                click(d, 2);
        });
        EXPECT_EQ(dccget_accept_dialog(nullptr, offer), kDccAcceptCancel);
        EXPECT_TRUE(still_open);
        EXPECT_EQ(path, dl + "report.pdf");
        EXPECT_FALSE(ticked);

        DccExistsQuery q;
        q.nick = "amy";
        q.address = "127.0.0.1";
        q.folder = dl;
        q.file = "have.bin";
        q.offered = 10000;
        q.resume = 77;
        still_open = false;
        Answer exists(kDccExistsDialogName, [&](QDialog* d) {
            d->activateWindow();
            type_into(d, key);
            still_open = d->isVisible();
            if (d->isVisible())
                d->reject();
        });
        EXPECT_EQ(dccget_exists_dialog(nullptr, q), 0);
        EXPECT_TRUE(still_open);
        EXPECT_EQ(q.file, "have.bin") << "not answered with a rename";

        // A file-server request through the DCC server asks unasked too: a
        // typed key must not open the folder to the caller.
        main_settings.warn_fserve = 1;
        still_open = false;
        ticked = false;
        Answer fserve(kDccFserveWarningDialogName, [&](QDialog* d) {
            d->activateWindow();
            type_into(d, key);
            still_open = d->isVisible();
            ticked = d->findChild<QCheckBox*>("288")->isChecked();
            if (d->isVisible())
                click(d, 2);
        });
        EXPECT_EQ(fserve_warning_dialog(nullptr, "browser", "/srv/share/"), 0);
        EXPECT_TRUE(still_open);
        EXPECT_TRUE(ticked);
    }
}

TEST_F(DccDialogsTest, AMissingFolderOrBadNameKeepsTheDialogOpen)
{
    DccAcceptOffer offer;
    offer.nick = "amy";
    offer.address = "127.0.0.1";
    offer.file = "a.txt";
    int tries = 0;
    std::vector<bool> still_open;
    Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
        for (const std::string& path : {settings.path() + "nowhere/a.txt", dl, std::string("   "), dl + ".."}) {
            combo(d)->setEditText(QString::fromStdString(path));
            click(d, 155);
            ++tries;
            still_open.push_back(d->isVisible());
        }
        combo(d)->setEditText(QString::fromStdString(dl + "fine.txt"));
        click(d, 155);
    });
    EXPECT_EQ(dccget_accept_dialog(nullptr, offer), 1);
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(still_open, std::vector<bool>(4, true));
    EXPECT_EQ(offer.file, "fine.txt");
    EXPECT_FALSE(std::filesystem::exists(settings.path() + "nowhere"));
}

// The receive folder deleted while the program runs: the question proposes
// the receive folder made again, as a file taken without asking gets it, and
// Accept takes it; the proposal was a folder that no longer existed, which
// Accept refused, so no file could be taken without browsing for a folder.
// A name typed alone goes there too; a folder typed by hand is still not made.
TEST_F(DccDialogsTest, ADeletedReceiveFolderIsMadeAgainForTheQuestion)
{
    const struct {
        const char* typed;  // empty: the proposal as it stands
        int result;
    } cases[] = {{"", 1}, {"yalnız ad.txt", 1}, {"nowhere/a.txt", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::filesystem::remove_all(dl);
        ASSERT_FALSE(std::filesystem::exists(dl));
        DccAcceptOffer offer;
        offer.nick = "amy";
        offer.address = "127.0.0.1";
        offer.file = "çıktı.txt";
        std::string shown_path;
        bool refused = false;
        Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
            shown_path = combo(d)->currentText().toStdString();
            if (*c.typed) {
                const std::string typed = c.typed[0] == 'n' ? settings.path() + c.typed : std::string(c.typed);
                combo(d)->setEditText(QString::fromStdString(typed));
            }
            click(d, 155);
            if (d->isVisible()) {
                refused = true;
                click(d, 2);
            }
        });
        const int got = dccget_accept_dialog(nullptr, offer);
        EXPECT_EQ(shown_path, dl + "çıktı.txt");
        EXPECT_TRUE(std::filesystem::is_directory(dl));
        if (c.result == 1) {
            EXPECT_EQ(got, 1);
            EXPECT_FALSE(refused);
            EXPECT_EQ(offer.folder, dl);
        } else {
            EXPECT_TRUE(refused);
            EXPECT_EQ(got, 0);
            EXPECT_FALSE(std::filesystem::exists(settings.path() + "nowhere"));
        }
    }
}

TEST_F(DccDialogsTest, PickingAFolderKeepsTheTypedName)
{
    const std::string pics = settings.path() + "pics/";
    std::filesystem::create_directories(pics);
    ini_write("extensions", "n1", ("*.jpgEXTDIR:" + pics).c_str(), main_ini_path);
    DccAcceptOffer offer;
    offer.nick = "amy";
    offer.file = "x.txt";
    QStringList listed;
    Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
        QComboBox* box = combo(d);
        for (int i = 0; i < box->count(); ++i)
            listed << box->itemText(i);
        box->setEditText(QString::fromStdString(dl + "renamed.txt"));
        const int at = box->findText(QString::fromStdString(pics));
        ASSERT_GE(at, 0);
        emit box->activated(at);
        click(d, 155);
    });
    EXPECT_EQ(dccget_accept_dialog(nullptr, offer), 1);
    EXPECT_EQ(listed, (QStringList{QString::fromStdString(dl), QString::fromStdString(pics)}));
    EXPECT_EQ(offer.folder, pics);
    EXPECT_EQ(offer.file, "renamed.txt");
}

// A folder picked from the list as a person picks it (here with the arrow
// key): the box shows the picked folder itself before it reports the pick,
// and the name typed before still goes behind it, at every step.
TEST_F(DccDialogsTest, AFolderPickedFromTheOpenListKeepsTheTypedName)
{
    const std::string pics = settings.path() + "pics/";
    std::filesystem::create_directories(pics);
    ini_write("extensions", "n1", ("*.jpgEXTDIR:" + pics).c_str(), main_ini_path);
    struct Case {
        const char* name;
        std::string typed;  // empty: keep the proposed path
        std::string shown, file;
    } cases[] = {
        {"the offered name", "", pics + "ölçüm notları.txt", "ölçüm notları.txt"},
        {"a typed name", dl + "yeni ad şğİ.txt", pics + "yeni ad şğİ.txt", "yeni ad şğİ.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DccAcceptOffer offer;
        offer.nick = "amy";
        offer.file = "ölçüm notları.txt";
        std::string shown;
        Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
            QComboBox* box = combo(d);
            if (!c.typed.empty())
                box->setEditText(QString::fromStdString(c.typed));
            const int at = box->findText(QString::fromStdString(pics));
            ASSERT_GE(at, 0);
            // The arrow key walks the list down to the folder, each step a pick.
            for (int i = 0; i <= at; ++i)
                QTest::keyClick(box->lineEdit(), Qt::Key_Down);
            EXPECT_EQ(box->currentIndex(), at);
            shown = box->currentText().toStdString();
            click(d, 155);
            // A box left without a name keeps the dialog open: cancel it.
            if (d->isVisible())
                click(d, 2);
        });
        EXPECT_EQ(dccget_accept_dialog(nullptr, offer), 1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(offer.folder, pics);
        EXPECT_EQ(offer.file, c.file);
    }
}

TEST_F(DccDialogsTest, NickSubfolderAndTheRememberedCheckBox)
{
    ini_write("extensions", "n1", ("*.oggEXTDIR:" + dl + "EXTOPT:1").c_str(), main_ini_path);
    DccAcceptOffer offer;
    offer.nick = "a.my";
    offer.file = "song.ogg";
    bool box_at_start = true;
    Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
        auto* box = d->findChild<QCheckBox*>("157");
        box_at_start = box->isChecked();
        box->setChecked(true);
        click(d, 155);
    });
    EXPECT_EQ(dccget_accept_dialog(nullptr, offer), 1);
    EXPECT_FALSE(box_at_start);
    EXPECT_EQ(offer.folder, dl + "a_my/");
    EXPECT_TRUE(std::filesystem::is_directory(dl + "a_my"));
    EXPECT_TRUE(offer.folder_chosen);
    EXPECT_TRUE(offer.no_activate);
    // The next dialog starts with the box as it was left.
    Answer again(kDccAcceptDialogName, [&](QDialog* d) {
        box_at_start = d->findChild<QCheckBox*>("157")->isChecked();
        click(d, 2);
    });
    dccget_accept_dialog(nullptr, offer);
    EXPECT_TRUE(box_at_start);
}

TEST_F(DccDialogsTest, TimeOutCountsTheTicksOfTheGivenClock)
{
    opt_set(OPT_DCC_GET_CHAT_TIMEOUT, 5);
    DccAcceptOffer offer;
    offer.nick = "amy";
    offer.file = "a.txt";
    std::vector<bool> open_after;
    Answer answer(kDccAcceptDialogName, [&](QDialog* d) {
        QPointer<QDialog> guard = d;
        for (int i = 0; i < 6 && guard; ++i) {
            g_now += 1000;
            frame_tick();
            open_after.push_back(guard && guard->isVisible());
        }
    });
    EXPECT_EQ(dccget_accept_dialog(nullptr, offer), 0);
    // Open for four seconds, cancelled on the fifth.
    ASSERT_GE(open_after.size(), 5u);
    EXPECT_EQ(std::vector<bool>(open_after.begin(), open_after.begin() + 5),
              (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(tick_request_dialogs[1].countdown, 0);
    // Ticks with no dialog open do nothing.
    frame_tick();
    EXPECT_EQ(tick_request_dialogs[1].window, nullptr);
}

TEST_F(DccDialogsTest, FileExistsChoices)
{
    spit(dl + "have.bin", std::string(3000, 'x'));
    spit(dl + "longer.bin", std::string(20000, 'x'));
    struct Case {
        const char* name;
        std::string file;
        int button;
        int result;
        std::int64_t resume;
        bool file_kept;
        bool resume_shown;
        std::string size_text;
    } cases[] = {
        {"resume", "have.bin", 161, 1, 3000, true, true, "2.93KB (of 9.77KB)"},
        {"overwrite", "have.bin", 1, 1, 0, true, true, "2.93KB (of 9.77KB)"},
        {"rename", "have.bin", 2, 0, 0, false, true, "2.93KB (of 9.77KB)"},
        {"unreadable size", "missing.bin", 1, 1, 0, true, false, "Okunamadı"},
        // A file already longer than the offer cannot be resumed: only
        // overwrite and rename are offered.
        {"longer than the offer", "longer.bin", 1, 1, 0, true, false, "19.53KB (of 9.77KB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DccExistsQuery q;
        q.nick = "amy";
        q.address = "127.0.0.1";
        q.folder = dl;
        q.file = c.file;
        q.offered = 10000;
        q.resume = 77;
        bool resume_shown = false;
        std::string size_text, path_text;
        Answer answer(kDccExistsDialogName, [&](QDialog* d) {
            auto* r = d->findChild<QPushButton*>("161");
            resume_shown = r && !r->isHidden() && r->isEnabled();
            // Every answer's button shows its whole text.
            for (QPushButton* b : d->findChildren<QPushButton*>()) {
                if (!b->isHidden()) {
                    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
                }
            }
            size_text = field(d, 162);
            path_text = field(d, 152);
            click(d, c.button);
        });
        EXPECT_EQ(dccget_exists_dialog(nullptr, q), c.result);
        EXPECT_EQ(q.resume, c.resume);
        EXPECT_EQ(q.file.empty(), !c.file_kept);
        EXPECT_EQ(resume_shown, c.resume_shown);
        EXPECT_EQ(size_text, c.size_text);
        EXPECT_EQ(path_text, dl + c.file);
    }
    // Auto-accept with resume chosen: no dialog.
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    opt_set(OPT_DCC_FILE_EXISTS, 1);
    DccExistsQuery q;
    q.folder = dl;
    q.file = "have.bin";
    Answer none(kDccExistsDialogName, [](QDialog* d) { d->reject(); });
    EXPECT_EQ(dccget_exists_dialog(nullptr, q), 1);
    EXPECT_EQ(q.resume, 3000);
    EXPECT_EQ(none.shown, 0);
}

TEST_F(DccDialogsTest, FileTypeWarningComesThroughTheFrameAndCanBeSilenced)
{
    int shown = 0;
    Answer answer(kDccFiletypeDialogName, [&](QDialog* d) {
        ++shown;
        d->findChild<QCheckBox*>("102")->setChecked(shown == 2);
        click(d, 1);
    });
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const int posted = dcc_filetype_warning_open("setup.exe");
        EXPECT_EQ(posted, round <= 2 ? 1 : 0);
        for (int i = 0; i < 50 && shown < round && round <= 2; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(shown, std::min(round, 2));
    }
    std::string v;
    ini_read("warn", "filetype", "", v, 256, main_ini_path);
    EXPECT_EQ(v, "off");
}

// The warning's link text takes the user to the options at the page of the
// file-type filter; OK alone opens nothing.
TEST_F(DccDialogsTest, TheFileTypeWarningsLinkOpensTheOptionsAtTheFilterPage)
{
    for (const bool by_link : {true, false}) {
        SCOPED_TRACE(by_link ? "the link" : "OK");
        ini_write("warn", "filetype", "on", main_ini_path);
        opt_set(OPT_OPTIONS_CATEGORY, 0);  // shown last: the first row
        QString page;
        int options_shown = 0;
        Answer options("optionsDialog", [&](QDialog* d) {
            ++options_shown;
            auto* rows = qobject_cast<QListWidget*>(dlg_item(d, 101));
            page = rows && rows->currentItem() ? rows->currentItem()->text() : QString();
            d->reject();
        });
        Answer warning(kDccFiletypeDialogName, [&](QDialog* d) {
            auto* link = d->findChild<QLabel*>("101");
            ASSERT_TRUE(link);
            if (by_link)
                QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
            else
                click(d, 1);
        });
        EXPECT_EQ(dcc_filetype_warning_open(nullptr), 1);
        for (int i = 0; i < 200 && by_link && options_shown < 1; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(warning.shown, 1);
        EXPECT_EQ(options_shown, by_link ? 1 : 0);
        if (by_link) {
            EXPECT_EQ(page.toStdString(), "Yoksay");
        }
    }
}

// ---- The send dialog ----

// The send dialog is the file dialog's send variant: a nick and files
// picked in one dialog, each file offered to the nick.
QPushButton* file_ok(QDialog* d)
{
    auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

bool send_choose(QDialog* d, const QString& nick, const QString& files)
{
    auto* nicks = d->findChild<QComboBox*>("152");
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    if (!nicks || !edit || !file_ok(d))
        return false;
    if (!nick.isNull())
        nicks->setEditText(nick);
    edit->setText(files);
    QApplication::processEvents();
    QTest::mouseClick(file_ok(d), Qt::LeftButton);
    return d->isVisible();
}

std::vector<DccTransfer*> sends_open()
{
    std::vector<DccTransfer*> sends;
    for (WindowRecord* r = win_list; r; r = r->next)
        if (DccTransfer* t = dcc_transfer_of(r); t && t->kind == kDccSend)
            sends.push_back(t);
    return sends;
}

// A file whose name holds line breaks (a name any Linux folder may hold,
// picked in the send dialog or dropped on a window) is offered with each
// break turned into "_": the notice and the offer stay one line each, and
// nothing after a break reaches the server as a command of its own.
TEST_F(DccDialogsTest, AFileNameWithLineBreaksIsOfferedOnOneLine)
{
    const struct {
        const char* name;
        const char* offered;
        int underscores;
    } cases[] = {
        {"b\nJOIN #enjekte.png", "b_JOIN_#enjekte.png", 1},
        {"a\r\nPRIVMSG #test :ENJEKTE.txt", "\"a__PRIVMSG #test :ENJEKTE.txt\"", 0},
        {"düz adı.txt", "\"düz adı.txt\"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        opt_set(OPT_DCC_SPACES_TO_UNDERSCORES, c.underscores);
        spit(settings.path() + c.name, "x");
        const std::size_t before = wire.lines().size();
        DccSendRequest r;
        r.conn = conn;
        r.nick = "dave";
        r.path = settings.path() + c.name;
        r.automatic = true;
        EXPECT_EQ(dccsend_start(r), 1);
        test_drain_events();
        const std::vector<std::string>& lines = wire.lines();
        ASSERT_GE(lines.size(), before + 2);
        for (std::size_t i = before; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].rfind("NOTICE dave :", 0) == 0 || lines[i].rfind("PRIVMSG dave :", 0) == 0)
                << lines[i];
        }
        bool offered = false;
        for (std::size_t i = before; i < lines.size(); ++i)
            offered |= lines[i].find(std::string("\x01" "DCC SEND ") + c.offered + " ") != std::string::npos;
        EXPECT_TRUE(offered);
    }
}

TEST_F(DccDialogsTest, MenuSendDialogOffersTheFilesToTheNick)
{
    const std::string saved_send_dir = main_settings.send_dir;
    main_settings.send_dir = settings.path();
    spit(settings.path() + "a.txt", "hello");
    spit(settings.path() + "b c.txt", "hi");
    dcc_remember_nick("old");
    opt_set(OPT_DCC_PACKET_SIZE, 4096);
    int shown = 0;
    std::vector<bool> open_after_ok;
    QStringList listed;
    QString opened_in;
    auto answer = std::make_unique<Answer>("file_dialog", [&](QDialog* d) {
        ++shown;
        opened_in = static_cast<QFileDialog*>(d)->directory().absolutePath() + "/";
        auto* nicks = d->findChild<QComboBox*>("152");
        for (int i = 0; i < nicks->count(); ++i)
            listed << nicks->itemText(i);
        d->findChild<QComboBox*>("154")->setCurrentIndex(4);
        // No file, then no nick: the dialog stays.
        open_after_ok.push_back(send_choose(d, " bob ", ""));
        open_after_ok.push_back(send_choose(d, "  ", "a.txt"));
        send_choose(d, " bob ", "\"a.txt\" \"b c.txt\"");
    });
    ASSERT_NE(frame_menu_command(151), nullptr);
    frame_on_command(frame.data(), 151, 0);
    test_drain_events();
    answer.reset();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(opened_in.toStdString(), settings.path());
    EXPECT_EQ(listed, QStringList{"old"});
    EXPECT_EQ(open_after_ok, (std::vector<bool>{true, true}));
    EXPECT_EQ(dcc_recent_nicks(), (std::vector<std::string>{"bob", "old"}));
    EXPECT_EQ(opt(OPT_DCC_PACKET_SIZE), 8192);
    const std::vector<DccTransfer*> sends = sends_open();
    ASSERT_EQ(sends.size(), 2u);
    std::set<std::pair<std::string, std::int64_t>> files;
    for (DccTransfer* t : sends) {
        EXPECT_EQ(t->nick, "bob");
        files.insert({t->file, t->size});
    }
    EXPECT_EQ(files, (std::set<std::pair<std::string, std::int64_t>>{{"a.txt", 5}, {"b c.txt", 2}}));
    int offers = 0;
    for (const std::string& line : wire.lines())
        offers += line.find("PRIVMSG bob :\x01" "DCC SEND ") == 0;
    EXPECT_EQ(offers, 2);

    // Cancel starts nothing and keeps the list as it was.
    Answer cancel("file_dialog", [&](QDialog* d) {
        d->findChild<QComboBox*>("152")->setEditText("carl");
        d->reject();
    });
    frame_on_command(frame.data(), 151, 0);
    test_drain_events();
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_EQ(dcc_recent_nicks(), (std::vector<std::string>{"bob", "old"}));
    EXPECT_EQ(sends_open().size(), 2u);
    main_settings.send_dir = saved_send_dir;
}

// /dcc send typed without a file asks with the nick given; a script must
// name both, and a send made without the user never asks.
TEST_F(DccDialogsTest, SendWithoutAFileAsksOnlyWhenTheUserTyped)
{
    const std::string saved_send_dir = main_settings.send_dir;
    main_settings.send_dir = settings.path();
    spit(settings.path() + "a.txt", "hello");
    struct Case {
        const char* line;
        int mode;  // 1 typed, 2 an event script
        bool asks;
        QString preset;
    } cases[] = {
        {"/dcc send dave", 1, true, "dave"},
        {"/dcc send", 1, true, ""},
        {"/dcc send -c erin", 1, true, "erin"},
        {"/dcc send dave", 2, false, ""},
        {"/dcc send", 2, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + std::string(c.mode == 1 ? " typed" : " script"));
        QString preset = "unseen";
        Answer answer("file_dialog", [&](QDialog* d) {
            preset = d->findChild<QComboBox*>("152")->currentText();
            d->reject();
        });
        script_exec_line(conn->status_window, c.line, nullptr, c.mode, nullptr, nullptr, conn);
        test_drain_events();
        EXPECT_EQ(answer.shown, c.asks ? 1 : 0);
        if (c.asks) {
            EXPECT_EQ(preset, c.preset);
        }
    }
    EXPECT_TRUE(sends_open().empty());

    // The typed nick is offered the chosen file; -c closes the window at the end.
    Answer send("file_dialog", [&](QDialog* d) { send_choose(d, QString(), "a.txt"); });
    script_exec_line(conn->status_window, "/dcc send -c erin", nullptr, 1, nullptr, nullptr, conn);
    test_drain_events();
    ASSERT_EQ(sends_open().size(), 1u);
    EXPECT_EQ(sends_open()[0]->nick, "erin");
    EXPECT_TRUE(sends_open()[0]->close_when_done);

    // A send without the user and without a file stops without a dialog.
    Answer never("file_dialog", [&](QDialog* d) { d->reject(); });
    DccSendRequest automatic;
    automatic.conn = conn;
    automatic.nick = "fred";
    automatic.automatic = true;
    EXPECT_EQ(dccsend_start(automatic), 0);
    automatic.path = settings.path() + "*.txt";
    EXPECT_EQ(dccsend_start(automatic), 0);
    test_drain_events();
    EXPECT_EQ(never.shown, 0);
    EXPECT_EQ(sends_open().size(), 1u);
    main_settings.send_dir = saved_send_dir;
}

TEST_F(DccDialogsTest, RecentNicksKeepTwentyNewestFirstWithoutRepeats)
{
    for (int i = 0; i < 25; ++i)
        dcc_remember_nick("n" + std::to_string(i));
    dcc_remember_nick("N3");  // the same nick in other case moves to the front
    const std::vector<std::string> nicks = dcc_recent_nicks();
    ASSERT_EQ(nicks.size(), 20u);
    EXPECT_EQ(nicks[0], "N3");
    EXPECT_EQ(nicks[1], "n24");
    EXPECT_EQ(std::count(nicks.begin(), nicks.end(), "n3"), 0);
}

// ---- An offer from the transfers ----

TEST_F(DccDialogsTest, AWaitingOfferIsAskedAndItsWindowOpens)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
    opt_set(OPT_DCC_FILE_EXISTS, 0);
    spit(dl + "clash.txt", "old");
    int accepts = 0, exists = 0;
    std::string first_path, second_path, second_file;
    Answer accept(kDccAcceptDialogName, [&](QDialog* d) {
        ++accepts;
        if (accepts == 1)
            first_path = combo(d)->currentText().toStdString();
        if (accepts == 2) {
            // The rename asks for another name: the folder stays, the name
            // that exists is not offered again; the offer still shows its file.
            second_path = combo(d)->currentText().toStdString();
            second_file = field(d, 152);
            combo(d)->setEditText(QString::fromStdString(dl + "fresh.txt"));
        }
        click(d, 155);
    });
    Answer exist(kDccExistsDialogName, [&](QDialog* d) {
        ++exists;
        click(d, 2);  // rename: asked for a name again
    });
    DccOffer offer = dcc_parse_offer("DCC SEND clash.txt 2130706433 5000 3");
    ASSERT_EQ(offer.kind, kDccOfferSend);
    dccget_offer(conn, "amy", "a@h", offer);
    for (int i = 0; i < 400 && accepts < 2; ++i)
        QTest::qWait(5);
    test_drain_events();
    EXPECT_EQ(accepts, 2);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(first_path, dl + "clash.txt");
    EXPECT_EQ(second_path, dl);
    EXPECT_EQ(second_file, "clash.txt");
    DccTransfer* got = nullptr;
    for (WindowRecord* r = win_list; r; r = r->next)
        if (DccTransfer* t = dcc_transfer_of(r))
            got = t;
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, kDccGet);
    EXPECT_EQ(got->file, "fresh.txt");
    EXPECT_EQ(got->folder, dl);
    EXPECT_EQ(got->offered_name, "clash.txt");
    EXPECT_EQ(dccget_pending_count(), 0);
}

// Reject in the receive question ignores the sender for DCC: its host goes
// on the ignore list, its other offers are not asked about and its gets
// end. Another sender is still asked, and Cancel ignores nobody.
TEST_F(DccDialogsTest, RejectIgnoresTheSenderAndDropsItsOtherOffersAndGets)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
    ignore_clear("*");
    DccTransfer* running = open_transfer(kDccGet, "amy", "old.bin", 1000);
    DccTransfer* other_running = open_transfer(kDccGet, "bob", "keep.bin", 1000);
    ASSERT_TRUE(running && other_running);
    running->peer = "a@h.example.org";
    running->state = kDccReceiving;
    other_running->peer = "b@other.net";
    other_running->state = kDccReceiving;
    QPointer<QWidget> running_window = running->window->hwnd.get();
    std::vector<std::string> asked;
    Answer accept(kDccAcceptDialogName, [&](QDialog* d) {
        asked.push_back(field(d, 152));
        click(d, asked.size() == 1 ? 156 : 2);  // Reject amy's first offer, Cancel the rest
    });
    for (const char* name : {"bir.txt", "iki.txt", "üç.txt"})
        dccget_offer(conn, "amy", "a@h.example.org", dcc_parse_offer(std::string("DCC SEND ") + name + " 2130706433 5000 3"));
    dccget_offer(conn, "bob", "b@other.net", dcc_parse_offer("DCC SEND dört.txt 2130706433 5001 3"));
    for (int i = 0; i < 400 && asked.size() < 2; ++i)
        QTest::qWait(5);
    test_drain_events();
    EXPECT_EQ(asked, (std::vector<std::string>{"bir.txt", "dört.txt"}));
    EXPECT_EQ(dccget_pending_count(), 0);
    // Amy is ignored for DCC by her host, whatever nick she takes; bob is not.
    EXPECT_TRUE(ignore_match("amy!a@h.example.org", "dcc", nullptr, conn));
    EXPECT_TRUE(ignore_match("amy2!x@h.example.org", "dcc", nullptr, conn));
    EXPECT_FALSE(ignore_match("bob!b@other.net", "dcc", nullptr, conn));
    // Her receiving get ended with its window; bob's goes on.
    EXPECT_TRUE(!running_window || !dcc_transfer_of_window(running_window) ||
                dcc_transfer_of_window(running_window)->ended);
    EXPECT_FALSE(other_running->ended);
    EXPECT_EQ(other_running->state, kDccReceiving);
    ignore_clear("*");

    // A caller of the DCC server chose its nick itself: its address is
    // ignored, whatever nick comes from there next, and its other request
    // goes unasked.
    asked.clear();
    DccOffer from_server;
    from_server.kind = kDccOfferSend;
    from_server.file = from_server.offered_name = "beş.txt";
    from_server.address_text = "10.1.2.3";
    from_server.size = 10;
    DccOffer again = from_server;
    again.file = again.offered_name = "altı.txt";
    dccget_offer(conn, "eve", "10.1.2.3", from_server, std::string(), false, sock_create(AF_INET, SOCK_STREAM));
    dccget_offer(conn, "eve2", "10.1.2.3", again, std::string(), false, sock_create(AF_INET, SOCK_STREAM));
    for (int i = 0; i < 400 && asked.empty(); ++i)
        QTest::qWait(5);
    test_drain_events();
    EXPECT_EQ(asked, (std::vector<std::string>{"beş.txt"}));
    EXPECT_EQ(dccget_pending_count(), 0);
    EXPECT_TRUE(ignore_match("zed!id@10.1.2.3", "dcc", nullptr, conn));
    EXPECT_FALSE(ignore_match("eve!id@10.9.9.9", "dcc", nullptr, conn));
    ignore_clear("*");
}

// Asking about offers asks about a file that exists too, whatever the
// automatic choice says: the user who accepts the offer chooses, and the
// offer is not dropped or overwritten behind the question.
// Under automatic accepts an untrusted sender that is asked about (the
// trusted-list check with its ask option) is asked about the file as well:
// the automatic choice does not refuse, behind the user's accept, a file
// that cannot be resumed (here larger than the offer).
TEST_F(DccDialogsTest, AnAskedOfferAsksAboutAnExistingFileWhateverTheAutomaticChoice)
{
    opt_set(OPT_DCC_TRUST, 1);
    opt_set(OPT_DCC_ASK_UNTRUSTED, 1);
    for (int mode : {0, 1})
    for (int choice : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(choice));
        opt_set(OPT_DCC_SEND_REQUESTS, mode);
        const std::string name = "kept" + std::to_string(mode) + std::to_string(choice) + ".txt";
        spit(dl + name, mode == 0 ? "old bytes" : std::string(40, 'o'));
        opt_set(OPT_DCC_FILE_EXISTS, choice);
        int exists = 0;
        Answer accept(kDccAcceptDialogName, [&](QDialog* d) { click(d, 155); });
        Answer exist(kDccExistsDialogName, [&](QDialog* d) {
            ++exists;
            click(d, 1);  // overwrite
        });
        DccOffer offer = dcc_parse_offer("DCC SEND " + name + " 2130706433 5000 30");
        ASSERT_EQ(offer.kind, kDccOfferSend);
        dccget_offer(conn, "amy", "a@h", offer);
        for (int i = 0; i < 400 && exists == 0; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(exists, 1);
        // The offer was taken (one get more), anew from the start.
        int gets = 0;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (DccTransfer* t = dcc_transfer_of(r))
                if (t->kind == kDccGet && t->file == name) {
                    ++gets;
                    EXPECT_EQ(t->resume, 0);
                }
        EXPECT_EQ(gets, 1);
        EXPECT_EQ(dccget_pending_count(), 0);
    }
}

// An offer taken without asking, of a file that exists while the choice
// for such files is "ask", asks that question alone: resume and overwrite
// take the offer; a rename asks for a name in the receive folder.
TEST_F(DccDialogsTest, AnAutomaticOfferOfAFileThatExistsAsksOnlyAboutTheFile)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 1);
    opt_set(OPT_DCC_FILE_EXISTS, 0);
    main_settings.warn_dcc = 1;
    const struct {
        const char* file;
        int button;            // in the file-exists question
        int accepts;           // receive questions asked
        const char* got;       // the get's file
        std::int64_t resume;
    } cases[] = {
        {"devam.bin", 161, 0, "devam.bin", 9000 - 8192},
        {"ezme.bin", 1, 0, "ezme.bin", 0},
        {"ad.bin", 2, 1, "yeni ad.bin", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        spit(dl + c.file, std::string(9000, 'k'));
        int accepts = 0, exists = 0, warnings = 0;
        std::string asked_path;
        Answer warning(kDccFileWarningDialogName, [&](QDialog* d) {
            ++warnings;
            d->accept();
        });
        Answer accept(kDccAcceptDialogName, [&](QDialog* d) {
            ++accepts;
            asked_path = combo(d)->currentText().toStdString();
            combo(d)->setEditText(QString::fromStdString(dl + "yeni ad.bin"));
            click(d, 155);
        });
        Answer exist(kDccExistsDialogName, [&](QDialog* d) {
            ++exists;
            EXPECT_EQ(field(d, 152), dl + c.file);
            click(d, c.button);
        });
        DccOffer offer = dcc_parse_offer("DCC SEND " + std::string(c.file) + " 2130706433 5000 10000");
        ASSERT_EQ(offer.kind, kDccOfferSend);
        dccget_offer(conn, "amy", "a@h", offer);
        for (int i = 0; i < 400 && dccget_pending_count() > 0; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(exists, 1);
        EXPECT_EQ(accepts, c.accepts);
        EXPECT_EQ(warnings, 0);
        if (c.accepts) {
            EXPECT_EQ(asked_path, dl);
        }
        EXPECT_EQ(dccget_pending_count(), 0);
        DccTransfer* got = nullptr;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (DccTransfer* t = dcc_transfer_of(r))
                if (t->kind == kDccGet && t->file == c.got)
                    got = t;
        ASSERT_TRUE(got);
        EXPECT_EQ(got->folder, dl);
        EXPECT_EQ(got->resume, c.resume);
    }
}

// The questions about a waiting offer name the sender as the offer came:
// its nick with its user@host, so that the user sees who asks before taking
// a file; the offer's numeric address stands there only for a sender
// without one. Asked about the offer, then about the file that exists.
TEST_F(DccDialogsTest, TheQuestionsNameTheSenderByItsUserAndHost)
{
    opt_set(OPT_DCC_FILE_EXISTS, 0);
    main_settings.warn_dcc = 0;
    const struct {
        int mode;  // receive mode: 0 asks about the offer, 1 only about the file
        const char* peer;
        const char* shown;
    } cases[] = {
        {0, "~ayşe@ev.örnek", "ayşe (~ayşe@ev.örnek)"},
        {1, "~ayşe@ev.örnek", "ayşe (~ayşe@ev.örnek)"},
        {0, "", "ayşe (127.0.0.1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.peer);
        opt_set(OPT_DCC_SEND_REQUESTS, c.mode);
        spit(dl + "var.txt", "eski");
        std::string from_accept = "(not asked)", from_exists = "(not asked)";
        Answer accept(kDccAcceptDialogName, [&](QDialog* d) {
            from_accept = field(d, 151);
            click(d, 2);
        });
        Answer exist(kDccExistsDialogName, [&](QDialog* d) {
            from_exists = field(d, 160);
            click(d, 2);
        });
        DccOffer offer = dcc_parse_offer("DCC SEND var.txt 2130706433 5000 10");
        ASSERT_EQ(offer.kind, kDccOfferSend);
        dccget_offer(conn, "ayşe", c.peer, offer);
        for (int i = 0; i < 400 && dccget_pending_count() > 0; ++i)
            QTest::qWait(5);
        test_drain_events();
        EXPECT_EQ(dccget_pending_count(), 0);
        if (c.mode == 0) {
            EXPECT_EQ(from_accept, c.shown);
        } else {
            EXPECT_EQ(from_exists, c.shown);
        }
    }
}

// While the file warning is on it comes before the question about each
// offer; untick its box and it stays away from the next offer, the setting
// stored off. Closing it by the close box keeps the box as it stands too.
TEST_F(DccDialogsTest, TheFileWarningComesBeforeTheQuestionUntilItsBoxIsCleared)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
    opt_set(OPT_DCC_FILE_EXISTS, 0);
    main_settings.warn_dcc = 1;
    ini_write("warn", "dcc", "on", main_ini_path);
    const struct {
        const char* what;
        const char* file;
        bool keep;         // leave the box ticked
        bool close_box;    // closed by the window's close box, not OK
        int warnings;      // warnings shown before the question
        const char* stored;
    } cases[] = {
        {"kept on by OK", "one.txt", true, false, 1, "on"},
        {"kept on by the close box", "two.txt", true, true, 1, "on"},
        {"turned off", "three.txt", false, false, 1, "off"},
        {"off: the question alone", "four.txt", false, false, 0, "off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> order;
        bool box_started = false;
        Answer warning(kDccFileWarningDialogName, [&](QDialog* d) {
            order.push_back("warning");
            auto* box = d->findChild<QCheckBox*>("101");
            ASSERT_TRUE(box);
            box_started = box->isChecked();
            box->setChecked(c.keep);
            if (c.close_box)
                d->close();
            else
                click(d, 1);
        });
        Answer accept(kDccAcceptDialogName, [&](QDialog* d) {
            order.push_back("question");
            click(d, 2);  // cancelled: the offer goes
        });
        DccOffer offer = dcc_parse_offer(std::string("DCC SEND ") + c.file + " 2130706433 5000 3");
        ASSERT_EQ(offer.kind, kDccOfferSend);
        dccget_offer(conn, "amy", "a@h", offer);
        for (int i = 0; i < 400 && accept.shown < 1; ++i)
            QTest::qWait(5);
        test_drain_events();
        std::vector<std::string> expected(static_cast<std::size_t>(c.warnings), "warning");
        expected.push_back("question");
        EXPECT_EQ(order, expected);
        if (c.warnings) {
            EXPECT_TRUE(box_started);
        }
        EXPECT_EQ(main_settings.warn_dcc, c.keep ? 1 : 0);
        std::string v;
        ini_read("warn", "dcc", "", v, 256, main_ini_path);
        EXPECT_EQ(v, c.stored);
        EXPECT_EQ(dccget_pending_count(), 0);
    }
}

// A real peer: the offer points at its listening socket on 127.0.0.1; once
// the user accepts in the dialog the file comes over it, and the transfer
// window and the bars show it filling up.
TEST_F(DccDialogsTest, AcceptedOfferFromARealPeerFillsItsWindow)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
    int port = 0;
    const int lfd = loopback_listener(&port);
    ASSERT_GE(lfd, 0);
    const std::string data(200000, 'k');

    int accepts = 0;
    Answer accept(kDccAcceptDialogName, [&](QDialog* d) {
        ++accepts;
        click(d, 155);
    });
    DccOffer offer = dcc_parse_offer("DCC SEND peer.bin 2130706433 " + std::to_string(port) + " " +
                                     std::to_string(data.size()));
    ASSERT_EQ(offer.kind, kDccOfferSend);
    dccget_offer(conn, "amy", "a@h", offer);

    // The peer: take the connection, send in pieces while reading the
    // acknowledgements, and watch the window between pieces.
    int fd = -1;
    for (int i = 0; i < 1000 && fd < 0; ++i) {
        QTest::qWait(5);
        pollfd p{lfd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1)
            fd = ::accept(lfd, nullptr, nullptr);
    }
    ASSERT_GE(fd, 0);
    EXPECT_EQ(accepts, 1);
    DccTransfer* t = nullptr;
    for (WindowRecord* r = win_list; r; r = r->next)
        if (DccTransfer* x = dcc_transfer_of(r))
            t = x;
    ASSERT_TRUE(t);
    std::vector<int> percents;
    std::size_t sent = 0;
    std::uint64_t acked = 0;
    for (int i = 0; i < 4000 && acked < data.size(); ++i) {
        if (sent < data.size()) {
            const std::size_t piece = std::min<std::size_t>(50000, data.size() - sent);
            const ssize_t n = ::send(fd, data.data() + sent, piece, MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        QTest::qWait(2);
        unsigned char ack[8];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1 && ::recv(fd, ack, 4, MSG_DONTWAIT) == 4)
            acked = (std::uint64_t(ack[0]) << 24) | (ack[1] << 16) | (ack[2] << 8) | ack[3];
        if (const TransferProgress* tp = transfer_progress_of(t->window))
            if (percents.empty() || percents.back() != tp->percent)
                percents.push_back(tp->percent);
    }
    EXPECT_EQ(acked, data.size());
    ::close(fd);
    ::close(lfd);
    for (int i = 0; i < 400 && !t->ended; ++i)
        QTest::qWait(5);
    ASSERT_TRUE(t->done);
    EXPECT_EQ(slurp(dl + "peer.bin"), data);
    // The bars saw it grow to 100, never going back.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // The window shows a full bar and the Open button.
    QWidget* bar = t->window->hwnd->findChild<QWidget*>("110");
    ASSERT_TRUE(bar);
    const QImage img = bar->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(img.width() - 3, img.height() / 2)), QColor(0, 50, 150));
    auto* open = t->window->hwnd->findChild<QPushButton*>("119");
    ASSERT_TRUE(open);
    EXPECT_TRUE(!open->isHidden() && open->isEnabled());
}

}  // namespace

// ---- The file-server warning ----

TEST_F(DccDialogsTest, FileServerWarningShowsWhoAndWhereAndKeepsItsCheckBox)
{
    struct Case {
        int button;
        bool keep_warning;
        int result;
        const char* stored;
    } cases[] = {
        {1, false, 1, "off"},
        {2, true, 0, "on"},
        {2, false, 0, "off"},
        {1, true, 1, "on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.keep_warning ? " keep" : " drop"));
        const int before = main_settings.warn_fserve;
        std::string nick_shown, home_shown;
        bool box_started = false;
        Answer answer(kDccFserveWarningDialogName, [&](QDialog* d) {
            nick_shown = field(d, 286);
            home_shown = field(d, 287);
            auto* box = d->findChild<QCheckBox*>("288");
            ASSERT_TRUE(box);
            box_started = box->isChecked();
            box->setChecked(c.keep_warning);
            click(d, c.button);
        });
        EXPECT_EQ(fserve_warning_dialog(nullptr, "browser", "/srv/share/"), c.result);
        EXPECT_EQ(answer.shown, 1);
        EXPECT_EQ(nick_shown, "browser");
        EXPECT_EQ(home_shown, "/srv/share/");
        EXPECT_EQ(box_started, before != 0);
        EXPECT_EQ(main_settings.warn_fserve, c.keep_warning ? 1 : 0);
        std::string v;
        ini_read("warn", "fserve", "", v, 256, main_ini_path);
        EXPECT_EQ(v, c.stored);
    }
}

// The accept dialog's "do not activate" check box: the get window of an
// offer accepted with it ticked opens behind the window the user is in; left
// clear, the get window comes to the front. The request holds for that
// window alone.
TEST_F(DccDialogsTest, TheDoNotActivateBoxKeepsTheActiveWindowForThatGetOnly)
{
    opt_set(OPT_DCC_SEND_REQUESTS, 0);
    opt_set(OPT_DCC_FILE_EXISTS, 0);
    const bool ticks[] = {true, false, true};
    int n = 0;
    for (const bool ticked : ticks) {
        SCOPED_TRACE(n);
        const std::string file = "sessiz" + std::to_string(n++) + ".txt";
        win_activate(conn->status_window.data(), 0);
        test_drain_events();
        QWidget* before = win_active.get();
        ASSERT_EQ(before, conn->status_window.get());
        int asked = 0;
        Answer accept(kDccAcceptDialogName, [&](QDialog* d) {
            ++asked;
            auto* box = d->findChild<QCheckBox*>("157");
            ASSERT_TRUE(box);
            box->setChecked(ticked);
            click(d, 155);
        });
        DccOffer offer = dcc_parse_offer("DCC SEND " + file + " 2130706433 5000 3");
        ASSERT_EQ(offer.kind, kDccOfferSend);
        dccget_offer(conn, "amy", "a@h", offer);
        for (int i = 0; i < 400 && !asked; ++i)
            QTest::qWait(5);
        test_drain_events();
        ASSERT_EQ(asked, 1);
        QWidget* get_window = nullptr;
        for (WindowRecord* r = win_list; r; r = r->next)
            if (DccTransfer* t = dcc_transfer_of(r); t && t->file == file)
                get_window = r->hwnd.get();
        ASSERT_NE(get_window, nullptr);
        EXPECT_TRUE(get_window->isVisible());
        EXPECT_EQ(win_active.get() == get_window, !ticked);
        EXPECT_EQ(win_active.get() == before, ticked);
    }
}
