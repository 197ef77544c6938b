// The address book: its contacts file read from a fixture, contacts saved
// and removed (the whole file replaced at once, so a failed save keeps
// every contact), $abook( over the file, the whois view filled from the
// protocol's real WHOIS replies, and the dialog driven through its
// controls.
#define KEST_TEST_WIDGETS
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QFileDialog>
#include <QMessageBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/test_support.h"
#include "app/frame_menu.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "irc/chat_test_support.h"
#include "irc/dispatch/outgoing_notes.h"
#include "irc/numerics/query_replies.h"
#include "platform/platform_utils.h"
#include "tools/help_capture.h"
#include "script/exec/script_types.h"
#include "support/script_engine.h"
#include "tools/address_book.h"
#include "tools/address_book_dialog.h"
#include "app/highlight_dialog.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "core/ini.h"
#include "core/options.h"
#include "display/highlight.h"
#include "support/hook_guard.h"
#include "irc/lists/notify_list.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Three contacts: a header with leading blanks, keys in mixed case, blank
// lines, a picture that exists and one that does not.
const char* const kFixture =
    "[alice]\n"
    "name=Alice Example\n"
    "EMAIL=alice@example.org\n"
    "\n"
    "note1=first line\n"
    "note2=second line\n"
    "picture=pics/alice.png\n"
    "   [Bob]]\n"
    "name=Bob With Bracket\n"
    "picture=pics/missing.png\n"
    "\n"
    "[carol]\n"
    "website=http://carol.example\n"
    "ipaddr=10.0.0.3\n";

class AddressBook : public ChatLink {
protected:
    void SetUp() override
    {
        ChatLink::SetUp();
        dir_ = fs::temp_directory_path() / ("kest_abook_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "pics");
        saved_file_ = main_settings.addrbk_file;
        main_settings.addrbk_file = (dir_ / "addrbk.ini").string();
        address_book_install();
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString((dir_ / "pics" / "alice.png").string())));
    }
    void TearDown() override
    {
        file_replace_hook = nullptr;
        address_book_uninstall();
        main_settings.addrbk_file = saved_file_;
        fs::remove_all(dir_);
        ChatLink::TearDown();
    }
    fs::path book() const { return dir_ / "addrbk.ini"; }
    void fixture()
    {
        std::string text = kFixture;
        const std::string rel = "picture=pics/alice.png";
        text.replace(text.find(rel), rel.size(), "picture=" + (dir_ / "pics" / "alice.png").string());
        write_file(book(), text);
    }

    fs::path dir_;
    std::string saved_file_;
};

TEST_F(AddressBook, ReadsNamesInFileOrderAndOneContactByNameIgnoringCase)
{
    fixture();
    EXPECT_EQ(abook_read_contacts(), (std::vector<std::string>{"alice", "Bob]", "carol"}));

    ContactFields c;
    ASSERT_EQ(abook_read_contacts("ALICE", c), 1);
    EXPECT_EQ(c.nick, "alice");
    EXPECT_EQ(c.name, "Alice Example");
    EXPECT_EQ(c.email, "alice@example.org");
    EXPECT_EQ(c.notes, (std::vector<std::string>{"first line", "second line"}));
    EXPECT_EQ(c.picture, (dir_ / "pics" / "alice.png").string());
    EXPECT_TRUE(c.website.empty()) << "carol's keys must not leak into alice";

    // The name is the text up to the last ']'; a picture that is gone is ignored.
    ASSERT_EQ(abook_read_contacts("bob]", c), 1);
    EXPECT_EQ(c.name, "Bob With Bracket");
    EXPECT_TRUE(c.picture.empty());

    // Reading stops at the next header: carol's keys are hers alone.
    ASSERT_EQ(abook_read_contacts("carol", c), 1);
    EXPECT_EQ(c.ipaddr, "10.0.0.3");
    EXPECT_TRUE(c.name.empty());

    EXPECT_EQ(abook_read_contacts("dave", c), 0);
    EXPECT_TRUE(c.nick.empty());
}

TEST_F(AddressBook, AMissingFileHasNoContacts)
{
    ContactFields c;
    EXPECT_TRUE(abook_read_contacts().empty());
    EXPECT_EQ(abook_read_contacts("alice", c), 0);
}

TEST_F(AddressBook, SavingAnExistingContactMovesItToTheEndAndKeepsTheOthersInOrder)
{
    fixture();
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("alice", c), 1);
    c.name = "Alice Changed";
    ASSERT_EQ(abook_write_contact(c), 1);
    EXPECT_EQ(abook_read_contacts(), (std::vector<std::string>{"Bob]", "carol", "alice"}));
    ContactFields back;
    ASSERT_EQ(abook_read_contacts("alice", back), 1);
    EXPECT_EQ(back.name, "Alice Changed");
    EXPECT_EQ(back.notes, c.notes);
    // Stored relative to the settings folder only when inside it: here the
    // full path comes back as it went in.
    EXPECT_EQ(back.picture, c.picture);

    // Saved a second time: still one section.
    ASSERT_EQ(abook_write_contact(back), 1);
    const std::string file = read_file(book());
    EXPECT_EQ(file.find("[alice]"), file.rfind("[alice]")) << file;
    EXPECT_EQ(abook_read_contacts().size(), 3u);
}

TEST_F(AddressBook, SectionTextWritesOnlyFilledKeysAndDropsTrailingEmptyNotes)
{
    struct Case {
        std::vector<std::string> notes;
        const char* expected;
    } cases[] = {
        {{"one", "two", ""}, "\n[n]\nname=N\nnote1=one\nnote2=two\n"},
        {{"", "two"}, "\n[n]\nname=N\nnote1=\nnote2=two\n"},
        {{""}, "\n[n]\nname=N\n"},
        {{}, "\n[n]\nname=N\n"},
    };
    for (const Case& k : cases) {
        ContactFields c;
        c.nick = "n";
        c.name = "N";
        c.notes = k.notes;
        EXPECT_EQ(abook_section_text(c), k.expected);
    }
}

TEST_F(AddressBook, AFailedSaveLosesNoContact)
{
    fixture();
    const std::string before = read_file(book());
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("alice", c), 1);
    c.email = "new@example.org";
    // The replacement of the old file fails at the last moment.
    file_replace_hook = [](const std::string&, const std::string&) { return 0; };
    EXPECT_EQ(abook_write_contact(c), 0);
    file_replace_hook = nullptr;
    EXPECT_EQ(read_file(book()), before);
    ContactFields kept;
    ASSERT_EQ(abook_read_contacts("alice", kept), 1);
    EXPECT_EQ(kept.email, "alice@example.org");

    // A removal that fails keeps the contact as well.
    file_replace_hook = [](const std::string&, const std::string&) { return 0; };
    EXPECT_EQ(abook_remove_contact("carol"), 0);
    file_replace_hook = nullptr;
    EXPECT_EQ(read_file(book()), before);
}

TEST_F(AddressBook, HostileValuesStayInsideTheirOwnSection)
{
    fixture();
    ContactFields c;
    c.nick = "mallory";
    c.name = "x\n[alice]\nname=stolen";
    c.notes = {"line\r\nnote9=injected"};
    ASSERT_EQ(abook_write_contact(c), 1);
    ContactFields alice;
    ASSERT_EQ(abook_read_contacts("alice", alice), 1);
    EXPECT_EQ(alice.name, "Alice Example");
    ContactFields m;
    ASSERT_EQ(abook_read_contacts("mallory", m), 1);
    EXPECT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(abook_read_contacts(), (std::vector<std::string>{"alice", "Bob]", "carol", "mallory"}));

    // A nick that is empty, blank, has a line break or is too long is not saved.
    for (const std::string& bad : {std::string(), std::string("  "), std::string("a\nb"), std::string(300, 'n')}) {
        ContactFields b;
        b.nick = bad;
        EXPECT_EQ(abook_write_contact(b), 0) << bad;
    }
    EXPECT_EQ(abook_read_contacts().size(), 4u);
}

// A long Turkish note line, written or found in the file, is cut between
// whole letters: the cut kept half a letter, and the file and the card got
// a broken character.
TEST_F(AddressBook, ALongTurkishValueIsCutBetweenLetters)
{
    auto valid = [](const std::string& t) {
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toUtf8().toStdString() == t;
    };
    std::string note = "x";
    for (int i = 0; i < 3000; ++i) note += "ş";
    ContactFields c;
    c.nick = "uzun";
    c.name = "y" + note;
    c.notes = {note, "kısa"};
    ASSERT_EQ(abook_write_contact(c), 1);
    ContactFields back;
    ASSERT_EQ(abook_read_contacts("uzun", back), 1);
    ASSERT_EQ(back.notes.size(), 2u);
    EXPECT_EQ(back.notes[0], note.substr(0, 4133));  // 4,134 bytes would split a letter
    EXPECT_EQ(back.name, ("y" + note).substr(0, 4134));
    EXPECT_EQ(back.notes[1], "kısa");
    const std::string file = read_file(book());
    EXPECT_TRUE(valid(file));

    // A line of the file longer than is read is cut between letters too.
    std::ofstream(book(), std::ios::binary | std::ios::app) << "\n[elle]\nnote1=" << note << note << "\n";
    ContactFields hand;
    ASSERT_EQ(abook_read_contacts("elle", hand), 1);
    ASSERT_EQ(hand.notes.size(), 1u);
    EXPECT_EQ(hand.notes[0], (note + note).substr(0, 4143));  // the line's 4,150 bytes less "note1="
}

TEST_F(AddressBook, RemovingTakesOnlyThatSection)
{
    fixture();
    ASSERT_EQ(abook_remove_contact("BOB]"), 1);
    EXPECT_EQ(abook_read_contacts(), (std::vector<std::string>{"alice", "carol"}));
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("alice", c), 1);
    EXPECT_EQ(c.notes.size(), 2u);
    ASSERT_EQ(abook_read_contacts("carol", c), 1);
    EXPECT_EQ(c.ipaddr, "10.0.0.3");
}

class AbookIdentifier : public AddressBook {
protected:
    void SetUp() override
    {
        AddressBook::SetUp();
        test_script_engine_install();
        address_book_install();
    }
    std::string eval(const std::string& text)
    {
        std::string t = text;
        std::string* r = ident_eval_text(status->hwnd, &t, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return r ? *r : std::string("<failed>");
    }
};

TEST_F(AbookIdentifier, IndexMaskAndPropertiesOverTheFile)
{
    fixture();
    const std::pair<const char*, const char*> cases[] = {
        {"$abook(0)", "3"},
        {"$abook(-4)", "3"},
        {"$abook(1)", "alice"},
        {"$abook(3)", "carol"},
        {"$abook(4)", ""},
        {"$abook(99999)", ""},
        {"$abook(c*)", "3"},
        {"$abook(*)", "1"},
        {"$abook(z*)", ""},
        {"$abook(*a*,0)", "2"},
        {"$abook(*a*,2)", "carol"},
        {"$abook(*a*,3)", ""},
        {"$abook(1).info", "Alice Example"},
        {"$abook(1).email", "alice@example.org"},
        {"$abook(1).note", "first line"},
        {"$abook(1).note2", "second line"},
        {"$abook(1).note3", ""},
        {"$abook(1).note0", "2"},
        {"$abook(c*).nick", "carol"},
        {"$abook(c*).website", "http://carol.example"},
        {"$abook(c*,1).ipaddr", "10.0.0.3"},
        {"$abook(2).picture", ""},
        {"$abook(1).unknown", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(eval(c.first), c.second);
    }
}

// A name mask finds a contact named with Turkish letters whatever their
// case, as the address book finds the contact by its name.
TEST_F(AbookIdentifier, AMaskTakesTurkishLettersInAnyCase)
{
    write_file(book(), "[Çağrı]\nname=Çağrı Şişli\n\n[ŞEKER]\nname=Şeker Usta\n\n[sema]\nname=Sema\n");
    const std::pair<const char*, const char*> cases[] = {
        {"$abook(çağ*)", "1"},
        {"$abook(ÇAĞRI)", "1"},
        {"$abook(ÇAĞRI).info", "Çağrı Şişli"},
        {"$abook(şek*)", "2"},
        {"$abook(Ş*,0)", "1"},
        {"$abook(s*,0)", "1"},
        {"$abook(*E*,0)", "2"},
        {"$abook(*Ğ*,2).info", ""},
        {"$abook(*ğ*,1).info", "Çağrı Şişli"},
        {"$abook(cag*)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(eval(c.first), c.second);
    }
}

TEST_F(AbookIdentifier, WithoutAFileEveryCountIsZero)
{
    EXPECT_EQ(eval("$abook(0)"), "0");
    EXPECT_EQ(eval("$abook(*,0)"), "0");
    EXPECT_EQ(eval("$abook(1)"), "");
}

// ---- The whois view against the protocol's replies ----

class WhoisView : public AddressBook {
protected:
    void SetUp() override
    {
        AddressBook::SetUp();
        // The view alone: a dialog left listening by a test that started the
        // whole program would open itself when the replies end.
        address_book_dialog_uninstall();
        whois_view_hooks.is_target = abook_is_whois_target;
        whois_view_hooks.add = abook_whois_add;
        whois_view_hooks.end = abook_whois_end;
        whois_view_hooks.absent = abook_whois_absent;
        ended_id_ = abook_whois_ended.add(10, [this](Connection* c) { ended.push_back(c); });
    }
    void TearDown() override
    {
        abook_whois_ended.drop(ended_id_);
        whois_view_hooks = WhoisViewHooks();
        AddressBook::TearDown();
    }
    void whois_reply(const std::string& nick)
    {
        feed(":srv 311 me " + nick + " bobuser bob.host * :Bob \x02Real\x02 Name");
        feed(":srv 319 me " + nick + " :@#one +#two");
        feed(":srv 312 me " + nick + " irc.example :A test server");
        feed(":srv 317 me " + nick + " 3661 1700000000 :seconds idle, signon time");
        feed(":srv 313 me " + nick + " :is an IRC operator");
        feed(":srv 301 me " + nick + " :gone fishing");
        feed(":srv 318 me " + nick + " :End of /WHOIS list.");
    }
    std::string field(int code)
    {
        for (const WhoisField& f : abook_whois_info())
            if (f.code == code) return f.text;
        return "<none>";
    }
    std::vector<Connection*> ended;
    int ended_id_ = 0;
};

TEST_F(WhoisView, TheRepliesAboutTheNickFillTheViewAndAreNotShown)
{
    abook_whois_begin("Bob", conn, 151);
    whois_reply("bob");
    EXPECT_EQ(field(0), "Bob");
    EXPECT_EQ(field(1), "Bob Real Name");
    EXPECT_EQ(field(2), "bobuser@bob.host");
    EXPECT_EQ(field(4), "@#one +#two");
    EXPECT_EQ(field(7), "irc.example A test server");
    EXPECT_EQ(field(8), "IRC Operator");
    EXPECT_EQ(field(6), "gone fishing");
    EXPECT_NE(field(5), "<none>");
    EXPECT_EQ(ended, std::vector<Connection*>{conn});
    EXPECT_EQ(abook_whois_waiting(), 0);
    for (const std::string& l : chat_status) EXPECT_EQ(l.find("bob"), std::string::npos) << l;

    // Not waiting any more: the same replies are shown again, the view is left.
    whois_reply("bob");
    EXPECT_EQ(ended.size(), 1u);
    bool shown = false;
    for (const std::string& l : chat_status) shown = shown || l.find("bobuser") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST_F(WhoisView, RepliesForAnotherNickOrConnectionDoNotTouchTheView)
{
    abook_whois_begin("bob", conn, 151);
    whois_reply("carl");
    EXPECT_EQ(abook_whois_info().size(), 1u);
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(abook_whois_waiting(), 151);
    bool shown = false;
    for (const std::string& l : chat_status) shown = shown || l.find("carl") != std::string::npos;
    EXPECT_TRUE(shown);

    // Waiting on another connection: this one's replies about bob are shown.
    Connection* other = conn_new(nullptr);
    abook_whois_begin("bob", other, 151);
    whois_reply("bob");
    EXPECT_EQ(abook_whois_info().size(), 1u);
    EXPECT_TRUE(ended.empty());
    conn_free(other);
    EXPECT_EQ(abook_whois_waiting(), 0) << "a freed connection waits for nothing";
}

// The view's WHOIS goes out while some window is active, and the send path
// notes that window as the asker. The replies the view takes must take that
// note with them: a WHOIS of the same nick asked later, from nowhere in
// particular, is shown in the status window, not in the window that
// happened to be active when the address book asked.
TEST_F(WhoisView, RepliesTakenByTheViewTakeTheAskingWindowsNoteWithThem)
{
    const int whois_opt = opt(OPT_WHOIS_IN_ACTIVE);
    opt_set(OPT_WHOIS_IN_ACTIVE, 1);
    WindowRecord* asker = open("#ask");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        irc_note_whois(asker->hwnd, "bob", nullptr, conn);
        abook_whois_begin("bob", conn, 151);
        whois_reply("bob");
        EXPECT_EQ(ended.size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(field(2), "bobuser@bob.host");
    }
    for (const ChatShown& s : chat_shown) EXPECT_NE(s.rec, asker) << "the view's replies are not shown: " << s.text;

    chat_shown.clear();
    chat_status.clear();
    whois_reply("bob");
    for (const ChatShown& s : chat_shown) EXPECT_NE(s.rec, asker) << s.text;
    bool in_status = false;
    for (const std::string& l : chat_status) in_status = in_status || l.find("bobuser@bob.host") != std::string::npos;
    EXPECT_TRUE(in_status);
    opt_set(OPT_WHOIS_IN_ACTIVE, whois_opt);
}

TEST_F(WhoisView, AHostileChannelsLineIsCutAndRepeatsStayBounded)
{
    abook_whois_begin("bob", conn, 151);
    const std::string channels(10000, 'c');
    feed(":srv 319 me bob :" + channels);
    EXPECT_EQ(field(4), std::string(256, 'c') + "...");
    for (int i = 0; i < 100; ++i) feed(":srv 319 me bob :" + channels);
    EXPECT_LE(field(4).size(), 4150u);
    for (int i = 0; i < 100; ++i) feed(":srv 312 me bob irc" + std::to_string(i) + ".example :x");
    EXPECT_EQ(field(7), "irc0.example x");
}

// Channel lines of Turkish names repeated past the field's 4,150 bytes are
// joined up to a whole letter: the cut kept half a letter and the page
// showed a broken character at the end.
TEST_F(WhoisView, RepeatedTurkishChannelLinesAreCutBetweenLetters)
{
    abook_whois_begin("bob", conn, 151);
    std::string channels = "x";  // each line: "x" and 60 channels "#ç"
    for (int i = 0; i < 60; ++i) channels += " #ç";
    for (int i = 0; i < 40; ++i) feed(":srv 319 me bob :" + channels);
    const std::string joined = field(4);
    EXPECT_LE(joined.size(), 4150u);
    EXPECT_GE(joined.size(), 4147u);
    EXPECT_EQ(QString::fromUtf8(joined.data(), static_cast<qsizetype>(joined.size())).toUtf8().toStdString(), joined);
}

// ---- The dialog through its controls ----

class AbookDialogTest : public WhoisView {
protected:
    void SetUp() override
    {
        WhoisView::SetUp();
        conn->registered = 1;
        irc_dispatch_install();
        address_book_dialog_install();
        win_active = status->hwnd.get();   // the current connection is this one
        ASSERT_EQ(conn_current(), conn);
    }
    void TearDown() override
    {
        address_book_dialog_uninstall();
        WhoisView::TearDown();
    }
    // Runs the dialog; `steps` acts on it while it is shown and closes it.
    int run_dialog(int page, const std::string& name, std::function<void(QDialog*)> steps)
    {
        bool ran = false;
        std::function<void()> act = [&] {
            QDialog* d = shown_top_level<QDialog>("addressBook");
            if (!d || !d->isVisible() || QApplication::activeModalWidget() != d) {
                QTimer::singleShot(10, act);   // not shown yet (or a message box is above it)
                return;
            }
            ran = true;
            steps(d);
            if (shown_top_level<QDialog>("addressBook")) shown_top_level<QDialog>("addressBook")->reject();
        };
        QTimer::singleShot(0, act);
        const int r = abook_dialog_run(page, name);
        EXPECT_TRUE(ran || r == 0);
        return r;
    }
    static QLineEdit* edit(QDialog* d, int id) { return qobject_cast<QLineEdit*>(dlg_item(d, id)); }
    static QPushButton* button(QDialog* d, int id) { return qobject_cast<QPushButton*>(dlg_item(d, id)); }
};

TEST_F(AbookDialogTest, TheDialogKeepsOneFixedSizeOnEveryPage)
{
    // Opened on each page and walked through all of them: one size, fixed,
    // so that the window frame leaves no resize border along its bottom.
    for (int page = 0; page < 6; ++page) {
        QSize first, min, max;
        bool same = true;
        run_dialog(page, "", [&](QDialog* d) {
            first = d->size();
            min = d->minimumSize();
            max = d->maximumSize();
            auto* pages = qobject_cast<QListWidget*>(dlg_item(d, 101));
            ASSERT_NE(pages, nullptr);
            for (int row = 0; row < pages->count(); ++row) {
                pages->setCurrentRow(row);
                QApplication::processEvents();
                same = same && d->size() == first && d->minimumSize() == d->maximumSize();
            }
        });
        EXPECT_EQ(min, max) << page;
        EXPECT_EQ(min, first) << page;
        EXPECT_TRUE(same) << page;
    }
}

TEST_F(AbookDialogTest, ChoosingAContactShowsItAndTypingANewNameAddsOne)
{
    fixture();
    run_dialog(kAbookContacts, "carol", [&](QDialog* d) {
        auto* nick = qobject_cast<QComboBox*>(dlg_item(d, 122));
        ASSERT_NE(nick, nullptr);
        EXPECT_EQ(nick->count(), 3);
        EXPECT_EQ(edit(d, 134)->text(), "10.0.0.3");
        EXPECT_EQ(button(d, 123)->text().toStdString(), "Kaydet");
        EXPECT_FALSE(button(d, 123)->isEnabled()) << "nothing edited yet";
        EXPECT_TRUE(button(d, 124)->isEnabled());

        // A new name clears the fields; the button adds.
        nick->lineEdit()->selectAll();
        QTest::keyClicks(nick->lineEdit(), "dave");
        EXPECT_TRUE(edit(d, 134)->text().isEmpty());
        EXPECT_EQ(button(d, 123)->text().toStdString(), "Ekle");
        EXPECT_FALSE(button(d, 124)->isEnabled());
        QTest::keyClicks(edit(d, 126), "Dave Person");
        auto* notes = qobject_cast<QPlainTextEdit*>(dlg_item(d, 138));
        notes->setPlainText("one\ntwo\n");
        QTest::mouseClick(button(d, 123), Qt::LeftButton);
        EXPECT_EQ(nick->count(), 4);
        EXPECT_TRUE(button(d, 124)->isEnabled());
    });
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("dave", c), 1);
    EXPECT_EQ(c.name, "Dave Person");
    EXPECT_EQ(c.notes, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(abook_read_contacts(), (std::vector<std::string>{"alice", "Bob]", "carol", "dave"}));
}

// A contact named with Turkish letters is found whatever the case of its
// letters: typed in another case it shows its card, a save updates that one
// section (no second contact in another case) and Delete takes it away.
TEST_F(AbookDialogTest, AContactWithTurkishLettersIsOneContactInAnyCase)
{
    write_file(book(), "[Çağrı]\nname=Çağrı Şişli\nnote1=İlk satır\n\n[ŞEKER]\nname=Şeker Usta\n");
    struct Case {
        const char* typed;
        const char* name;   // shown in the name field; empty: a new contact
    } cases[] = {
        {"çağrı", "Çağrı Şişli"},
        {"ÇAĞRI", "Çağrı Şişli"},
        {"şeker", "Şeker Usta"},
        {"Çağri", "Çağrı Şişli"},   // either i finds the name
        {"Çağla", ""},
        {"çağrı", "Çağrı Şişli"},
    };
    // Typed letter by letter, as a Turkish keyboard sends them.
    auto type = [](QWidget* w, const char* text) {
        for (const QChar ch : QString::fromUtf8(text))
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    };
    run_dialog(kAbookContacts, "", [&](QDialog* d) {
        auto* nick = qobject_cast<QComboBox*>(dlg_item(d, 122));
        ASSERT_NE(nick, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            nick->lineEdit()->selectAll();
            QTest::keyClick(nick->lineEdit(), Qt::Key_Backspace);
            type(nick->lineEdit(), c.typed);
            EXPECT_EQ(edit(d, 126)->text().toStdString(), c.name);
            EXPECT_EQ(button(d, 123)->text().toStdString(), *c.name ? "Kaydet" : "Ekle");
            EXPECT_EQ(button(d, 124)->isEnabled(), *c.name != 0) << "Delete only for a contact that exists";
        }
        // "çağrı" is shown: an edit saved updates Çağrı's section.
        QTest::keyClicks(edit(d, 128), "cagri@example.org");
        QTest::mouseClick(button(d, 123), Qt::LeftButton);
        EXPECT_EQ(nick->count(), 2);
        // ŞEKER deleted by its name in small letters.
        nick->lineEdit()->selectAll();
        QTest::keyClick(nick->lineEdit(), Qt::Key_Backspace);
        type(nick->lineEdit(), "şeker");
        QTest::mouseClick(button(d, 124), Qt::LeftButton);
        EXPECT_EQ(nick->count(), 1);
    });
    // Saved under the name as it was typed, in the place of the old section.
    EXPECT_EQ(abook_read_contacts(), std::vector<std::string>{"çağrı"});
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("ÇAĞRI", c), 1);
    EXPECT_EQ(c.name, "Çağrı Şişli");
    EXPECT_EQ(c.email, "cagri@example.org");
    EXPECT_EQ(c.notes, std::vector<std::string>{"İlk satır"});
}

// The contacts page's Notify button shows the nick's notify entry on the
// notify page; a nick without one gives the error sound and stays.
TEST_F(AbookDialogTest, TheNotifyButtonShowsTheNicksNotifyEntry)
{
    HookGuard hooks;
    static int beeps = 0;
    beep_play_hook = [](int) { ++beeps; };
    fixture();
    notify_free_all(conn);
    for (const char* n : {"Alice", "bob!*@b.host", "zed"}) ASSERT_EQ(notify_add(n, "", "", "", 0, "", conn), 1);
    const struct {
        const char* nick;
        const char* row;   // the notify row shown, empty: none
    } cases[] = {
        {"alice", "Alice"},           // a contact, case ignored
        {"bob", "bob!*@b.host"},      // a typed nick: the entry written with its address
        {"carol", ""},                // a contact that has no entry
        {"", ""},                     // no nick at all
        {"zed", "zed"},
        {"zed", "zed"},               // pressed again
    };
    run_dialog(kAbookContacts, "", [&](QDialog* d) {
        auto* nick = qobject_cast<QComboBox*>(dlg_item(d, 122));
        auto* pages = qobject_cast<QListWidget*>(dlg_item(d, 101));
        auto* list = d->findChild<QTreeWidget*>("c181");
        ASSERT_TRUE(nick && pages && list && button(d, 121));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.nick);
            pages->setCurrentRow(0);
            list->setCurrentItem(list->topLevelItem(2));
            nick->lineEdit()->selectAll();
            QTest::keyClick(nick->lineEdit(), Qt::Key_Backspace);
            QTest::keyClicks(nick->lineEdit(), c.nick);
            const int before = beeps;
            QTest::mouseClick(button(d, 121), Qt::LeftButton);
            if (*c.row) {
                EXPECT_EQ(beeps, before);
                EXPECT_EQ(pages->currentItem()->text().toStdString(), "Bildirim");
                ASSERT_TRUE(list->currentItem());
                EXPECT_EQ(list->currentItem()->text(0).toStdString(), c.row);
            } else {
                EXPECT_EQ(beeps, before + 1);
                EXPECT_EQ(pages->currentRow(), 0) << "the contacts page stays";
            }
        }
    });
    notify_free_all(conn);
}

TEST_F(AbookDialogTest, DeleteRemovesTheContactAndCancelKeepsNoEdit)
{
    fixture();
    run_dialog(kAbookContacts, "carol", [&](QDialog* d) {
        QTest::mouseClick(button(d, 124), Qt::LeftButton);
        auto* nick = qobject_cast<QComboBox*>(dlg_item(d, 122));
        EXPECT_EQ(nick->count(), 2);
        EXPECT_TRUE(edit(d, 134)->text().isEmpty());
    });
    EXPECT_EQ(abook_read_contacts(), (std::vector<std::string>{"alice", "Bob]"}));

    // An edit left unsaved goes with Cancel.
    run_dialog(kAbookContacts, "alice", [&](QDialog* d) {
        edit(d, 128)->setText("changed@example.org");
    });
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("alice", c), 1);
    EXPECT_EQ(c.email, "alice@example.org");
}

// A left click on the picture opens the file dialog at the contact's
// picture, else in the folder of another contact's picture, else in the
// pictures folder (never wherever the program happened to be started).
TEST_F(AbookDialogTest, ThePictureDialogOpensAtThePictureOrInThePicturesFolder)
{
    const std::string saved_pics = main_settings.pics_dir;
    fs::create_directories(dir_ / "resimler");
    main_settings.pics_dir = (dir_ / "resimler").string();
    auto opened_in = [&](const std::string& contact) {
        std::string folder = "?";
        std::function<void()> close_dialog = [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible()) {
                    folder = fs::path(fd->directory().absolutePath().toStdString()).lexically_normal().string();
                    fd->reject();
                    return;
                }
            QTimer::singleShot(10, close_dialog);
        };
        run_dialog(kAbookContacts, contact, [&](QDialog* d) {
            QTimer::singleShot(0, close_dialog);
            QTest::mouseClick(dlg_item(d, 139), Qt::LeftButton);
        });
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
    };
    const std::string pics = (dir_ / "pics").lexically_normal().string();
    const std::string resimler = (dir_ / "resimler").lexically_normal().string();
    // alice has a picture; carol has none, but alice's folder is known.
    fixture();
    EXPECT_EQ(opened_in("alice"), pics);
    EXPECT_EQ(opened_in("carol"), pics);
    // No contact has a picture: the pictures folder.
    write_file(book(), "[carol]\nwebsite=http://carol.example\n");
    EXPECT_EQ(opened_in("carol"), resimler);
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("carol", c), 1);
    EXPECT_TRUE(c.picture.empty()) << "a cancelled dialog sets no picture";
    main_settings.pics_dir = saved_pics;
}

TEST_F(AbookDialogTest, APictureShowsAndAFileThatDoesNotLoadIsDropped)
{
    fixture();
    run_dialog(kAbookContacts, "alice", [&](QDialog* d) {
        auto* label = qobject_cast<QLabel*>(dlg_item(d, 139));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->pixmap().isNull());
        // A right click removes the picture and saves the contact.
        QTest::mouseClick(label, Qt::RightButton);
        EXPECT_TRUE(label->pixmap().isNull());
    });
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("alice", c), 1);
    EXPECT_TRUE(c.picture.empty());
    EXPECT_EQ(c.notes.size(), 2u);

    // A picture file that is no picture: the warning, then no picture.
    write_file(dir_ / "pics" / "bad.png", "not a picture");
    c.picture = (dir_ / "pics" / "bad.png").string();
    ASSERT_EQ(abook_write_contact(c), 1);
    bool warned = false;
    std::function<void()> close_box = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                warned = true;
                box->accept();
                return;
            }
        QTimer::singleShot(10, close_box);
    };
    QTimer::singleShot(0, close_box);
    run_dialog(kAbookContacts, "alice", [&](QDialog* d) {
        EXPECT_TRUE(qobject_cast<QLabel*>(dlg_item(d, 139))->pixmap().isNull());
    });
    EXPECT_TRUE(warned);
}

TEST_F(AbookDialogTest, OkSavesTheEditedContact)
{
    fixture();
    run_dialog(kAbookContacts, "alice", [&](QDialog* d) {
        edit(d, 128)->selectAll();
        QTest::keyClicks(edit(d, 128), "other@example.org");
        QTest::mouseClick(button(d, 1), Qt::LeftButton);
    });
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("alice", c), 1);
    EXPECT_EQ(c.email, "other@example.org");
    EXPECT_EQ(c.notes.size(), 2u);
}

// Opening without a chosen contact shows none: a nick shown over empty fields
// would be saved over that contact on OK. The contact chosen at OK is the one
// shown at the next opening, with its fields.
TEST_F(AbookDialogTest, OpeningWithoutAContactShowsNoneAndOkRemembersTheChosenOne)
{
    fixture();
    auto nick_box = [](QDialog* d) { return qobject_cast<QComboBox*>(dlg_item(d, 122)); };
    // OK with the nick cleared: no contact is remembered.
    run_dialog(kAbookContacts, "carol", [&](QDialog* d) {
        nick_box(d)->lineEdit()->selectAll();
        QTest::keyClick(nick_box(d)->lineEdit(), Qt::Key_Delete);
        QTest::mouseClick(button(d, 1), Qt::LeftButton);
    });
    for (int round = 0; round < 2; ++round) {
        run_dialog(kAbookContacts, "", [&](QDialog* d) {
            EXPECT_EQ(nick_box(d)->count(), 3);
            EXPECT_TRUE(nick_box(d)->currentText().isEmpty()) << "round " << round;
            EXPECT_TRUE(edit(d, 126)->text().isEmpty());
            EXPECT_FALSE(button(d, 124)->isEnabled()) << "no contact to delete";
            QTest::keyClicks(edit(d, 128), "typed@example.org");
            QTest::mouseClick(button(d, 1), Qt::LeftButton);
        });
        ContactFields c;
        ASSERT_EQ(abook_read_contacts("alice", c), 1);
        EXPECT_EQ(c.name, "Alice Example");
        EXPECT_EQ(c.email, "alice@example.org");
        EXPECT_EQ(c.notes.size(), 2u);
    }
    EXPECT_EQ(abook_read_contacts(), (std::vector<std::string>{"alice", "Bob]", "carol"}));

    // A contact chosen and kept with OK opens next time with its fields.
    run_dialog(kAbookContacts, "carol", [&](QDialog* d) { QTest::mouseClick(button(d, 1), Qt::LeftButton); });
    run_dialog(kAbookContacts, "", [&](QDialog* d) {
        EXPECT_EQ(nick_box(d)->currentText().toStdString(), "carol");
        EXPECT_EQ(edit(d, 134)->text(), "10.0.0.3");
    });
}

TEST_F(AbookDialogTest, TheWhoisButtonAsksTheServerAndTheRepliesFillThePage)
{
    fixture();
    run_dialog(kAbookWhois, "", [&](QDialog* d) {
        auto* pages = qobject_cast<QListWidget*>(dlg_item(d, 101));
        EXPECT_EQ(pages->currentRow(), kAbookWhois);
        edit(d, 151)->setText("bob extra");
        QTest::mouseClick(button(d, 152), Qt::LeftButton);
        EXPECT_EQ(edit(d, 151)->text().toStdString(), "Bekleniyor...");
        // Pressed again while waiting: the status text is no nick.
        QTest::mouseClick(button(d, 152), Qt::LeftButton);
        whois_reply("bob");
        EXPECT_EQ(edit(d, 151)->text(), "bob");
        EXPECT_EQ(edit(d, 154)->text(), "Bob Real Name");
        EXPECT_EQ(edit(d, 157)->text(), "bobuser@bob.host");
        EXPECT_EQ(edit(d, 160)->text(), "@#one +#two");
        EXPECT_EQ(edit(d, 165)->text(), "gone fishing");
        EXPECT_EQ(edit(d, 170)->text(), "IRC Operator");
        // Add makes a contact of the page and shows it.
        QTest::mouseClick(button(d, 155), Qt::LeftButton);
        EXPECT_EQ(pages->currentRow(), kAbookContacts);
        EXPECT_EQ(edit(d, 126)->text(), "Bob Real Name");
    });
    int whois_lines = 0;
    for (const std::string& l : sent()) whois_lines += l == "WHOIS bob\n";
    EXPECT_EQ(whois_lines, 1) << wire.all();
    ContactFields c;
    ASSERT_EQ(abook_read_contacts("bob", c), 1);
    EXPECT_EQ(c.email, "bobuser@bob.host");
}

TEST_F(AbookDialogTest, CtcpButtonsSendTheirRequest)
{
    run_dialog(kAbookWhois, "bob", [&](QDialog* d) {
        for (int id : {174, 175, 176}) QTest::mouseClick(button(d, id), Qt::LeftButton);
        EXPECT_EQ(edit(d, 172)->text().toStdString(), "Bekleniyor...");
        // Another nick's reply is not the page's; bob's is.
        irc_dispatch_line(":carl!u@h NOTICE me :\x01VERSION other 2\x01", conn);
        EXPECT_EQ(edit(d, 172)->text().toStdString(), "Bekleniyor...");
        irc_dispatch_line(":bob!u@h NOTICE me :\x01VERSION kestclient 1\x01", conn);
        EXPECT_NE(edit(d, 172)->text().toStdString().find("kestclient 1"), std::string::npos)
            << edit(d, 172)->text().toStdString();
        EXPECT_EQ(abook_whois_waiting(), 0);
    });
    bool shown = false;
    for (const std::string& l : chat_status) shown = shown || l.find("other 2") != std::string::npos;
    EXPECT_TRUE(shown);
    for (const std::string& l : chat_status) EXPECT_EQ(l.find("kestclient"), std::string::npos) << l;
    EXPECT_EQ(sent(), (std::vector<std::string>{"PRIVMSG bob :\x01VERSION\x01\n", "PRIVMSG bob :\x01TIME\x01\n",
                                                "PRIVMSG bob :\x01" "FINGER\x01\n"}));
}

// The page's CTCP reply control shows what the nick answered, without the
// bracketed name that a window line of the reply starts with; every button
// gets its own answer, asked again as well.
TEST_F(AbookDialogTest, TheCtcpReplyControlShowsTheAnswerAlone)
{
    struct Case {
        int button;
        std::string reply;
        std::string shown;
    };
    const Case cases[] = {
        {174, "\x01VERSION kestclient 1\x01", "kestclient 1"},
        {173, "\x01PING abc\x01", "abc"},
        {175, "\x01TIME Sal Ara 15 21:00:00 2026\x01", "Sal Ara 15 21:00:00 2026"},
        {176, "\x01" "FINGER Bob (bob@host) Idle 5 seconds\x01", "Bob (bob@host) Idle 5 seconds"},
        {174, "\x01VERSION kestclient 2\x01", "kestclient 2"},
    };
    run_dialog(kAbookWhois, "bob", [&](QDialog* d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.reply);
            QTest::mouseClick(button(d, c.button), Qt::LeftButton);
            ASSERT_EQ(edit(d, 172)->text().toStdString(), "Bekleniyor...");
            irc_dispatch_line(":bob!u@h NOTICE me :" + c.reply, conn);
            EXPECT_EQ(edit(d, 172)->text().toStdString(), c.shown);
        }
    });
    for (const std::string& l : chat_status) EXPECT_EQ(l.find("kestclient"), std::string::npos) << l;
}

// Asking about a nick that is not on IRC: the server answers 401, and the
// control that waited says so instead of waiting on; the 401 is not shown
// in any window. A 401 about another nick is shown and leaves the page
// waiting.
TEST_F(AbookDialogTest, ANickNotOnIrcIsSaidInTheControlThatWaited)
{
    struct Case {
        int button, control;
    } cases[] = {{152, 151}, {174, 172}, {173, 172}};
    run_dialog(kAbookWhois, "", [&](QDialog* d) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            chat_status.clear();
            chat_shown.clear();
            edit(d, 151)->setText("ghost");
            QTest::mouseClick(button(d, c.button), Qt::LeftButton);
            ASSERT_EQ(abook_whois_waiting(), c.control);
            feed(":srv 401 me carl :No such nick/channel");
            EXPECT_EQ(edit(d, c.control)->text().toStdString(), "Bekleniyor...");
            EXPECT_EQ(abook_whois_waiting(), c.control);
            feed(":srv 401 me Ghost :No such nick/channel");
            EXPECT_EQ(edit(d, c.control)->text().toStdString(), "IRC de Kullanıcı Yok");
            EXPECT_EQ(abook_whois_waiting(), 0);
            EXPECT_TRUE(ended.empty()) << "no replies to fill the page with";
            bool carl = false;
            for (const std::string& l : chat_status) {
                carl = carl || l.find("carl") != std::string::npos;
                EXPECT_EQ(l.find("Ghost"), std::string::npos) << l;
            }
            for (const ChatShown& l : chat_shown) EXPECT_EQ(l.text.find("Ghost"), std::string::npos) << l.text;
            EXPECT_TRUE(carl);
        }
    });
}

TEST_F(AbookDialogTest, WithoutALoggedOnConnectionTheWhoisIsNotSent)
{
    conn->registered = 0;
    run_dialog(kAbookWhois, "bob", [&](QDialog* d) {
        QTest::mouseClick(button(d, 152), Qt::LeftButton);
        EXPECT_EQ(edit(d, 151)->text().toStdString(), "Bağlı değilsiniz");
    });
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(abook_whois_waiting(), 0);
}

TEST_F(AbookDialogTest, TheMenuCommandOpensOnceAndTheUwhoRepliesOpenTheWhoisPage)
{
    fixture();
    FrameMenuCommandFn menu = frame_menu_command(156);
    ASSERT_NE(menu, nullptr);
    int inner = -1;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(shown_top_level<QDialog>("addressBook"), nullptr);
        inner = menu(156, 0);   // a second opening while one is shown
        shown_top_level<QDialog>("addressBook")->reject();
    });
    EXPECT_EQ(menu(156, 0), 1);
    EXPECT_EQ(inner, 0);

    // /uwho with a nick: the dialog opens when the replies have ended.
    uwho_open("bob", conn);
    EXPECT_EQ(shown_top_level<QDialog>("addressBook"), nullptr);
    bool opened = false;
    std::string name;
    QTimer::singleShot(50, [&] {
        if (QDialog* d = shown_top_level<QDialog>("addressBook")) {
            opened = true;
            name = edit(d, 154)->text().toStdString();
            d->reject();
        }
    });
    whois_reply("bob");
    QTest::qWait(200);
    EXPECT_TRUE(opened);
    EXPECT_EQ(name, "Bob Real Name");
}


// The highlight page works on a copy: moves, deletions and additions reach
// the running list and the settings file on OK only, and at once then.
class AbookHighlightPage : public AbookDialogTest {
protected:
    void SetUp() override
    {
        AbookDialogTest::SetUp();
        main_ini_path = (dir_ / "kest.ini").string();
        highlight_clear();
        for (const char* word : {"alpha", "beta", "gamma"}) {
            HighlightEntry e;
            e.words.push_back({word, kHighlightPlain});
            e.color = 5;
            highlight_entries.push_back(e);
        }
        opt_set(OPT_HIGHLIGHT_ENABLED, 1);
    }
    void TearDown() override
    {
        highlight_clear();
        AbookDialogTest::TearDown();
    }
    static std::vector<std::string> words()
    {
        std::vector<std::string> out;
        for (const HighlightEntry& e : highlight_entries) out.push_back(e.words.empty() ? "" : e.words.front().text);
        return out;
    }
    static std::vector<std::string> rows(QDialog* d)
    {
        std::vector<std::string> out;
        auto* list = qobject_cast<QListWidget*>(dlg_item(d, 246));
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().section('\t', 0, 0).toStdString());
        return out;
    }
    static void select(QDialog* d, std::initializer_list<int> wanted)
    {
        auto* list = qobject_cast<QListWidget*>(dlg_item(d, 246));
        list->clearSelection();
        for (int row : wanted) list->item(row)->setSelected(true);
    }
    // Answers the highlight entry dialog with the words once it is shown.
    static void answer_entry(const std::string& text)
    {
        QTimer::singleShot(0, [text] {
            QDialog* e = shown_top_level<QDialog>("highlight_entry");
            if (!e) return;
            qobject_cast<QLineEdit*>(dlg_item(e, 101))->setText(QString::fromStdString(text));
            QTest::mouseClick(qobject_cast<QPushButton*>(dlg_item(e, 1)), Qt::LeftButton);
        });
    }
    SavedValues<std::string> ini_saved_{main_ini_path};
};

TEST_F(AbookHighlightPage, EditsApplyOnOkAtOnceAndAreSaved)
{
    bool buttons_ok = false;
    run_dialog(kAbookHighlight, "", [&](QDialog* d) {
        EXPECT_EQ(qobject_cast<QListWidget*>(dlg_item(d, 101))->currentRow(), 5);
        EXPECT_EQ(rows(d), (std::vector<std::string>{"alpha", "beta", "gamma"}));
        select(d, {2});
        QTest::mouseClick(button(d, 250), Qt::LeftButton);  // up
        EXPECT_EQ(rows(d), (std::vector<std::string>{"alpha", "gamma", "beta"}));
        select(d, {0, 1});
        buttons_ok = !button(d, 248)->isEnabled() && !button(d, 250)->isEnabled() && button(d, 249)->isEnabled();
        select(d, {0});
        QTest::mouseClick(button(d, 249), Qt::LeftButton);  // delete
        answer_entry("delta");
        QTest::mouseClick(button(d, 247), Qt::LeftButton);  // add
        // Adding words already listed replaces their line.
        answer_entry("beta");
        QTest::mouseClick(button(d, 247), Qt::LeftButton);
        EXPECT_EQ(rows(d), (std::vector<std::string>{"gamma", "delta", "beta"}));
        // Nothing is running yet.
        EXPECT_EQ(words(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
        qobject_cast<QCheckBox*>(dlg_item(d, 245))->setChecked(false);
        QTest::mouseClick(button(d, 1), Qt::LeftButton);
    });
    EXPECT_TRUE(buttons_ok) << "Edit and Up want one line, Delete one or more";
    EXPECT_EQ(words(), (std::vector<std::string>{"gamma", "delta", "beta"}));
    EXPECT_EQ(opt(OPT_HIGHLIGHT_ENABLED), 0);
    // The running list matches the new words at once; the dropped one no more.
    EXPECT_NE(highlight_match(status, "say delta now", 1, 0, 0, ""), nullptr);
    EXPECT_EQ(highlight_match(status, "say alpha now", 1, 0, 0, ""), nullptr);
    std::string n2, n3;
    ini_read("highlight", "n2", "", n2, 4150, main_ini_path);
    ini_read("highlight", "n3", "", n3, 4150, main_ini_path);
    EXPECT_NE(n2.find("beta"), std::string::npos) << n2;
    EXPECT_TRUE(n3.empty()) << n3;
}

TEST_F(AbookHighlightPage, CancelKeepsTheRunningList)
{
    run_dialog(kAbookHighlight, "", [&](QDialog* d) {
        select(d, {0, 1, 2});
        QTest::mouseClick(button(d, 249), Qt::LeftButton);
        EXPECT_TRUE(rows(d).empty());
        qobject_cast<QCheckBox*>(dlg_item(d, 245))->setChecked(false);
    });
    EXPECT_EQ(words(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(opt(OPT_HIGHLIGHT_ENABLED), 1);
}

}  // namespace

TEST_F(AbookDialogTest, HelpOpensTheHelpDocumentAndLeavesTheDialogOpen)
{
    fixture();
    bool still_open = false;
    {
        HelpCapture help;
        run_dialog(kAbookWhois, "", [&](QDialog* d) {
            ASSERT_NE(button(d, 9), nullptr);
            QTest::mouseClick(button(d, 9), Qt::LeftButton);
            still_open = shown_top_level<QDialog>("addressBook") == d && d->isVisible();
        });
    }
    EXPECT_TRUE(still_open);
    EXPECT_EQ(HelpCapture::said(), HelpCapture::expected(211));
    // Each page's topic is in the help document.
    for (int page = 0; page < 6; ++page)
        EXPECT_TRUE(HelpCapture::has_topic(210 + page)) << page;
}
