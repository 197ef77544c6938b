// DCC transfer windows: the progress bar as painted, the figures, the status
// lines, the buttons and keys, and the progress the bars read.
#include "dcc_window_fixture.h"
#include "app/frame_look.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <vector>

#include "core/numbered_texts.h"
#include "core/options.h"
#include "dcc/dcc_engine.h"
#include "model/line_buffer.h"
#include "dcc/dcc_transfer_link.h"
#include "dcc/dcc_window.h"
#include "display/fonts.h"
#include "model/transfer_progress.h"
#include "platform/platform_utils.h"

namespace {

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

QWidget* hwnd_of(DccTransfer* t) { return t->window->hwnd.get(); }

template <class T>
T* ctl(DccTransfer* t, int id)
{
    return hwnd_of(t)->findChild<T*>(QString::number(id));
}

std::string value(DccTransfer* t, int id)
{
    auto* l = ctl<QLabel>(t, id);
    return l ? l->text().toStdString() : "(none)";
}

// The colour of the bar's pixel at a fraction of its inner width, halfway down.
QColor bar_pixel(const QImage& img, double fraction)
{
    const int inner = img.width() - 2;
    const int x = 1 + std::min(inner - 1, static_cast<int>(inner * fraction));
    return QColor(img.pixel(x, img.height() / 2));
}

const QColor kDark(0, 50, 150);
const QColor kLight(0, 100, 200);
const QColor kWhite(255, 255, 255);

// ---- Drawing the bar ----

TEST(DccProgressBar, PercentsFillTheirShareOnWhite)
{
    struct Case {
        const char* name;
        int first, second;
        std::vector<std::pair<double, QColor>> expect;
    } cases[] = {
        {"empty", 0, 0, {{0.0, kWhite}, {0.5, kWhite}, {0.99, kWhite}}},
        {"half get", 50, 50, {{0.01, kDark}, {0.45, kDark}, {0.55, kWhite}}},
        {"send acked 25 sent 75", 25, 75, {{0.1, kDark}, {0.5, kLight}, {0.9, kWhite}}},
        {"full", 100, 100, {{0.0, kDark}, {0.5, kDark}, {0.999, kDark}}},
        {"out of range held", -20, 180, {{0.01, kLight}, {0.999, kLight}}},
        {"second below first", 60, 10, {{0.3, kDark}, {0.7, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img(202, 16, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        dccwin_draw_progress(p, img.rect(), c.first, c.second);
        p.end();
        for (const auto& [at, colour] : c.expect)
            EXPECT_EQ(bar_pixel(img, at), colour) << at;
        // A frame of lines all round, nothing left of the background.
        EXPECT_NE(QColor(img.pixel(0, 8)), QColor(Qt::magenta));
        EXPECT_NE(QColor(img.pixel(201, 8)), QColor(Qt::magenta));
    }
}

// ---- Figures ----

TEST(DccFigures, SpeedFromTheSamples)
{
    using S = DccSpeedSample;
    struct Case {
        const char* name;
        std::array<S, 5> samples;
        std::int64_t speed;
    } cases[] = {
        {"none", {}, 0},
        {"steady 1000/s", {S{0, 1000}, S{1000, 2000}, S{2000, 3000}, S{3000, 4000}, S{4000, 5000}}, 1000},
        {"gaps skipped", {S{0, 0}, S{1000, 2000}, S{3000, 3000}, S{0, 0}, S{0, 0}}, 2000},
        {"going back skipped", {S{5000, 1000}, S{1000, 2000}, S{3000, 3000}, S{0, 0}, S{0, 0}}, 2000},
        {"over 4 GiB a second", {S{0, 1000}, S{5 * kGiB, 2000}, S{0, 0}, S{0, 0}, S{0, 0}}, 5 * kGiB},
        {"half a second", {S{0, 1000}, S{500, 1500}, S{0, 0}, S{0, 0}, S{0, 0}}, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dccwin_speed_of(c.samples), c.speed) << c.name;
}

TEST(DccFigures, ShownSpeedJumpsOrCreeps)
{
    struct Case {
        std::int64_t shown, speed, next;
    } cases[] = {
        {0, 500, 500},         // anything is a jump from nothing
        {1000, 1101, 1101},    // more than a tenth: at once
        {1000, 1100, 1003},    // a tenth exactly: a thirtieth of the way
        {1000, 900, 997},
        {1000, 899, 899},
        {3000, 3000, 3000},    // repeated: stays
        {1000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dccwin_speed_step(c.shown, c.speed), c.next) << c.shown << " -> " << c.speed;
}

TEST(DccFigures, TimeLeft)
{
    struct Case {
        std::int64_t size, done, speed, left;
    } cases[] = {
        {1000, 0, 100, 10}, {1000, 999, 100, 1}, {1000, 1000, 100, 0}, {1000, 0, 0, 0},
        {-1, 0, 100, 0},    {6 * kGiB, kGiB, 1024, 5 * 1024 * 1024},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dccwin_time_left(c.size, c.done, c.speed), c.left) << c.size << "/" << c.done;
}

// ---- The window ----

TEST_F(DccWindowTest, ProgressAreaPaintsTheTransfersPercents)
{
    DccTransfer* t = open_transfer(kDccSend, "bob", "big.iso", 6 * kGiB);
    ASSERT_TRUE(t);
    QWidget* bar = ctl<QWidget>(t, kDccwinProgress);
    ASSERT_TRUE(bar);
    EXPECT_GT(bar->width(), 100);
    struct Case {
        std::int64_t acked, sent;
        double acked_percent, percent;
        std::vector<std::pair<double, QColor>> expect;
    } cases[] = {
        {0, 0, 0, 0, {{0.02, kWhite}, {0.98, kWhite}}},
        {3 * kGiB, 4 * kGiB + 1, 50, 66, {{0.25, kDark}, {0.6, kLight}, {0.9, kWhite}}},
        {6 * kGiB, 6 * kGiB, 100, 100, {{0.02, kDark}, {0.98, kDark}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        t->acked = c.acked;
        t->position = c.sent;
        t->acked_percent = c.acked_percent;
        t->percent = c.percent;
        dcc_transfer_progress.fire(t);
        const QImage img = bar->grab().toImage();
        for (const auto& [at, colour] : c.expect)
            EXPECT_EQ(bar_pixel(img, at), colour) << at;
    }
    EXPECT_EQ(value(t, kDccwinSize), "6GB");
    EXPECT_EQ(value(t, kDccwinNick), "bob");
    EXPECT_EQ(value(t, kDccwinFile), "big.iso");
}

// A send that ends with the peer's last acknowledgement shows its whole bar
// in the acknowledged colour after "Gönderildi": the share acknowledged was
// last worked out before that acknowledgement came. A send that failed keeps
// what the peer had.
TEST_F(DccWindowTest, AFinishedSendShowsEveryByteAcknowledged)
{
    const struct {
        const char* what;
        const char* file;
        std::int64_t sent, acked;
        const char* status;
        QColor right_end;
    } cases[] = {
        {"all sent and acknowledged", "all.bin", 1000, 1000, "Gönderildi", kDark},
        {"the receiver left early", "part.bin", 1000, 600, "", kLight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DccTransfer* t = open_transfer(kDccSend, "bob", c.file, 1000);
        ASSERT_TRUE(t);
        QWidget* bar = ctl<QWidget>(t, kDccwinProgress);
        ASSERT_TRUE(bar);
        t->state = kDccSending;
        t->position = c.sent;
        t->percent = 99;
        t->acked_percent = 59.9;  // as the last acknowledgement before the end left it
        t->acked = c.acked;
        dccsend_finish(t, std::string());
        if (*c.status) {
            EXPECT_TRUE(ctl<QPlainTextEdit>(t, kDccwinStatus)->toPlainText().contains(QString::fromUtf8(c.status)));
        }
        const QImage img = bar->grab().toImage();
        EXPECT_EQ(bar_pixel(img, 0.02), kDark);
        EXPECT_EQ(bar_pixel(img, 0.97), c.right_end);
    }
}

// A send and a get end through one step: done only when every byte came
// (and, for a send, was acknowledged), else failed or timed out by the
// tick; the result line, the window's last status and the ended signal
// come once, however often the end or the tick comes again. A side's tick
// leaves the other side's transfers alone.
TEST_F(DccWindowTest, ASendOrAGetEndsOnceWithItsResult)
{
    enum How { kFinish, kFinishFailed, kTick };
    struct Case {
        const char* what;
        int kind;
        int state;
        std::int64_t position, acked;
        How how;
        int end_state;
        bool done;
        const char* status;
        const char* line;
    } cases[] = {
        {"send done", kDccSend, kDccSending, 10, 10, kFinish, kDccDone, true, "Gönderildi", "kullanıcısına gönderildi"},
        {"send unacknowledged", kDccSend, kDccSending, 10, 9, kFinish, kDccClosed, false, "Gönderim başarısız",
         "kullanıcısına gönderilemedi"},
        {"send never linked", kDccSend, kDccWaiting, 0, 0, kFinish, kDccClosed, false, "Kapandı", "(bağlantı yok)"},
        {"send timed out", kDccSend, kDccWaiting, 0, 0, kTick, kDccTimedOut, false, "Zaman aşımı",
         "gönderilirken zaman aşımı"},
        {"get done", kDccGet, kDccReceiving, 10, 10, kFinish, kDccDone, true, "Alındı", "kullanıcısından alındı"},
        {"get one byte short", kDccGet, kDccReceiving, 9, 9, kFinish, kDccClosed, false, "Alım başarısız",
         "kullanıcısından alınamadı"},
        {"get all bytes but a failure", kDccGet, kDccReceiving, 10, 10, kFinishFailed, kDccClosed, false,
         "Alım başarısız", "kullanıcısından alınamadı"},
        {"get timed out", kDccGet, kDccResumeAsked, 0, 0, kTick, kDccTimedOut, false, "Zaman aşımı",
         "alınırken zaman aşımı"},
    };
    opt_set(OPT_DCC_SEND_TIMEOUT, 3);
    opt_set(OPT_DCC_GET_CHAT_TIMEOUT, 3);
    int ended = 0;
    int listener = dcc_transfer_ended.add(1000, [&ended](DccTransfer*) { ++ended; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ended = 0;
        DccTransfer* t = open_transfer(c.kind, "bob", "end.bin", 10);
        const int other_kind = c.kind == kDccSend ? kDccGet : kDccSend;
        DccTransfer* other = open_transfer(other_kind, "amy", "other.bin", 10);
        ASSERT_TRUE(t && other);
        t->state = c.state;
        t->position = c.position;
        t->acked = c.acked;
        other->state = kDccSending;  // live for either side
        other->idle = 2;
        auto finish = [&] {
            const std::string status = c.how == kFinishFailed ? "Alım başarısız" : "";
            if (c.how == kTick)
                t->idle = 2;
            if (c.how == kTick && c.kind == kDccSend)
                dccsend_tick();
            else if (c.how == kTick)
                dccget_tick();
            else if (c.kind == kDccSend)
                dccsend_finish(t, status);
            else
                dccget_finish(t, status);
        };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first end" : "the end again");
            finish();
            EXPECT_TRUE(t->ended);
            EXPECT_EQ(t->state, c.end_state);
            EXPECT_EQ(t->done, c.done);
            EXPECT_EQ(t->failed, !c.done);
            EXPECT_EQ(t->status_text, c.status);
            EXPECT_EQ(t->socket, -1);
            EXPECT_EQ(t->file_handle, -1);
            if (c.done) {
                EXPECT_EQ(t->percent, 100);
            }
            EXPECT_EQ(ended, 1);
            int lines = 0;
            WindowRecord* status = win_record_of(conn->status_window);
            ASSERT_TRUE(status);
            for (const StringNode* n = status->lines; n; n = n->next)
                lines += n->text.find("end.bin") != std::string::npos ? 1 : 0;
            EXPECT_EQ(lines, 1);
            bool line_found = false;
            for (const StringNode* n = status->lines; n; n = n->next)
                line_found = line_found || n->text.find(c.line) != std::string::npos;
            EXPECT_TRUE(line_found) << c.line;
            // The other side's transfer is not this side's to count or end.
            EXPECT_FALSE(other->ended);
            EXPECT_EQ(other->idle, 2);
        }
        clear();
        new_conn();
    }
    dcc_transfer_ended.remove(listener);
}

TEST_F(DccWindowTest, FiguresAndStatusLines)
{
    DccTransfer* t = open_transfer(kDccGet, "amy", "song.ogg", 10000);
    ASSERT_TRUE(t);
    auto* status = ctl<QPlainTextEdit>(t, kDccwinStatus);
    ASSERT_TRUE(status);
    t->status_text = "Bağlanıyor";
    dcc_transfer_progress.fire(t);
    dcc_transfer_progress.fire(t);  // the same text twice: one line
    EXPECT_EQ(status->toPlainText().toStdString(), "Bağlanıyor");
    t->status_text = "Alınıyor";
    t->position = 2000;
    t->percent = 20;
    t->seconds = 2;
    t->speed = {DccSpeedSample{0, 1000}, DccSpeedSample{500, 2000}, DccSpeedSample{1000, 3000}};
    dcc_transfer_progress.fire(t);
    EXPECT_EQ(status->toPlainText().toStdString(), "Bağlanıyor\nAlınıyor");
    EXPECT_EQ(value(t, kDccwinSpeed), "500B/Sec");
    EXPECT_EQ(value(t, kDccwinTimeLeft).empty(), false);
    EXPECT_NE(value(t, kDccwinTransferred).find(" in "), std::string::npos);
    // Opening (again) empties the box first.
    t->status_text = "Yeni";
    dcc_transfer_opened.fire(t);
    EXPECT_EQ(status->toPlainText().toStdString(), "Yeni");
    // The bars read the same progress.
    const TransferProgress* p = transfer_progress_of(t->window);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->percent, 20);
    EXPECT_TRUE(p->running);
    EXPECT_EQ(p->percent_text, "20%");
}

TEST_F(DccWindowTest, UnknownSizeShowsNoSizeAndNoTimeLeft)
{
    DccTransfer* t = open_transfer(kDccGet, "amy", "stream.bin", -1);
    ASSERT_TRUE(t);
    t->position = 4096;
    t->seconds = 4;
    t->speed = {DccSpeedSample{0, 1000}, DccSpeedSample{4096, 2000}};
    dcc_transfer_progress.fire(t);
    EXPECT_EQ(value(t, kDccwinSize), "");
    EXPECT_EQ(value(t, kDccwinTimeLeft), "");
    EXPECT_EQ(transfer_progress_of(t->window)->percent_text, "4KB");
    t->ended = t->done = true;
    dcc_transfer_ended.fire(t);
    EXPECT_EQ(transfer_progress_of(t->window)->percent_text, "100%");
    EXPECT_FALSE(transfer_progress_of(t->window)->running);
}

// The values show a Turkish name whole at every size of the window's font:
// the dots and marks above capital letters (İ, Ğ, Ü) reach past the font's
// ascent, and a value drawn through a text document was cut there, so that
// "İĞÜŞ" read "IGUŞ" at small sizes.
TEST_F(DccWindowTest, CapitalLettersKeepTheirMarksAtEverySize)
{
    DccTransfer* marked = open_transfer(kDccGet, "amy", "İĞÜŞ.txt", 1000);
    DccTransfer* plain = open_transfer(kDccGet, "bob", "IGUŞ.txt", 1000);
    ASSERT_TRUE(marked && plain);
    for (int px = 8; px <= 16; ++px) {
        SCOPED_TRACE("pixel size " + std::to_string(px));
        std::vector<QImage> shots;
        for (DccTransfer* t : {marked, plain}) {
            ASSERT_TRUE(font_create_for_window(t->window, "DejaVu Sans", px, 400, 0));
            dccwin_relayout(t->window);
            auto* file = ctl<QLabel>(t, kDccwinFile);
            ASSERT_TRUE(file);
            shots.push_back(file->grab().toImage());
        }
        // The marks are pixels the plain name does not paint.
        const QImage& m = shots[0];
        const QImage& p = shots[1];
        int differ = 0;
        for (int y = 0; y < std::min(m.height(), p.height()); ++y)
            for (int x = 0; x < std::min(m.width(), p.width()); ++x)
                differ += m.pixel(x, y) != p.pixel(x, y);
        EXPECT_GT(differ, 2);
    }
}

// The window's caption carries the progress, as the bars do: the percent
// while the size is known, the bytes so far while it is not, 100% once done;
// a failed transfer keeps the percent it reached.
TEST_F(DccWindowTest, TheCaptionShowsTheProgress)
{
    enum End { kRunning, kDone, kFailed };
    const struct {
        const char* what;
        int kind;
        std::int64_t size, position;
        End end;
        const char* caption;
    } cases[] = {
        {"send under way", kDccSend, 1000, 600, kRunning, "60% Send bob şarkı.ogg"},
        {"get just begun", kDccGet, 1000, 0, kRunning, "0% Get bob şarkı.ogg"},
        {"get of unknown size", kDccGet, -1, 4096, kRunning, "4KB Get bob şarkı.ogg"},
        {"one byte short of the end", kDccGet, 1000, 999, kRunning, "99% Get bob şarkı.ogg"},
        {"send done", kDccSend, 1000, 1000, kDone, "100% Send bob şarkı.ogg"},
        {"get done", kDccGet, 1000, 1000, kDone, "100% Get bob şarkı.ogg"},
        {"get failed half way", kDccGet, 1000, 500, kFailed, "50% Get bob şarkı.ogg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DccTransfer* t = open_transfer(c.kind, "bob", "şarkı.ogg", c.size);
        ASSERT_TRUE(t);
        t->state = c.kind == kDccSend ? kDccSending : kDccReceiving;
        t->position = c.position;
        t->acked = c.position;
        dcc_link_progress(t);
        if (c.end != kRunning) {
            if (c.kind == kDccSend)
                dccsend_finish(t, std::string());
            else
                dccget_finish(t, c.end == kFailed ? "Alım başarısız" : "");
        }
        test_drain_events();
        EXPECT_EQ(hwnd_of(t)->windowTitle().toStdString(), c.caption);
        clear();
        new_conn();
    }
}

// An old client's Latin-5 nick reads by its letters in a transfer's caption
// and its "from" line, beside a file name in UTF-8: the caption read every
// byte of such a mix as a broken pair (Ã¾ for þ) and the line showed a
// broken mark; $window().title still gives the bytes.
TEST_F(DccWindowTest, ALegacyNickReadsByItsLettersBesideAUtf8FileName)
{
    for (int kind : {kDccSend, kDccGet}) {
        SCOPED_TRACE(kind);
        DccTransfer* t = open_transfer(kind, "Bo\xfe", "\xc5\x9f" "ark\xc4\xb1.ogg", 1000);
        ASSERT_TRUE(t);
        t->state = kind == kDccSend ? kDccSending : kDccReceiving;
        for (std::int64_t at : {std::int64_t(600), std::int64_t(700)}) {
            t->position = at;
            t->acked = at;
            dcc_link_progress(t);
            test_drain_events();
            const std::string percent = at == 600 ? "60% " : "70% ";
            EXPECT_EQ(hwnd_of(t)->windowTitle().toStdString(),
                      percent + (kind == kDccSend ? "Send" : "Get") + " Bo\xc3\xbe \xc5\x9f" "ark\xc4\xb1.ogg");
            EXPECT_EQ(caption_get(t->window),
                      percent + (kind == kDccSend ? "Send" : "Get") + " Bo\xfe \xc5\x9f" "ark\xc4\xb1.ogg");
            EXPECT_EQ(value(t, kDccwinNick), "Bo\xc3\xbe");
        }
        clear();
        new_conn();
    }
}

TEST_F(DccWindowTest, ButtonsFollowTheTransfersEnd)
{
    struct Case {
        const char* name;
        int kind;
        bool ended, done;
        bool open_shown, open_enabled, folder_shown;
        const char* cancel_text;
        const char* open_text;
    } cases[] = {
        {"send running", kDccSend, false, false, false, true, false, "İptal", "Tekrar Gönder"},
        {"send failed", kDccSend, true, false, true, true, false, "Kapat", "Tekrar Gönder"},
        {"send done", kDccSend, true, true, false, true, false, "Kapat", "Tekrar Gönder"},
        {"get running", kDccGet, false, false, false, false, false, "İptal", "Aç"},
        {"get failed", kDccGet, true, false, true, false, true, "Kapat", "Aç"},
        {"get done", kDccGet, true, true, true, true, true, "Kapat", "Aç"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DccTransfer* t = open_transfer(c.kind, "bob", "f.txt", 10);
        ASSERT_TRUE(t);
        t->ended = c.ended;
        t->done = c.done;
        if (c.ended)
            dcc_transfer_ended.fire(t);
        auto* open = ctl<QPushButton>(t, kDccwinOpen);
        auto* folder = ctl<QPushButton>(t, kDccwinFolderButton);
        auto* cancel = ctl<QPushButton>(t, kDccwinCancel);
        ASSERT_TRUE(open && folder && cancel);
        EXPECT_EQ(!open->isHidden(), c.open_shown);
        EXPECT_EQ(open->isEnabled(), c.open_enabled);
        EXPECT_EQ(!folder->isHidden(), c.folder_shown);
        EXPECT_FALSE(cancel->isHidden());
        EXPECT_EQ(cancel->text().toStdString(), c.cancel_text);
        EXPECT_EQ(open->text().toStdString(), c.open_text);
        // The buttons fit side by side in the window.
        EXPECT_GE(hwnd_of(t)->width(), hwnd_of(t)->minimumWidth());
        EXPECT_LE(cancel->geometry().right(), hwnd_of(t)->width());
        clear();
        new_conn();
    }
}

int transfer_windows(const std::string& file)
{
    int n = 0;
    for (WindowRecord* r = win_list; r; r = r->next)
        if (DccTransfer* t = dcc_transfer_of(r))
            n += t->file == file ? 1 : 0;
    return n;
}

TEST_F(DccWindowTest, CancelResendAndCloseByClickAndKey)
{
    spit(settings.path() + "f.txt", "0123456789");
    DccTransfer* t = open_transfer(kDccSend, "bob", "f.txt", 10);
    ASSERT_TRUE(t);
    t->path = settings.path() + "f.txt";
    t->state = kDccSending;
    t->position = 4;
    t->close_when_done = true;
    QTest::mouseClick(ctl<QPushButton>(t, kDccwinCancel), Qt::LeftButton);
    test_drain_events();
    EXPECT_TRUE(t->ended);
    EXPECT_TRUE(t->failed);
    EXPECT_FALSE(t->close_when_done) << "any click clears close-when-done";
    ASSERT_TRUE(win_is_record(t->window)) << "Cancel keeps the window";
    EXPECT_EQ(ctl<QPushButton>(t, kDccwinCancel)->text().toStdString(), "Kapat");
    EXPECT_FALSE(ctl<QPlainTextEdit>(t, kDccwinStatus)->toPlainText().isEmpty());

    // The send failed: Resend, with the keyboard, offers the file again from
    // the same record and window, its counts gone, the file read again.
    spit(settings.path() + "f.txt", "0123456789abc");
    WindowRecord* rec = t->window;
    const QString failed_status = ctl<QPlainTextEdit>(t, kDccwinStatus)->toPlainText();
    QPushButton* resend = ctl<QPushButton>(t, kDccwinOpen);
    ASSERT_FALSE(resend->isHidden());
    resend->setFocus();
    QTest::keyClick(resend, Qt::Key_Space);
    test_drain_events();
    EXPECT_EQ(transfer_windows("f.txt"), 1) << "no second window";
    ASSERT_EQ(dcc_transfer_of(rec), t);
    EXPECT_FALSE(t->ended);
    EXPECT_FALSE(t->failed);
    EXPECT_EQ(t->state, kDccWaiting);
    EXPECT_EQ(t->position, 0);
    EXPECT_EQ(t->size, 13);
    const QString status = ctl<QPlainTextEdit>(t, kDccwinStatus)->toPlainText();
    EXPECT_TRUE(status.startsWith(QString::fromUtf8(text_load_string(5004)))) << status.toStdString();
    EXPECT_FALSE(status.contains(failed_status)) << status.toStdString();
    EXPECT_EQ(ctl<QPushButton>(t, kDccwinCancel)->text().toStdString(), text_load_string(5565));
    EXPECT_TRUE(ctl<QPushButton>(t, kDccwinOpen)->isHidden()) << "no Resend while it runs";
    int offers = 0;
    for (const std::string& line : wire.lines())
        offers += line.find("PRIVMSG bob :\x01" "DCC SEND f.txt ") == 0 ? 1 : 0;
    EXPECT_EQ(offers, 1);

    // Cancelled again, it fails again and may be resent again.
    QTest::mouseClick(ctl<QPushButton>(t, kDccwinCancel), Qt::LeftButton);
    test_drain_events();
    EXPECT_TRUE(t->ended && t->failed);
    EXPECT_FALSE(ctl<QPushButton>(t, kDccwinOpen)->isHidden());

    // Resent once the file is gone: nothing is offered and the send stays
    // failed, and its own window says why, not only the status window.
    std::filesystem::remove(settings.path() + "f.txt");
    QTest::mouseClick(ctl<QPushButton>(t, kDccwinOpen), Qt::LeftButton);
    test_drain_events();
    EXPECT_TRUE(t->ended && t->failed);
    EXPECT_FALSE(ctl<QPushButton>(t, kDccwinOpen)->isHidden());
    EXPECT_TRUE(ctl<QPlainTextEdit>(t, kDccwinStatus)
                    ->toPlainText()
                    .endsWith(QString::fromUtf8(text_load_string(5003))))
        << ctl<QPlainTextEdit>(t, kDccwinStatus)->toPlainText().toStdString();
    int offers_after = 0;
    for (const std::string& line : wire.lines())
        offers_after += line.find("PRIVMSG bob :\x01" "DCC SEND f.txt ") == 0 ? 1 : 0;
    EXPECT_EQ(offers_after, 1);

    // Close after the end closes the window, and with it the record.
    QPointer<QWidget> hwnd = hwnd_of(t);
    QTest::mouseClick(ctl<QPushButton>(t, kDccwinCancel), Qt::LeftButton);
    test_drain_events();
    EXPECT_FALSE(win_is_record(rec));
    EXPECT_FALSE(hwnd);
    EXPECT_EQ(transfer_windows("f.txt"), 0);
}

TEST_F(DccWindowTest, OpenAReceivedFileAndItsFolder)
{
    static std::vector<std::string> opened;
    opened.clear();
    desktop_open_hook = [](const std::string& path) {
        opened.push_back(path);
        return 1;
    };
    struct Case {
        const char* file;
        bool done;
        int dialog_answer;  // -1: no dialog expected
        bool opens;
    } cases[] = {
        {"photo.jpg", true, -1, true},
        {"setup.exe", true, 0, false},
        {"setup.exe", true, 1, true},
        {"photo.jpg", false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        opened.clear();
        DccTransfer* t = open_transfer(kDccGet, "amy", c.file, 3);
        ASSERT_TRUE(t);
        spit(settings.path() + c.file, "abc");
        t->ended = true;
        t->done = c.done;
        dcc_transfer_ended.fire(t);
        int dialogs = 0;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            ++dialogs;
            QTest::mouseClick(d->findChild<QPushButton*>(c.dialog_answer == 1 ? "1" : "2"), Qt::LeftButton);
        });
        ctl<QPushButton>(t, kDccwinOpen)->click();
        test_drain_events();
        EXPECT_EQ(dialogs, c.dialog_answer >= 0 ? 1 : 0);
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_NE(opened[0].find(settings.path() + c.file), std::string::npos);
        } else {
            EXPECT_TRUE(opened.empty());
        }
        opened.clear();
        ctl<QPushButton>(t, kDccwinFolderButton)->click();
        EXPECT_EQ(opened.size(), 1u) << "Open folder";
        clear();
        new_conn();
    }
}

}  // namespace
