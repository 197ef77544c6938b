// The two kinds of edit control the editbox uses, and the [editbox] settings.
#include <gtest/gtest.h>
#include "display/edit_control.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QSignalBlocker>
#include <QScrollBar>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/child_window.h"
#include "model/connection.h"
#include "irc/link/connections.h"
#include "app/window_open.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "display/child_controls.h"
#include "display/child_layout.h"
#include "display/editbox.h"
#include "display/input_procs.h"
#include "display/nick_list.h"
#include "display/tab_complete.h"
#include "platform/platform_utils.h"
#include "script/events/remote_files.h"
#include "script/exec/script_types.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"
#include "support/hook_guard.h"
#include "support/input_fixture.h"
#include "support/test_wire.h"

namespace {

TEST(EditControl, TextAndSelectionOnBothKinds)
{
    test_app();
    // The length column counts UTF-16 units. Here "selam " is 6, the four-byte character is 2 and
    // "!" is 1, which makes 9.
    const std::string emoji = "selam \xF0\x9F\x98\x80!";
    const std::string long_text(100000, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::string read;   // what reads back
        int length;         // in characters
        int lines;
    };
    // Each break kind, whether CRLF, CR or LF, reads back as one LF. So "a\r\nb\rc\nd" gives 7
    // characters over 4 lines.
    const Case cases[] = {
        {"empty", "", "", 0, 1},
        {"Turkish letters", "günaydın", "günaydın", 8, 1},
        {"an emoji counts two", emoji, emoji, 9, 1},
        {"100,000 characters", long_text, long_text, 100000, 1},
        {"line breaks of every kind", "a\r\nb\rc\nd", "a\nb\nc\nd", 7, 4},
    };
    EditLine line(nullptr, 0);
    EditBox multi(nullptr, 0);
    // Without wrapping, the 100,000-character case stays on one line, which the lines column
    // expects for both kinds.
    multi.setLineWrapMode(QPlainTextEdit::NoWrap);
    for (QWidget* box : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&multi)}) {
        int changes = 0;
        // The two kinds emit different textChanged signals, so each box is connected through its
        // own class. An argument-less lambda fits both.
        auto counter = box == &line
                           ? QObject::connect(&line, &QLineEdit::textChanged, [&] { ++changes; })
                           : QObject::connect(&multi, &QPlainTextEdit::textChanged, [&] { ++changes; });
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (box == &line ? " (line)" : " (box)"));
            changes = 0;
            edit_set_text(box, c.text);
            EXPECT_EQ(changes, 0) << "set with its notifications off";
            EXPECT_EQ(edit_get_text(box), c.read);
            EXPECT_EQ(edit_get_length(box), c.length);
            EXPECT_EQ(edit_text_lines(box), c.lines);
            EXPECT_EQ(edit_get_caret(box), c.length) << "the caret at the end";
            int from = -1, to = -1;
            // The first position is the anchor and the second is the caret. kEditEnd is taken as
            // the text's end.
            edit_set_sel(box, 0, kEditEnd);
            // The return value is the selected length, and from/to come back ordered low to high.
            EXPECT_EQ(edit_get_sel(box, &from, &to), c.length);
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, c.length);
            // Reversing the arguments puts the caret at the start and the anchor at the end.
            edit_set_sel(box, kEditEnd, 0);
            EXPECT_EQ(edit_get_caret(box), 0);
            EXPECT_EQ(edit_get_anchor(box), c.length);
            // Negative positions are clamped to the start.
            edit_set_sel(box, -5, -5);
            EXPECT_EQ(edit_get_caret(box), 0);
        }
        // Inserting is typing: notified, over the selection, caret after it.
        edit_set_text(box, "günaydın");
        edit_set_sel(box, 3, 8);
        changes = 0;
        // The inserted character counts two units, so it replaces "aydın" at 3..8 and leaves the
        // caret at 3 + 2 = 5.
        edit_insert_text(box, QStringLiteral("\U0001F600"));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(edit_get_text(box), "gün\xF0\x9F\x98\x80");
        EXPECT_EQ(edit_get_caret(box), 5);
        // Replacing the range 0..1 leaves the caret just after the replacement text. That is 1
        // here, not at the old caret 5.
        edit_replace(box, 0, 1, QStringLiteral("G"));
        EXPECT_EQ(edit_get_text(box), "Gün\xF0\x9F\x98\x80");
        EXPECT_EQ(edit_get_caret(box), 1);
        // The lambda holds a reference to this iteration's changes. Disconnecting keeps a later
        // text change from writing through that dead reference.
        QObject::disconnect(counter);
    }
}

TEST(EditControl, ASingleLineBoxLooksAsAMultiLineBoxDid)
{
    test_app();
    // The same text in both kinds, in the looks a window gives its boxes:
    // flat with the top line or without it, or sunken. Pixel for pixel the
    // same: the text at the same place, the same frame and line.
    QFont font(QStringLiteral("DejaVu Sans Mono"), 10);
    // The box height is one font line plus one pixel. Sunken boxes get two more below.
    const int height = QFontMetrics(font).height() + 1;
    struct Look {
        const char* what;
        int sunken;
        bool top_line;
    };
    const Look looks[] = {
        {"flat with the top line", 0, true},
        {"flat", 0, false},
        {"sunken", 1, false},
    };
    // The multi-line box as a single-line window had it (no wrapping) and as
    // a growing one has it (wrapping at its width); a short text, and the
    // longest a growing box keeps in a line edit (not scrolled, not wrapped).
    for (const Look& look : looks) {
        for (const bool wraps : {false, true}) {
            for (const bool longest : {false, true}) {
                // Keeping the longest line is tested only for a wrapping box, so the unwrapped
                // multi-line box runs with the short text alone.
                if (longest && !wraps)
                    continue;
                SCOPED_TRACE(std::string(look.what) + (wraps ? ", wrapping" : "") +
                             (longest ? ", the longest line kept" : ""));
                EditLine line(nullptr, 0);
                EditBox multi(nullptr, 0);
                multi.setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
                for (QWidget* box : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&multi)}) {
                    box->setFont(font);
                    editbox_set_sunken(box, look.sunken);
                    // An invalid QColor turns the top line off.
                    editbox_set_top_line(box, look.top_line ? QColor(Qt::darkGray) : QColor());
                    box->resize(200, height + (look.sunken ? 2 : 0));
                }
                const QString text =
                    longest ? longest_kept(&line, QStringLiteral("Hgüy wrap ")) : QStringLiteral("Hgüy");
                // The short text must keep all four of its characters. The kept text must have
                // grown well past its 10-character seed, or the case would not test the limit.
                ASSERT_GT(text.size(), longest ? 15 : 3);
                for (QWidget* box : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&multi)}) {
                    edit_set_text(box, text.toStdString());
                    // Both kinds put the caret in the same place, at the end for the longest text
                    // and at the start otherwise. That way the caret, if drawn, matches too.
                    edit_set_sel(box, longest ? kEditEnd : 0, longest ? kEditEnd : 0);
                }
                // Both grabs are converted to one format, so QImage equality compares pixels and
                // not storage formats.
                const QImage a = line.grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QImage b = multi.grab().toImage().convertToFormat(QImage::Format_RGB32);
                if (wraps) {
                    // If the wrapping box had already broken the text onto a second line, the
                    // pictures could not match.
                    EXPECT_EQ(edit_line_count(&multi), 1) << "it has not wrapped yet";
                }
                ASSERT_EQ(a.size(), b.size());
                // Counting pixels that differ from the Base colour keeps two equally blank grabs
                // from passing the comparison at 174.
                int ink = 0;
                const QRgb base = line.palette().color(QPalette::Base).rgb();
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x)
                        ink += a.pixel(x, y) != base ? 1 : 0;
                EXPECT_GT(ink, 50) << "the text is there";
                EXPECT_EQ(a, b);
            }
        }
    }
}

TEST(EditboxSettingsParse, FieldsQuotesAndDefaults)
{
    struct Case {
        const char* value;
        int enabled, show_mode;
        const char* chars;
        const char* command;
        int show_command;
    };
    const Case cases[] = {
        {"", 0, 0, "@", "", 0},
        {"1,1,\"@%\",\"say\",1", 1, 1, "@%", "say", 1},
        {"1,,,,", 1, 0, "@", "", 0},
        {"1,0,\"@,+\",\"msg  #a   b\",0", 1, 0, "@,+", "msg #a b", 0},
        {"0,1,@,notice,1,extra,9", 0, 1, "@", "notice", 1},
        {"1,0,\"\",\"\",1", 1, 0, "@", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // An empty value gives the defaults: off, "@" as mode characters and an empty command.
        // Empty fields fall back the same way. Quotes let a field hold commas. Runs of spaces in
        // the command become one. Fields after the fifth are ignored, and unquoted fields are
        // accepted.
        EditboxSettings s = editbox_parse_settings(c.value);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.show_mode, c.show_mode);
        EXPECT_EQ(s.mode_chars, c.chars);
        EXPECT_EQ(s.command, c.command);
        EXPECT_EQ(s.show_command, c.show_command);
        // Writing the settings and parsing them back must keep the command, the mode characters
        // and the enabled flag.
        EditboxSettings again = editbox_parse_settings(editbox_settings_text(s));
        EXPECT_EQ(again.command, s.command);
        EXPECT_EQ(again.mode_chars, s.mode_chars);
        EXPECT_EQ(again.enabled, s.enabled);
    }
    EditboxSettings s;
    s.enabled = 1;
    s.command = "say";
    // Unset fields are written as their defaults, with both text fields quoted.
    EXPECT_EQ(editbox_settings_text(s), "1,0,\"@\",\"say\",0");
    // A first field of 600 characters leaves enabled at 0.
    EXPECT_EQ(editbox_parse_settings(std::string(600, 'x') + ",1").enabled, 0);
    // Mode characters are cut to at most 256 bytes.
    EXPECT_LE(editbox_parse_settings("1,1,\"" + std::string(600, 'a') + "\"").mode_chars.size(),
              256u);
}

// A command or mode characters of Turkish letters longer than a field holds
// end at the last whole letter, never in half of one.
TEST(EditboxSettingsParse, LongFieldsEndAtAWholeLetter)
{
    auto repeat = [](const char* letter, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += letter;
        return out;
    };
    struct Case {
        const char* what;
        std::string chars, command;
        std::string want_chars, want_command;
    };
    // Each test letter is two UTF-8 bytes, and a field holds 256 bytes. So "@" plus 127 letters
    // uses 255 bytes, because a 128th would need 257. "/say " plus 125 uses 255. "@+" plus 127 and
    // "/me " plus 126 fill exactly 256, and 128 letters alone fill 256.
    const Case cases[] = {
        {"odd bytes before the letters", "@" + repeat("ç", 200), "/say " + repeat("ş", 200),
         "@" + repeat("ç", 127), "/say " + repeat("ş", 125)},
        {"even bytes before the letters", "@+" + repeat("ğ", 200), "/me " + repeat("ı", 200),
         "@+" + repeat("ğ", 127), "/me " + repeat("ı", 126)},
        {"exactly full", repeat("ü", 128), repeat("İ", 128), repeat("ü", 128), repeat("İ", 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both fields are quoted, so only the byte limit can shorten them. The trailing
        // show_command must still parse after a cut.
        const EditboxSettings s =
            editbox_parse_settings("1,1,\"" + c.chars + "\",\"" + c.command + "\",1");
        EXPECT_EQ(s.mode_chars, c.want_chars);
        EXPECT_EQ(s.command, c.want_command);
        EXPECT_EQ(s.show_command, 1);
    }
}

}  // namespace
