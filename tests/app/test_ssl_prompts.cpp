// The certificate prompt of SSL links: what it shows, and each way of
// answering it (accept, accept and remember, cancel, the link going away).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/ssl_prompts.h"
#include "irc/ssl/ssl_checks.h"
#include "support/window_fixture.h"
#include "support/hook_guard.h"

namespace {

SslCertRecord record()
{
    SslCertRecord r;
    r.subject[0] = "Kest Org";
    r.subject[2] = "wrong.example";
    r.issuer[2] = "Kest Test CA";
    r.start[0] = 1, r.start[1] = 2, r.start[2] = 2026;
    r.end[0] = 3, r.end[1] = 4, r.end[2] = 2027;
    r.fingerprint = std::string(40, 'A');
    r.host = "irc.test";
    r.port = 6697;
    r.valid_name = 0;
    r.trusted = 0;
    return r;
}

// Runs `answer` on the prompt once it is open, then returns the prompt's result.
int prompt_with(const std::function<void(QDialog*)>& answer, std::shared_ptr<std::atomic<int>> cancel = nullptr)
{
    QTimer::singleShot(50, [answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (d && d->objectName() == kSslPromptName && d->isVisible()) {
                answer(d);
                return;
            }
        }
        ADD_FAILURE() << "no prompt open";
    });
    if (!cancel)
        cancel = std::make_shared<std::atomic<int>>(0);
    return ssl_cert_prompt(record(), cancel);
}

// Handles events until `done` holds, within a generous bound; whether it held.
bool settle(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QPushButton* button(QDialog* d, QDialogButtonBox::StandardButton which)
{
    return d->findChild<QDialogButtonBox*>()->button(which);
}

struct SslPrompt : ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
    void SetUp() override { window_test_reset(); }
};

TEST_F(SslPrompt, EachAnswerGivesItsResult)
{
    struct Case {
        const char* what;
        bool tick;
        QDialogButtonBox::StandardButton press;
        int result;
    };
    const Case cases[] = {
        {"accepted", false, QDialogButtonBox::Ok, 1},
        {"accepted and remembered", true, QDialogButtonBox::Ok, 2},
        {"cancelled", false, QDialogButtonBox::Cancel, 0},
        {"cancelled with the box ticked", true, QDialogButtonBox::Cancel, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int got = prompt_with([&c](QDialog* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "irc.test Bağlanılıyor (+6697)");
            if (c.tick)
                QTest::mouseClick(d->findChild<QCheckBox*>(kSslPromptRemember), Qt::LeftButton);
            QTest::mouseClick(button(d, c.press), Qt::LeftButton);
        });
        EXPECT_EQ(got, c.result);
    }
}

// The prompt may open while the user types in the editbox: the keys that
// follow (a blank, Enter, Return) must never take the certificate, and the
// remember box stays as it was.
TEST_F(SslPrompt, KeysTypedAsThePromptOpensNeverAccept)
{
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Return};
    for (Qt::Key key : keys) {
        SCOPED_TRACE(key);
        bool ticked = true;
        int got = prompt_with([key, &ticked](QDialog* d) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : d;
            QTest::keyClick(target, Qt::Key_A);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, key);
            ticked = d->findChild<QCheckBox*>(kSslPromptRemember)->isChecked();
            if (d->isVisible())
                QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        EXPECT_EQ(got, 0);
        EXPECT_FALSE(ticked);
    }
}

TEST_F(SslPrompt, TheViewButtonShowsTheDetailsOfTheCertificate)
{
    int got = prompt_with([](QDialog* d) {
        auto* details = d->findChild<QLabel*>(kSslPromptDetails);
        ASSERT_TRUE(details);
        EXPECT_TRUE(details->isHidden());
        QPushButton* view = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Bak"))
                view = b;
        ASSERT_TRUE(view);
        QTest::mouseClick(view, Qt::LeftButton);
        EXPECT_FALSE(details->isHidden());
        const std::string text = details->text().toStdString();
        EXPECT_NE(text.find("Organizasyon: Kest Org"), std::string::npos) << text;
        EXPECT_NE(text.find("Host: Kest Test CA"), std::string::npos) << text;
        EXPECT_NE(text.find("Geçerli Kılınan 01/02/2026  03/04/2027"), std::string::npos) << text;
        QTest::mouseClick(view, Qt::LeftButton);  // and back
        EXPECT_TRUE(details->isHidden());
        QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(got, 0);
}

// The prompt takes the size of what it shows: the details stand at its
// top with no empty band above them where the state lines were, and going
// back to the state lines gives the prompt its first size again, each time.
TEST_F(SslPrompt, ThePromptFitsTheStateLinesAndTheDetailsInTurn)
{
    int got = prompt_with([](QDialog* d) {
        auto* details = d->findChild<QLabel*>(kSslPromptDetails);
        ASSERT_TRUE(details);
        QPushButton* view = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Bak"))
                view = b;
        ASSERT_TRUE(view);
        QApplication::processEvents();
        const QSize first = d->size();
        const int top = d->layout()->contentsMargins().top();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            QTest::mouseClick(view, Qt::LeftButton);
            EXPECT_FALSE(details->isHidden());
            // The text is drawn at the label's top, which is the prompt's.
            EXPECT_TRUE(settle([&] {
                return details->mapTo(d, QPoint(0, 0)).y() <= top &&
                       details->height() <= details->sizeHint().height() + 2;
            })) << "details at " << details->mapTo(d, QPoint(0, 0)).y() << ", " << details->height()
                << " high for " << details->sizeHint().height();
            QTest::mouseClick(view, Qt::LeftButton);
            EXPECT_TRUE(details->isHidden());
            EXPECT_TRUE(settle([&] { return d->size() == first; }))
                << d->height() << " high, first " << first.height();
        }
        QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(got, 0);
}

// The server writes its certificate's names: fields of the longest length,
// with and without blanks, break into lines that the prompt shows whole,
// and the prompt with its details stays on the screen. Nothing of the
// fields is lost, and a short field stays on its line.
TEST_F(SslPrompt, LongCertificateFieldsWrapWithinTheScreen)
{
    SslCertRecord r = record();
    r.subject[0] = std::string(255, 'W');
    r.subject[1] = "Birim";
    for (int i = 0; i < 125; ++i)
        r.subject[1] += "ş";
    r.issuer[0] = "Çok Uzun Örgüt Adı Çok Uzun Örgüt Adı Çok Uzun Örgüt Adı Çok Uzun Örgüt Adı Çok Uzun Örgüt "
                  "Adı Çok Uzun Örgüt Adı Çok Uzun Örgüt Adı Çok Uzun Örgüt Adı Çok Uzun Örgüt Adı";
    r.subject[7] = "serialNumber=1234, street=" + std::string(200, 'x');
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect placed;
    int widest_line = 0, room = 0;
    std::string shown;
    QTimer::singleShot(50, [&] {
        QDialog* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dd = qobject_cast<QDialog*>(w); dd && dd->objectName() == kSslPromptName && dd->isVisible())
                d = dd;
        if (!d) {
            ADD_FAILURE() << "no prompt open";
            return;
        }
        auto* details = d->findChild<QLabel*>(kSslPromptDetails);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Bak"))
                QTest::mouseClick(b, Qt::LeftButton);
        settle([&] { return details->isVisible(); });
        QApplication::processEvents();
        placed = d->frameGeometry();
        room = details->contentsRect().width();
        const QFontMetrics fm(details->font());
        for (const QString& line : details->text().split(QLatin1Char('\n')))
            widest_line = std::max(widest_line, fm.horizontalAdvance(line));
        shown = details->text().toStdString();
        QTest::mouseClick(button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(ssl_cert_prompt(r, std::make_shared<std::atomic<int>>(0)), 0);
    EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                         << placed.height() << " on " << screen.width() << "x" << screen.height();
    EXPECT_LE(widest_line, room);
    // Each field is there whole once the breaks are taken out.
    std::string joined;
    for (char c : shown)
        if (c != '\n')
            joined += c;
    for (const std::string& field : {r.subject[0], r.subject[1], r.subject[7], r.issuer[0]})
        EXPECT_NE(joined.find(field), std::string::npos) << field;
    EXPECT_NE(joined.find("Birim: " + r.subject[1]), std::string::npos);
    EXPECT_NE(shown.find("\nHost: wrong.example\n"), std::string::npos) << shown;
}

// The link went while the prompt was open: it closes itself as cancelled,
// whatever the box says.
TEST_F(SslPrompt, ALinkThatGoesClosesItsPrompt)
{
    auto cancel = std::make_shared<std::atomic<int>>(0);
    int got = prompt_with(
        [cancel](QDialog* d) {
            QTest::mouseClick(d->findChild<QCheckBox*>(kSslPromptRemember), Qt::LeftButton);
            cancel->store(1);
        },
        cancel);
    EXPECT_EQ(got, 0);
}

// The frame of each prompt shows its whole caption: the prompt is at least
// as wide as its caption drawn bold, with room left for the frame's icon and
// buttons, for a short host, a long host and the pass-phrase prompt.
TEST_F(SslPrompt, EachPromptIsWideEnoughForItsCaption)
{
    const struct {
        const char* what;
        const char* name;
        std::string host;
    } cases[] = {
        {"short host", kSslPromptName, "irc.test"},
        {"long host", kSslPromptName, "irc.a-rather-long-network-name.example.org"},
        {"pass phrase", kSslPassphraseName, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string caption;
        int width = 0, room = 0;
        QTimer::singleShot(50, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QDialog*>(w);
                if (!d || d->objectName() != QLatin1String(c.name) || !d->isVisible())
                    continue;
                caption = d->windowTitle().toStdString();
                QFont bold = d->font();
                bold.setBold(true);
                room = QFontMetrics(bold).horizontalAdvance(d->windowTitle()) +
                       4 * QFontMetrics(d->font()).height();
                width = d->width();
                d->reject();
                return;
            }
            ADD_FAILURE() << "no prompt open";
        });
        if (c.host.empty()) {
            std::string typed = "untouched";
            EXPECT_EQ(ssl_passphrase_prompt(typed), 0);
            EXPECT_EQ(typed, "untouched");
            EXPECT_EQ(caption, "Lütfen Şifreyi Giriniz");
        } else {
            SslCertRecord r = record();
            r.host = c.host;
            EXPECT_EQ(ssl_cert_prompt(r, std::make_shared<std::atomic<int>>(0)), 0);
            EXPECT_EQ(caption, c.host + " Bağlanılıyor (+6697)");
        }
        EXPECT_GE(width, room) << caption;
    }
}

} // namespace
