// Line wrapping: the measurer, the choice of a cut, the cutting of a printed
// line and the re-wrap when the width changes. Measuring uses a fixed-width
// measurer: ten pixels a character, twelve in bold, nothing for combining
// marks; an area of right edge R holds (R - 4) / 10 plain characters.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>
#include <string>
#include <vector>

#include "app/child_window.h"
#include "app/window_open.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/color_code.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/time_date.h"
#include "model/colors.h"
#include "display/child_layout.h"
#include "display/draw.h"
#include "display/fonts.h"
#include "model/line_buffer.h"
#include "display/window_lines.h"
#include "display/wrap.h"
#include "support/hook_guard.h"
#include "support/lines_fixture.h"

namespace {

const std::string kAccent = "\xCC\x81";   // combining acute accent
const std::string kEAcute = "\xC3\xA9";   // precomposed e with acute

// ---- Choosing the cut ----

TEST(WrapCut, ChoosesTheBreakByBlanksCodesAndCharacters)
{
    struct Case {
        const char* what;
        std::string text;
        int fit;
        int utf8;
        int cut;
    };
    const std::string a15(15, 'a');
    const Case cases[] = {
        {"everything fits", "short", 9, 0, 5},
        {"no blank: hard cut before the last fitting character", std::string(30, 'x'), 20, 0, 19},
        {"a blank in the last quarter ends the part", a15 + "a bbbbbbbbbbbbb", 20, 0, 17},
        {"a blank on the last fitting character stays on the part",
         std::string(19, 'a') + " bbbbb", 20, 0, 20},
        {"a tab counts as a blank", a15 + "aa\tbbbbbbbbbbbb", 20, 0, 18},
        {"a blank at exactly three quarters does not count", a15 + " bbbbbbbbbbbbbb", 20, 0, 19},
        {"a blank early in the line does not count", "aaaaa bbbbbbbbbbbbbbbbbbbbbbbbb", 20, 0,
         19},
        {"a colour code at the cut moves whole with the character before it",
         std::string(17, 'a') + "\x03" "12,04bbbbb", 20, 0, 16},
        {"a short colour code before the cut stays", std::string(15, 'a') + "\x03" "4bbbbbbbbb",
         20, 0, 19},
        {"two colour codes side by side move whole, with the character before them",
         std::string(15, 'a') + "\x03" "04\x03" "12bbbbb", 20, 0, 14},
        {"three codes with backgrounds side by side move whole",
         std::string(15, 'a') + "\x03" "04,05\x03" "12,13\x03" "07bbbbb", 27, 0, 14},
        {"codes side by side that all fit stay", std::string(15, 'a') + "\x03" "04\x03" "12bbbbb",
         22, 0, 21},
        {"nothing fits: still one character", "abc", 0, 0, 1},
        {"nothing fits after a colour code: the code goes whole", "\x03" "12,04bbb", 1, 0, 6},
        {"nothing fits after a short code: the code goes whole", "\x03" "4bbb", 2, 0, 2},
        {"nothing fits, a lone colour code", "\x03" "bbb", 1, 0, 1},
        {"nothing fits: a letter keeps its accents", "e" + kAccent + kAccent + "bbb", 0, 1, 5},
        {"nothing fits in 8-bit text: one byte", "e" + kAccent + "bbb", 0, 0, 1},
        {"a letter and its accent at the cut stay together (after the letter)",
         std::string(18, 'a') + "e" + kAccent + "bbbb", 20, 1, 21},
        {"a letter and its accent at the cut stay together (before the letter)",
         std::string(18, 'a') + "e" + kAccent + "bbbb", 19, 1, 18},
        {"a two-byte character is not split", std::string(18, 'a') + kEAcute + "bbbb", 20, 1, 20},
        {"in 8-bit text the same bytes are characters", std::string(18, 'a') + kEAcute + "bbbb",
         20, 0, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wrap_choose_cut(c.text, c.fit, c.utf8, 0, nullptr), c.cut);
    }
}

TEST(WrapCut, BoldStateFlipsForBoldCodesLeftToTheNextPart)
{
    const std::string text = std::string(16, 'a') + " x\x02yzzzzz";
    int bold = 0;
    EXPECT_EQ(wrap_choose_cut(text, 20, 0, 0, &bold), 17);
    EXPECT_EQ(bold, 1);
    // A hard cut leaves the state alone.
    bold = 0;
    EXPECT_EQ(wrap_choose_cut(std::string(16, 'a') + "x\x02yzzzzz", 20, 0, 0, &bold), 19);
    EXPECT_EQ(bold, 0);
}

// ---- Measuring ----

TEST(WrapMeasure, FitsByRunsCodesAndFonts)
{
    TextMeasurer& m = *lines_test_measurer();
    WindowRecord channel;
    channel.type = kWinChannel;
    WindowRecord custom;
    custom.type = kWinCustom;
    custom.tab_unit = 5;
    struct Case {
        const char* what;
        std::string text;
        int utf8;
        const WindowRecord* rec;
        int right;
        int flags;
        int result;
    };
    const std::string e_accent = "e" + kAccent;
    std::string accents, acutes;
    for (int i = 0; i < 15; ++i) {
        accents += e_accent;
        acutes += kEAcute;
    }
    const Case cases[] = {
        {"plain text", std::string(30, 'a'), 0, &channel, 104, 0, 10},
        {"all fits", "abc", 0, &channel, 104, 0, 3},
        {"codes take no room", "\x03" "4,12" + std::string(30, 'a'), 0, &channel, 104, 0, 15},
        {"bold is wider", "\x02" + std::string(30, 'a'), 0, &channel, 104, 0, 9},
        {"bold for a while", "aaaaa\x02" "bbbbb\x02" "ccccc", 0, &channel, 104, 0, 10},
        {"plain ends bold", "\x02" "aa\x0f" + std::string(30, 'a'), 0, &channel, 104, 0, 11},
        {"codes drawn as characters", "\x02" + std::string(30, 'a'), 0, &channel, 104, 4, 10},
        {"UTF-8: never inside a character", acutes, 1, &channel, 104, 0, 20},
        {"UTF-8: marks stay with their letter", accents, 1, &channel, 104, 0, 30},
        {"tab in a channel is a character", "ab\tcd", 0, &channel, 9999, kMeasureWidth, 50},
        {"tab in a custom window goes to the column", "ab\tcd", 0, &custom, 9999, kMeasureWidth,
         60},
        {"a tab column past the edge does not fit", "ab\tcd", 0, &custom, 30, 0, 2},
        {"width over CR LF lines", "abc\r\ndefgh", 0, &channel, 9999,
         kMeasureWidth | kMeasureCrLf, 50},
        {"height over CR LF lines", "abc\r\ndefgh", 0, &channel, 9999,
         kMeasureHeight | kMeasureCrLf, 32},
        {"width and height", "abc\r\ndefgh", 0, &channel, 9999,
         kMeasureWidth | kMeasureHeight | kMeasureCrLf, 50 | (32 << 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WrapState st;
        EXPECT_EQ(line_measure_wrap(c.text, c.utf8, 0, m, c.right, c.rec, st, c.flags), c.result);
    }
}

TEST(WrapMeasure, LongRunsAreMeasuredByPrefixes)
{
    // A measurer that counts how many characters it was asked to measure.
    struct Counting : TextMeasurer {
        long measured = 0;
        int run_width(std::string_view run, int, int, int) override
        {
            measured += static_cast<long>(run.size());
            return static_cast<int>(run.size()) * 10;
        }
        int line_height() override { return 16; }
        int base_weight() override { return 400; }
    } m;
    WrapState st;
    const std::string text(4000, 'w');
    EXPECT_EQ(line_measure_wrap(text, 0, 0, m, 104, nullptr, st, 0), 10);
    EXPECT_LT(m.measured, 1000);
}

TEST(WrapMeasure, TheFontMeasurerAgreesWithTheDrawnWidth)
{
    HookGuard hooks;
    lines_test_reset();  // the application
    wrap_measurer_override = nullptr;
    const std::vector<std::string> texts = {
        "The quick brown fox jumps over the lazy dog.",
        "AV To WA ff fi fl -- ''",
        "tab\there",
        "caf\xC3\xA9 na\xC3\xAFve",
        // Turkish letters, Latin-1 signs and a no-break space
        "* Giri\xC5\x9F: \xC4\xB0stanbul \xC4\x9F\xC4\xB1\xC3\xA7\xC3\xB6\xC3\xBC \xC2\xA9\xC2\xA0\xC2\xBF\xC3\x97",
        // outside the table: a control code, a C1 control, Greek, a broken sequence
        "a\x02" "bold\x02" " \xC2\x85x \xCE\xA9mega \xC5",
        "\xC3\xA9\xC3",
    };
    for (const char* face : {"DejaVu Sans Mono", "DejaVu Sans", "DejaVu Serif"}) {
        QFont font(face);
        font.setPixelSize(15);
        FontMeasurer m(font, 0);
        for (int bold : {0, 1}) {
            const int weight = wrap_run_weight(m.base_weight(), bold);
            const QFontMetrics fm(draw_font_variant(font, bold, 0));
            for (const std::string& t : texts) {
                SCOPED_TRACE(std::string(face) + " " + t);
                const int utf8 = t.find_first_of("\xC2\xC3\xC4\xC5") != std::string::npos;
                EXPECT_EQ(m.run_width(t, utf8, weight, 0),
                          fm.horizontalAdvance(QString::fromUtf8(t.data(), static_cast<int>(t.size()))));
            }
        }
    }
}

// The font measurer fits a run summed from its letters' advances in one
// pass; every fit must be the one the halving of measured prefixes finds,
// at every width, for runs in and out of its tables.
TEST(WrapMeasure, TheFontMeasurerFitsInOnePassAsHalvingWould)
{
    HookGuard hooks;
    lines_test_reset();  // the application
    wrap_measurer_override = nullptr;
    // The same font measured prefix by prefix, as any other measurer is.
    struct Halving : TextMeasurer {
        FontMeasurer& font;
        explicit Halving(FontMeasurer& f) : font(f) {}
        int run_width(std::string_view run, int utf8, int weight, int underline) override
        {
            return font.run_width(run, utf8, weight, underline);
        }
        int line_height() override { return font.line_height(); }
        int base_weight() override { return font.base_weight(); }
    };
    const std::string ascii = "[12:00] <\x03" "04nick42\x0F> line 4711 of the replay, with a \x02" "few\x02 more "
                              "\x1Fwords\x1F to make it an ordinary length for chat";
    const std::string turkish =
        "* Giri\xC5\x9F: \xC4\xB0stanbul \xC4\x9F\xC4\xB1\xC3\xA7\xC3\xB6\xC3\xBC \xC2\xA9\xC2\xA0 \xC5\x9F" "ehir";
    const std::string greek = "\xCE\xA9mega and \xCE\xB1lpha, measured whole";
    struct Case {
        const char* what;
        std::string text;
        int utf8;
    } cases[] = {
        {"ASCII with codes", ascii, 0},
        {"ASCII read as UTF-8", ascii, 1},
        {"Turkish letters", turkish, 1},
        {"Greek, outside the tables", greek, 1},
        {"a long run", std::string(700, 'm') + " " + std::string(300, 'i'), 0},
    };
    for (const char* face : {"DejaVu Sans", "DejaVu Serif"}) {
        QFont font(face);
        font.setPixelSize(15);
        FontMeasurer fast(font, 0);
        FontMeasurer slow_font(font, 0);
        Halving slow(slow_font);
        for (const Case& c : cases) {
            for (int right = 0; right <= 900; right += 7) {
                SCOPED_TRACE(std::string(face) + " " + c.what + " at " + std::to_string(right));
                WrapState a, b;
                EXPECT_EQ(line_measure_wrap(c.text, c.utf8, 0, fast, right, nullptr, a, 0),
                          line_measure_wrap(c.text, c.utf8, 0, slow, right, nullptr, b, 0));
                EXPECT_EQ(a.bold, b.bold);
                EXPECT_EQ(a.underline, b.underline);
                EXPECT_EQ(a.weight, b.weight);
            }
        }
        // The one pass is taken for the tables' letters, not past them.
        int width = 0;
        EXPECT_GE(fast.fit_by_advances("plain words", 0, fast.base_weight(), 0, 20, &width), 0);
        EXPECT_EQ(fast.fit_by_advances(turkish, 1, fast.base_weight(), 0, 100000, &width), -1);
        EXPECT_EQ(width, fast.run_width(turkish, 1, fast.base_weight(), 0));
        EXPECT_EQ(fast.fit_by_advances(greek, 1, fast.base_weight(), 0, 20, &width), -2);
    }
}

// ---- Cutting a printed line ----

std::vector<std::string> cut(const std::string& text, int width, int prefix = 0, int indent = 0,
                             int wrap_mode = 0, int utf8 = 0)
{
    WrapInput in;
    in.text = text;
    in.prefix = prefix;
    in.indent = indent;
    in.wrap_mode = wrap_mode;
    in.width = width;
    in.utf8 = utf8;
    in.measurer = lines_test_measurer();
    std::vector<WrapPart> parts;
    wrap_cut_line(in, parts);
    std::vector<std::string> out;
    for (const WrapPart& p : parts)
        out.push_back(p.text);
    return out;
}

TEST(WrapLine, CutsAtBlanksLongWordsAndKeepsPrefixAndIndent)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string text;
        int width;
        int prefix;
        int indent;
        int wrap_mode;
        V parts;
    };
    const std::string sentence = "hello world this is a test of wrapping";
    const Case cases[] = {
        {"at a blank", sentence, 204, 0, 0, 0, V{"hello world this is ", "a test of wrapping"}},
        {"continuation indent", sentence, 204, 0, 2, 0,
         V{"hello world this is ", "  a test of wrapping"}},
        {"timestamp prefix on the first part", "[12:00] " + sentence, 204, 8, 0, 0,
         V{"[12:00] hello world ", "this is a test of ", "wrapping"}},
        {"a long word is cut hard", "supercalifragilisticexpialidocious", 204, 0, 0, 0,
         V{"supercalifragilisti", "cexpialidocious"}},
        {"fixed count needs no measuring", std::string(50, 'q'), 0, 0, 0, 20,
         V{std::string(19, 'q'), std::string(19, 'q'), std::string(12, 'q')}},
        {"an area with no room is not cut", sentence, 3, 0, 0, 0, V{sentence}},
        {"the prefix is never split", "[12:00:00] ab", 54, 11, 0, 0, V{"[12:00:00] ", "ab"}},
        {"an empty text is one empty part", "", 204, 0, 0, 0, V{""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cut(c.text, c.width, c.prefix, c.indent, c.wrap_mode), c.parts);
    }
}

// A line that is not UTF-8 as a whole (the server cut its last letter in
// two, or a legacy nick stands in it) still shows its UTF-8 letters as
// letters: no cut falls inside one. Legacy bytes are cut where they fall.
TEST(WrapLine, MixedLineKeepsItsUtf8LettersWhole)
{
    using V = std::vector<std::string>;
    const std::string g = "\xC4\x9F";  // a Turkish soft g
    std::string letters;
    for (int i = 0; i < 10; ++i)
        letters += g;
    EXPECT_EQ(cut(letters + "\xFD", 0, 0, 0, 4), (V{g + g, g + g, g + g, g + g, g + g, "\xFD"}));
    EXPECT_EQ(cut("\xC4" + letters, 0, 0, 0, 4),
              (V{"\xC4" + g, g + g, g + g, g + g, g + g, g}));
    EXPECT_EQ(cut(std::string(10, '\xFD'), 0, 0, 0, 4),
              (V{std::string(3, '\xFD'), std::string(3, '\xFD'), std::string(4, '\xFD')}));
    // The same letters in UTF-8 mode are cut as before.
    EXPECT_EQ(cut(letters, 0, 0, 0, 4, 1), (V{g + g, g + g, g + g, g + g, g + g}));
}

TEST(WrapLine, FormatCarriesAcrossPartsUnlessEachPartIsALineOfItsOwn)
{
    // Bold letters are twelve pixels: eight fit where ten plain ones do.
    const std::string text = "\x02" + std::string(24, 'b');
    EXPECT_EQ(cut(text, 104, 0, 0, 0),
              (std::vector<std::string>{"\x02" + std::string(7, 'b'), std::string(7, 'b'),
                                        std::string(7, 'b'), std::string(3, 'b')}));
    EXPECT_EQ(cut(text, 104, 0, 0, -1),
              (std::vector<std::string>{"\x02" + std::string(7, 'b'), std::string(9, 'b'),
                                        std::string(8, 'b')}));
}

TEST(WrapLine, ColourCodesAreNeverSplitAtAnyWidth)
{
    // Colour art: codes written side by side, with and without backgrounds,
    // between letters and blanks, some after a bold code.
    std::string art;
    for (int k = 0; k < 12; ++k) {
        if (k % 4 == 1)
            art += "\x02";
        art += "\x03" + std::to_string(k % 16) + "," + std::to_string((k + 3) % 16);
        art += "\x03" + std::to_string((k + 5) % 10);
        art += k % 3 ? "xy" : " ";
    }
    // A code's length as the part shows it, against its length in the line.
    auto code_at = [](const std::string& s, std::size_t p) {
        return color_code_parse(std::string_view(s).substr(p), nullptr, nullptr, 0, 0);
    };
    // From an area narrower than one letter (nothing fits) up.
    for (int width = 5; width <= 204; width += width < 14 ? 1 : 10) {
        for (int indent : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " indent " << indent);
            WrapInput in;
            in.text = art;
            in.indent = indent;
            in.width = width;
            in.measurer = lines_test_measurer();
            std::vector<WrapPart> parts;
            wrap_cut_line(in, parts);
            std::string joined;
            for (std::size_t k = 0; k < parts.size(); ++k) {
                const std::string text = parts[k].text.substr(k ? parts[k].indent : 0);
                const std::size_t at = joined.size();
                joined += text;
                for (std::size_t p = 0; p < text.size(); ++p) {
                    if (text[p] == '\x03') {
                        EXPECT_EQ(code_at(text, p), code_at(art, at + p)) << "part " << k;
                    }
                }
            }
            EXPECT_EQ(joined, art);
        }
    }
}

// ---- Re-wrapping ----

class RewrapTest : public ::testing::Test {
    HookGuard hooks_;  // every seam back as it was when the test ends
protected:
    void SetUp() override
    {
        lines_test_reset();
        // The lines carry timestamps: one clock for the whole test, so two
        // printings compare alike across a minute's turn.
        saved_clock_ = time_clock;
        time_clock = [] { return std::time_t(1765713540); };
        conn = lines_test_conn();
        ASSERT_NE(conn, nullptr);
        chan = lines_test_open("#wrap", kWinChannel, 0, conn);
        ASSERT_NE(chan, nullptr);
        lines_test_clear(chan);
    }
    void TearDown() override
    {
        lines_test_reset();
        wrap_measurer_override = nullptr;
        time_clock = saved_clock_;
    }
    std::time_t (*saved_clock_)() = nullptr;

    struct Part {
        std::string text;
        int serial;
        int prefix;
        int indent;
        bool operator==(const Part& o) const
        {
            return text == o.text && serial == o.serial && prefix == o.prefix &&
                   indent == o.indent;
        }
    };
    std::vector<Part> parts() const
    {
        std::vector<Part> out;
        for (const StringNode* n = chan->lines; n; n = n->next)
            out.push_back({n->text, n->serial, line_prefix(n), n->indent});
        return out;
    }
    void fill()
    {
        const char* lines[] = {
            "the quick brown fox jumps over the lazy dog and keeps on running",
            "\x02" "bold words\x02 and \x03" "4,12coloured words\x0f that go on and on and on",
            "averyveryverylongwordwithoutanyblankinsideitatalltocutithard and a tail",
            // Longer than the window at any size it opens with.
            "a line that goes on and on past the right edge of the window however wide the window "
            "was opened: it keeps on going with more words and more words and still more words "
            "until it has to be cut into parts at every width the test tries",
        };
        int k = 0;
        for (const char* l : lines) {
            chan->timestamp = 1;
            print_options.timestamp = k % 2;
            print_options.indent = k;
            print_line(chan->hwnd.get(), std::string_view(l), kColorNormalText);
            ++k;
        }
    }

    // Prints the lines of fill() `rounds` times into the window while its
    // text is held as marking holds it: such a window cuts each line as it is
    // printed, at the width it has (a window that follows its newest line
    // leaves them to its paint).
    void print_cut_at_once(WindowRecord* rec, int rounds)
    {
        int held = 0;
        lines_held.add_once(held, kLinesHeldMarking + 1,
                            [rec](const WindowRecord* r) { return r == rec ? 1 : 0; });
        std::swap(chan, rec);
        for (int round = 0; round < rounds; ++round)
            fill();
        std::swap(chan, rec);
        lines_held.drop(held);
        // Back at the end, as the view is once the marking ends there.
        win_recalc_scroll(rec, 1);
    }

    Connection* conn = nullptr;
    WindowRecord* chan = nullptr;
};

TEST_F(RewrapTest, NarrowingAndWideningAgainGivesThePartsOfThatWidth)
{
    const int width = wrap_area_width(chan);
    ASSERT_GT(width, 300);
    print_cut_at_once(chan, 1);
    const std::vector<Part> printed = parts();
    ASSERT_GT(printed.size(), 3u) << "no line was cut at the window's width " << width;

    for (int other : {144, 254, width + 200}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(win_rewrap_lines(chan, other), 1);
        EXPECT_EQ(chan->line_count, strlist_count(chan->lines));
        for (const StringNode* n = chan->lines; n; n = n->next) {
            EXPECT_EQ(n->wrapWidth, other);
            EXPECT_EQ(line_is_stale(n, other, chan->char_width), 0);
        }
        // The text is the same text, the prefix and the indent stayed.
        EXPECT_EQ(win_rewrap_lines(chan, other), 0);
        EXPECT_EQ(win_rewrap_lines(chan, width), 1);
        EXPECT_EQ(parts(), printed);
    }
}

TEST_F(RewrapTest, RewrapInPlaceMatchesPrintingAtThatWidth)
{
    print_cut_at_once(chan, 1);
    const int width = wrap_area_width(chan);
    // A second window narrowed to a smaller width prints the same lines.
    WindowRecord* other = lines_test_open("#other", kWinChannel, 0, conn);
    ASSERT_NE(other, nullptr);
    QWidget* frame = win_container(other->hwnd.get());
    frame->resize(frame->width() - 150, frame->height());
    lines_test_pump();
    const int narrow = wrap_area_width(other);
    ASSERT_LT(narrow, width);
    lines_test_clear(other);
    print_cut_at_once(other, 1);
    std::vector<std::string> expected = lines_texts(other);
    win_rewrap_lines(chan, narrow);
    EXPECT_EQ(lines_texts(chan), expected);
}

TEST_F(RewrapTest, OnlyTheLinesInViewAreCutOnPaint)
{
    opt_set(OPT_BUFFER_LINES, 5000);
    for (int i = 0; i < 300; ++i)
        print_line(chan->hwnd.get(), "line " + std::to_string(i) + " with some words to wrap around",
                   kColorNormalText);
    const int width = wrap_area_width(chan);
    for (StringNode* n = chan->lines; n; n = n->next)
        n->wrapWidth = 0;  // as after a font change
    chan->text_area->grab();
    int fresh = 0;
    for (StringNode* n = chan->lines; n; n = n->next)
        fresh += n->wrapWidth == width;
    EXPECT_GT(fresh, 5);
    EXPECT_LT(fresh, 100);
    EXPECT_EQ(chan->lines->prev->wrapWidth, width);
    EXPECT_EQ(chan->lines->wrapWidth, 0);
}

// A flood into a window that follows its newest line is measured only where
// it is painted: lines that scroll past before a paint stay whole until the
// view reaches them; a window scrolled back cuts what comes at once, so its
// scroll bar counts the new lines' parts.
TEST_F(RewrapTest, AFloodIsCutWhereItIsPaintedAndAtOnceWhenScrolledBack)
{
    opt_set(OPT_BUFFER_LINES, 5000);
    const int width = wrap_area_width(chan);
    const std::string words =
        " with some words to wrap around the right edge of the window however wide it was opened,"
        " and more words until it must be cut into parts";
    for (int i = 0; i < 300; ++i)
        print_line(chan->hwnd.get(), "line " + std::to_string(i) + words, kColorNormalText);
    EXPECT_EQ(chan->line_count, 300);
    for (const StringNode* n = chan->lines; n; n = n->next)
        ASSERT_EQ(line_is_stale(n, width, chan->char_width), 1);

    chan->text_area->grab();
    int fresh = 0;
    for (const StringNode* n = chan->lines; n; n = n->next)
        fresh += n->wrapWidth == width;
    EXPECT_GT(chan->line_count, 300) << "the paint cut nothing";
    EXPECT_LT(fresh, 100) << "the paint cut more than the view";
    EXPECT_EQ(chan->lines->prev->wrapWidth, width);
    EXPECT_EQ(chan->lines->wrapWidth, 0);
    EXPECT_EQ(chan->scroll_pos, chan->scroll_end);

    // Scrolled to the top: the paint cuts the first lines, and the lines
    // printed now are cut as they come.
    win_on_vscroll(chan, kScrollTop, 0, 0);
    chan->text_area->grab();
    EXPECT_EQ(chan->lines->wrapWidth, width);
    ASSERT_NE(chan->scroll_pos, chan->scroll_end);
    const int before = chan->line_count;
    print_line(chan->hwnd.get(), "line 300" + words, kColorNormalText);
    EXPECT_EQ(line_is_stale(chan->lines->prev, width, chan->char_width), 0);
    EXPECT_GT(chan->line_count, before + 1) << "scrolled back, the new line was not cut";
    const std::string cut_back = lines_texts(chan).back();

    // Back at the end, the same line is cut by the paint into the same parts.
    win_on_vscroll(chan, kScrollBottom, 0, 0);
    print_line(chan->hwnd.get(), "line 300" + words, kColorNormalText);
    EXPECT_EQ(line_is_stale(chan->lines->prev, width, chan->char_width), 1);
    chan->text_area->grab();
    EXPECT_EQ(lines_texts(chan).back(), cut_back);
    EXPECT_EQ(chan->scroll_pos, chan->scroll_end);
}

// A flood the view followed is kept whole. Before the view moves every
// line is cut, so a move passes the rows a window that cut each line as it
// came has, and the buffer is trimmed to the same lines.
TEST_F(RewrapTest, TheViewMovesOverTheRowsOfAFloodItFollowed)
{
    opt_set(OPT_BUFFER_LINES, 500);
    WindowRecord* eager = lines_test_open("#eager", kWinChannel, 0, conn);
    ASSERT_NE(eager, nullptr);
    lines_test_clear(eager);
    ASSERT_EQ(wrap_area_width(eager), wrap_area_width(chan));
    const int rounds = 80;
    print_cut_at_once(eager, rounds);
    ASSERT_GT(eager->line_count, 500) << "too few parts to trim";
    // Held lines are trimmed when the next line comes.
    line_trim(eager);
    win_recalc_scroll(eager, 1);
    ASSERT_LE(eager->line_count, 500);
    const std::vector<std::string> expected = lines_texts(eager);

    struct Case {
        const char* what;
        int code;
        int times;
        bool thumb;
        bool minimised;  // the flood came while the window was minimised
    };
    const Case cases[] = {
        {"one page up", kScrollPageUp, 1, false, false},
        {"three pages up", kScrollPageUp, 3, false, false},
        {"a line up", kScrollLineUp, 1, false, false},
        {"to the top", kScrollTop, 1, false, false},
        {"the thumb to the middle", kScrollThumbTrack, 1, true, false},
        {"three pages up after a flood while minimised", kScrollPageUp, 3, false, true},
    };
    QWidget* frame = win_container(chan->hwnd.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines_test_clear(chan);
        if (c.minimised) {
            frame->showMinimized();
            lines_test_pump();
        }
        for (int round = 0; round < rounds; ++round)
            fill();
        ASSERT_EQ(chan->line_count, 4 * rounds) << "the flood was cut as it came";
        if (c.minimised) {
            frame->showNormal();
            lines_test_pump();
            chan->text_area->grab();
            ASSERT_EQ(wrap_area_width(chan), wrap_area_width(eager));
        }
        ASSERT_EQ(chan->scroll_pos, chan->scroll_end);
        win_on_vscroll(eager, kScrollBottom, 0, 0);
        for (int k = 0; k < c.times; ++k) {
            win_on_vscroll(chan, c.code, c.thumb ? chan->scroll_end / 2 : 0, c.thumb ? 1 : 0);
            win_on_vscroll(eager, c.code, c.thumb ? eager->scroll_end / 2 : 0, c.thumb ? 1 : 0);
        }
        EXPECT_EQ(lines_texts(chan), expected);
        EXPECT_EQ(chan->scroll_end, eager->scroll_end);
        if (c.thumb)
            EXPECT_NEAR(chan->scroll_pos, eager->scroll_pos, 1);
        else
            EXPECT_EQ(chan->scroll_pos, eager->scroll_pos);
        EXPECT_LT(chan->scroll_pos, chan->scroll_end);
    }
}

// Every window that shows lines cuts them as they come into view, not only
// the channel, query, status and custom windows: a finger reply printed
// while its window follows its newest line, or while it is minimised.
TEST_F(RewrapTest, AFingerWindowCutsItsLinesWhenItShowsThem)
{
    WindowRecord* finger = lines_test_open("Finger Window", kWinFinger, 0, conn);
    ASSERT_NE(finger, nullptr);
    ASSERT_NE(finger->text_area.get(), nullptr);
    QWidget* frame = win_container(finger->hwnd.get());
    std::string reply = "Login: kest";
    for (int i = 0; i < 40; ++i)
        reply += " plan" + std::to_string(i);
    for (bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "in view");
        lines_test_clear(finger);
        if (minimised) {
            frame->showMinimized();
            lines_test_pump();
        }
        print_line(finger->hwnd.get(), reply, kColorNormalText);
        if (minimised) {
            frame->showNormal();
            lines_test_pump();
        }
        finger->text_area->grab();
        const int width = wrap_area_width(finger);
        ASSERT_GT(width, 0);
        EXPECT_GT(finger->line_count, 1) << "the reply was shown whole, past the window's edge";
        for (const StringNode* n = finger->lines; n; n = n->next)
            EXPECT_EQ(line_is_stale(n, width, finger->char_width), 0);
    }
}

// A view scrolled back keeps the line at its bottom when the lines above it
// are cut anew for another width before it moves.
TEST_F(RewrapTest, AViewScrolledBackKeepsItsLineWhenTheLinesAboveAreCutAnew)
{
    opt_set(OPT_BUFFER_LINES, 5000);
    print_cut_at_once(chan, 40);
    win_on_vscroll(chan, kScrollPageUp, 0, 0);
    win_on_vscroll(chan, kScrollPageUp, 0, 0);
    ASSERT_LT(chan->scroll_pos, chan->scroll_end);
    QWidget* frame = win_container(chan->hwnd.get());
    frame->resize(frame->width() - 200, frame->height());
    lines_test_pump();
    const int narrow = wrap_area_width(chan);
    ASSERT_EQ(line_is_stale(chan->lines, narrow, chan->char_width), 1);
    const StringNode* bottom = line_from_end(chan, chan->line_count - 1 - chan->scroll_pos);
    ASSERT_NE(bottom, nullptr);
    const int serial = bottom->serial;

    win_on_vscroll(chan, kScrollLineUp, 0, 0);
    win_on_vscroll(chan, kScrollLineDown, 0, 0);
    EXPECT_EQ(line_is_stale(chan->lines, narrow, chan->char_width), 0);
    bottom = line_from_end(chan, chan->line_count - 1 - chan->scroll_pos);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->serial, serial) << "the view moved to another line";
    EXPECT_LT(chan->scroll_pos, chan->scroll_end);
}

// The paint that follows a resize cuts the lines in view anew: a view
// scrolled back keeps the line it showed at its bottom, on the same part,
// however many parts the lines above it gained or lost; a second paint moves
// nothing.
TEST_F(RewrapTest, APaintAfterAResizeKeepsTheLineAtTheBottomOfAViewScrolledBack)
{
    opt_set(OPT_BUFFER_LINES, 5000);
    QWidget* frame = win_container(chan->hwnd.get());
    const int wide = frame->width();
    struct Case {
        const char* name;
        int width_change;
    } cases[] = {{"narrower", -200}, {"wider again", +200}, {"narrower by a little", -40}};
    print_cut_at_once(chan, 40);
    win_on_vscroll(chan, kScrollPageUp, 0, 0);
    win_on_vscroll(chan, kScrollPageUp, 0, 0);
    ASSERT_LT(chan->scroll_pos, chan->scroll_end);
    // The bottom row on a continuation part of a line cut in parts.
    for (int guard = 0; guard < 50; ++guard) {
        const StringNode* b = line_from_end(chan, chan->line_count - 1 - chan->scroll_pos);
        if (b && b->prev && b->prev->serial == b->serial && b != chan->lines) break;
        win_on_vscroll(chan, kScrollLineUp, 0, 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StringNode* bottom = line_from_end(chan, chan->line_count - 1 - chan->scroll_pos);
        ASSERT_NE(bottom, nullptr);
        const int serial = bottom->serial;
        int part = 0;
        for (const StringNode* p = bottom; p != chan->lines && p->prev->serial == serial; p = p->prev) ++part;

        frame->resize(frame->width() + c.width_change, frame->height());
        lines_test_pump();
        chan->text_area->grab();
        bottom = line_from_end(chan, chan->line_count - 1 - chan->scroll_pos);
        ASSERT_NE(bottom, nullptr);
        EXPECT_EQ(bottom->serial, serial) << "the view moved to another line";
        int now = 0;
        for (const StringNode* p = bottom; p != chan->lines && p->prev->serial == serial; p = p->prev) ++now;
        int parts = 0;
        for (const StringNode* p = bottom; p && p->serial == serial; p = p->next) ++parts;
        EXPECT_EQ(now, std::min(part, now + parts - 1)) << "the view moved within the line";
        EXPECT_LT(chan->scroll_pos, chan->scroll_end);

        const int pos = chan->scroll_pos;
        chan->text_area->grab();
        EXPECT_EQ(chan->scroll_pos, pos) << "a second paint moved the view";
    }
    frame->resize(wide, frame->height());
}

TEST_F(RewrapTest, MarkerOnAContinuationPartFollowsTheLine)
{
    print_options.wrap_mode = 10;
    print_line(chan->hwnd.get(), std::string_view("aaaaaaaaa bbbbbbbbb ccccccccc"), 2);
    ASSERT_EQ(strlist_count(chan->lines), 3);
    chan->marker_line = chan->lines->next->next;
    StringNode* last = line_rewrap(chan, chan->lines->next, 1000);
    ASSERT_NE(last, nullptr);
    // The stored wrap mode of ten still cuts; the marker no longer dangles.
    EXPECT_EQ(chan->marker_line, chan->lines);
    EXPECT_EQ(line_rewrap(chan, nullptr, 100), nullptr);
    StringNode* stranger = strlist_append(nullptr, std::string_view("x"), 0);
    EXPECT_EQ(line_rewrap(chan, stranger, 100), nullptr);
    strlist_free(&stranger);
}

TEST_F(RewrapTest, AJoinPastTheLongestTextLosesNothing)
{
    // A timestamp before a line of the longest length: its parts hold more
    // than a join may take. Printed into a window that cuts at once, and
    // into one that keeps the line for its paint.
    for (const bool at_once : {true, false}) {
    SCOPED_TRACE(at_once ? "cut at once" : "kept for the paint");
    lines_test_clear(chan);
    chan->timestamp = 1;
    print_options.timestamp = 1;
    std::string text;
    while (text.size() < 4150)
        text += "word ";
    text.resize(4150);
    int held = 0;
    if (at_once)
        lines_held.add_once(held, kLinesHeldMarking + 1,
                            [this](const WindowRecord* r) { return r == chan ? 1 : 0; });
    print_line(chan->hwnd.get(), std::string_view(text), 2);
    lines_held.drop(held);
    EXPECT_EQ(line_is_stale(chan->lines, wrap_area_width(chan), chan->char_width), at_once ? 0 : 1);
    auto concatenated = [&] {
        std::string all;
        for (const StringNode* p = chan->lines; p; p = p->next)
            all += p->text;
        return all;
    };
    const std::string printed = concatenated();
    ASSERT_EQ(printed.size(), 4158u);
    EXPECT_EQ(printed.substr(8), text);
    const int width = wrap_area_width(chan);
    for (int w : {300, 1200, width}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(win_rewrap_lines(chan, w), 1);
        EXPECT_EQ(concatenated(), printed);
        // Nothing is left stale to be cut again and again.
        EXPECT_EQ(win_rewrap_lines(chan, w), 0);
        EXPECT_EQ(chan->line_count, strlist_count(chan->lines));
    }
    }
}

// Lines printed into a window nobody can see are kept whole; the window cuts
// them when it paints them, and a re-wrap (a search walks the buffer with
// one) cuts the rest exactly as printing into a shown window would have.
TEST_F(RewrapTest, LinesPrintedWhileMinimisedAreCutWhenShown)
{
    opt_set(OPT_BUFFER_LINES, 5000);
    WindowRecord* shown = lines_test_open("#shown", kWinChannel, 0, conn);
    ASSERT_NE(shown, nullptr);
    lines_test_clear(shown);
    const int width = wrap_area_width(chan);
    ASSERT_EQ(wrap_area_width(shown), width);
    auto print_many = [&](WindowRecord* rec) {
        std::swap(chan, rec);
        for (int round = 0; round < 50; ++round)
            fill();
        std::swap(chan, rec);
    };
    print_cut_at_once(shown, 50);
    const std::vector<std::string> expected = lines_texts(shown);
    ASSERT_GT(expected.size(), 200u) << "the lines were not cut in a shown window";

    QWidget* frame = win_container(chan->hwnd.get());
    frame->showMinimized();
    lines_test_pump();
    print_many(chan);
    // Each printed line is one stored line, whole, left to be cut.
    EXPECT_EQ(chan->line_count, 200);
    EXPECT_EQ(strlist_count(chan->lines), 200);
    for (const StringNode* n = chan->lines; n; n = n->next)
        EXPECT_EQ(line_is_stale(n, width, chan->char_width), 1);

    frame->showNormal();
    lines_test_pump();
    ASSERT_EQ(wrap_area_width(chan), width);
    chan->text_area->grab();
    // What is in view was cut by the paint: the newest line is.
    EXPECT_EQ(chan->lines->prev->wrapWidth, width);
    // Shown twice: nothing more to do the second time.
    chan->text_area->grab();
    win_rewrap_lines(chan, width);
    EXPECT_EQ(lines_texts(chan), expected);
    EXPECT_EQ(chan->line_count, strlist_count(chan->lines));
    EXPECT_EQ(win_rewrap_lines(chan, width), 0);

    // A window in view that follows its newest line leaves a new line to
    // its paint, which cuts it, once.
    print_options.indent = 2;
    print_line(shown->hwnd.get(), std::string_view(expected.back() + " and more and more words"),
               kColorNormalText);
    EXPECT_EQ(line_is_stale(shown->lines->prev, width, shown->char_width), 1);
    shown->text_area->grab();
    EXPECT_EQ(line_is_stale(shown->lines->prev, width, shown->char_width), 0);
    const int parts_after_paint = shown->line_count;
    shown->text_area->grab();
    EXPECT_EQ(shown->line_count, parts_after_paint);
    EXPECT_EQ(win_rewrap_lines(shown, width), 0);
    EXPECT_EQ(shown->scroll_pos, shown->scroll_end) << "the view left the end";
}

// The same for a window that is hidden, or that another window maximised
// over it covers: its lines are cut when it is first painted, at the width
// it has then, and the view stays at the end; the window on top cuts at once.
TEST_F(RewrapTest, LinesPrintedWhileHiddenOrCoveredAreCutWhenFirstPainted)
{
    opt_set(OPT_BUFFER_LINES, 5000);
    WindowRecord* other = lines_test_open("#other", kWinChannel, 0, conn);
    ASSERT_NE(other, nullptr);
    auto* frame = qobject_cast<QMdiSubWindow*>(win_container(chan->hwnd.get()));
    auto* other_frame = qobject_cast<QMdiSubWindow*>(win_container(other->hwnd.get()));
    ASSERT_TRUE(frame && other_frame && frame->mdiArea());
    QMdiArea* area = frame->mdiArea();
    auto print_many = [&](WindowRecord* rec) {
        std::swap(chan, rec);
        for (int round = 0; round < 20; ++round)
            fill();
        std::swap(chan, rec);
    };
    struct Case {
        const char* what;
        std::function<void()> hide;
        std::function<void()> show;
    } cases[] = {
        {"hidden", [&] { frame->hide(); }, [&] { frame->show(); }},
        {"under a maximised window",
         [&] {
             area->setActiveSubWindow(other_frame);
             other_frame->showMaximized();
         },
         [&] {
             other_frame->showNormal();
             area->setActiveSubWindow(frame);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->showNormal();
        frame->resize(600, 400);
        lines_test_pump();
        const int width = wrap_area_width(chan);
        ASSERT_GT(width, 0);
        lines_test_clear(chan);
        c.hide();
        lines_test_pump();
        print_many(chan);
        EXPECT_EQ(chan->line_count, 80);
        for (const StringNode* n = chan->lines; n; n = n->next)
            EXPECT_EQ(line_is_stale(n, width, chan->char_width), 1);
        if (other_frame->isMaximized()) {
            // The window on top is seen: its paint cuts the lines it shows.
            lines_test_clear(other);
            print_many(other);
            other->text_area->grab();
            EXPECT_EQ(other->lines->prev->wrapWidth, wrap_area_width(other));
        }
        // Narrowed while out of sight: the paint cuts for the new width.
        frame->resize(450, 400);
        c.show();
        lines_test_pump();
        const int narrow = wrap_area_width(chan);
        ASSERT_GT(narrow, 0);
        ASSERT_LT(narrow, width);
        chan->text_area->grab();
        EXPECT_EQ(chan->lines->prev->wrapWidth, narrow);
        EXPECT_EQ(chan->scroll_pos, chan->scroll_end) << "the view left the end";
        // The rest is cut as printing at that width would have cut it.
        std::vector<std::string> expected;
        {
            WindowRecord* same = lines_test_open("#same", kWinChannel, 0, conn);
            ASSERT_NE(same, nullptr);
            QWidget* same_frame = win_container(same->hwnd.get());
            same_frame->showNormal();
            same_frame->resize(450, 400);
            lines_test_pump();
            ASSERT_EQ(wrap_area_width(same), narrow);
            lines_test_clear(same);
            print_cut_at_once(same, 20);
            expected = lines_texts(same);
            win_close(same->hwnd.get());
            lines_test_pump();
        }
        win_rewrap_lines(chan, narrow);
        EXPECT_EQ(lines_texts(chan), expected);
        EXPECT_EQ(chan->line_count, strlist_count(chan->lines));
        EXPECT_EQ(chan->scroll_pos, chan->scroll_end);
    }
}

TEST_F(RewrapTest, AWidthChangeAfterManyLinesCutsTheViewAtOnceAndTheRestOnDemand)
{
    opt_set(OPT_BUFFER_LINES, 5000);
    print_cut_at_once(chan, 100);
    const int width = wrap_area_width(chan);
    const int printed_parts = chan->line_count;
    ASSERT_GT(printed_parts, 400);

    // The same lines printed into a window of the narrower width.
    WindowRecord* narrow_win = lines_test_open("#narrow", kWinChannel, 0, conn);
    ASSERT_NE(narrow_win, nullptr);
    QWidget* narrow_frame = win_container(narrow_win->hwnd.get());
    narrow_frame->resize(narrow_frame->width() - 200, narrow_frame->height());
    lines_test_pump();
    const int narrow = wrap_area_width(narrow_win);
    ASSERT_LT(narrow, width);
    lines_test_clear(narrow_win);
    print_cut_at_once(narrow_win, 100);
    const std::vector<std::string> expected = lines_texts(narrow_win);

    QWidget* frame = win_container(chan->hwnd.get());
    frame->resize(frame->width() - 200, frame->height());
    lines_test_pump();
    ASSERT_EQ(wrap_area_width(chan), narrow);
    chan->text_area->grab();
    EXPECT_EQ(chan->lines->prev->wrapWidth, narrow);
    EXPECT_EQ(chan->scroll_pos, chan->scroll_end) << "the view left the end";
    win_rewrap_lines(chan, narrow);
    EXPECT_EQ(lines_texts(chan), expected);
    EXPECT_EQ(chan->line_count, strlist_count(chan->lines));
    EXPECT_GT(chan->line_count, printed_parts);
}

// A view move over a buffer whose lines are all cut for the window tests
// none of them again; each way a line comes in whole or takes new text
// makes the next move cut it.
TEST_F(RewrapTest, AViewMoveTestsTheLinesOnlyWhenOneMayBeUncut)
{
    opt_set(OPT_BUFFER_LINES, 5000);
    const std::string words =
        " with some words to wrap around the right edge of the window however wide it was opened,"
        " and more words until it must be cut into parts";
    struct Case {
        const char* name;
        std::function<void(WindowRecord*)> change;
    };
    const Case cases[] = {
        {"a printed line", [&](WindowRecord* w) { print_line(w->hwnd.get(), "yeni satır" + words, kColorNormalText); }},
        {"an added line", [&](WindowRecord* w) { wl_text_add(w, "eklenen" + words, kColorNormalText, 0, 1, 0); }},
        {"an inserted line", [&](WindowRecord* w) { wl_text_insert(w, 3, "araya" + words, kColorNormalText, 1, 0); }},
        {"a replaced line", [&](WindowRecord* w) { wl_text_replace(w, 2, "değişen" + words, kColorNormalText); }},
        {"new font metrics", [&](WindowRecord* w) { font_relayout_window(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines_test_clear(chan);
        for (int i = 0; i < 200; ++i)
            print_line(chan->hwnd.get(), "satır " + std::to_string(i) + words, kColorNormalText);
        const int width = wrap_area_width(chan);
        win_on_vscroll(chan, kScrollPageUp, 0, 0);
        ASSERT_NE(chan->scroll_pos, chan->scroll_end);
        for (const StringNode* n = chan->lines; n; n = n->next)
            ASSERT_EQ(line_is_stale(n, width, chan->char_width), 0);

        // Every line is cut: the next moves, repeated, leave alone a line
        // they would have cut had they looked at it.
        StringNode* probe = chan->lines->next;
        const int probe_width = probe->wrapWidth;
        probe->wrapWidth = width + 1;
        for (int step = 0; step < 3; ++step)
            win_on_vscroll(chan, kScrollLineUp, 0, 0);
        EXPECT_EQ(probe->wrapWidth, width + 1) << "a move tested every line";
        probe->wrapWidth = probe_width;

        c.change(chan);
        win_on_vscroll(chan, kScrollLineUp, 0, 0);
        for (const StringNode* n = chan->lines; n; n = n->next)
            ASSERT_EQ(line_is_stale(n, width, chan->char_width), 0) << n->text;
        EXPECT_EQ(chan->line_count, strlist_count(chan->lines));
    }

    // A new width is a new cut for every line.
    QWidget* frame = win_container(chan->hwnd.get());
    frame->resize(frame->width() - 200, frame->height());
    lines_test_pump();
    const int narrow = wrap_area_width(chan);
    win_on_vscroll(chan, kScrollLineUp, 0, 0);
    for (const StringNode* n = chan->lines; n; n = n->next)
        ASSERT_EQ(line_is_stale(n, narrow, chan->char_width), 0);
}

}  // namespace

