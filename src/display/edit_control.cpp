/*
 * Gives the rest of the program one set of free functions over the two Qt edit widgets a window's
 * input can be. Almost every function first follows edit_live to the control that stands for the
 * given one now. It then branches on qobject_cast to QLineEdit or QPlainTextEdit, and returns a
 * neutral value (0, one line, empty text or rectangle) for anything else. Bytes from the program
 * are decoded once by edit_shown_text, and text read back leaves through to_utf8. edit_set_text
 * and edit_take_text write under a QSignalBlocker and call textWasSet only after the blocker's
 * scope has ended.
 */
#include "display/edit_control.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>

#include <algorithm>
#include <climits>

#include "core/encodings.h"
#include "display/child_controls.h"
#include "display/draw.h"
#include "display/fonts.h"
#include "model/window_record.h"

namespace {

// The code page by which a window's editbox reads bytes of another page that
// the program puts into it (a legacy nick completed, a line recalled): that
// of the window's font, unless the window is in UTF-8 mode (encoding 2) or
// the page is the locale's UTF-8 code set. 0 means UTF-8 alone, as for every
// other edit control. What the box gives is always UTF-8, the program's own
// text; the send path turns it into the window's page on its way out.
int edit_codepage(const QWidget* control)
{
    WindowRecord* rec = nullptr;
    if (const auto* box = qobject_cast<const EditBox*>(control))
        rec = box->record();
    else if (const auto* line = qobject_cast<const EditLine*>(control))
        rec = line->record();
    if (!win_is_record(rec) || rec->font_encoding == 2)
        return 0;
    const int codepage = font_window_codepage(rec);
    const std::string name = codepage_iconv_name(codepage);
    // A page for which codepage_iconv_name gives no name is also taken as UTF-8 alone, returning
    // 0.
    return name.empty() || name_is_utf8(name) ? 0 : codepage;
}

// Text the program puts into an editbox, as the box shows it: in a box of a
// legacy code page its bytes are read by that page, UTF-8 letters among
// them as UTF-8.
QString edit_shown_text(const QWidget* control, const std::string& text)
{
    if (const int codepage = edit_codepage(control)) {
        std::string shown = text;
        charset_to_utf8_mixed(codepage, shown);
        return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const QLineEdit* as_line(const QWidget* control)
{
    // qobject_cast gives null for a null pointer or for any other class, which is what lets each
    // public function fall through to its neutral result.
    return qobject_cast<const QLineEdit*>(control);
}

QLineEdit* as_line(QWidget* control)
{
    return qobject_cast<QLineEdit*>(control);
}

const QPlainTextEdit* as_box(const QWidget* control)
{
    return qobject_cast<const QPlainTextEdit*>(control);
}

QPlainTextEdit* as_box(QWidget* control)
{
    return qobject_cast<QPlainTextEdit*>(control);
}

// A single-line control's text read as a multi-line one gives it: the line
// separator reads as a line break, a no-break space as a blank.
QString line_text(const QLineEdit* line)
{
    QString text = line->text();
    // Each unit is replaced in place, one for one, so positions in the result match positions in
    // the line.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2028 || u == 0x2029)
            c = QLatin1Char('\n');
        else if (u == 0x00A0)
            c = QLatin1Char(' ');
    }
    return text;
}

int clamp_position(int position, int length)
{
    // kEditEnd (512000) on a 10-letter text becomes 10, and a negative position becomes 0; the
    // length comes from edit_get_length, which is never negative.
    return std::clamp(position, 0, length);
}

}  // namespace

QString edit_plain_breaks(const QString& text)
{
    // Text with neither a carriage return nor a paragraph separator is returned as it is, since a
    // lone "\n" is already the wanted form.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QChar(0x2029)))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // The "\n" of a "\r\n" pair is skipped so the pair makes one break: "a\r\nb\rc" gives
            // "a\nb\nc".
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('\n');
        } else if (c.unicode() == 0x2029) {
            out += QLatin1Char('\n');
        } else {
            out += c;
        }
    }
    return out;
}

QWidget* edit_live(QWidget* control)
{
    // A chain stays short (each swap waits for the event loop to free the
    // old box); the bound only guards against a loop.
    for (int hops = 0; control && hops < 8; ++hops) {
        // The walk stops at the first control with no edit input or no successor and returns it,
        // so an ordinary control maps to itself and null stays null.
        const EditInput* input = edit_input(control);
        if (!input || !input->successor)
            break;
        control = input->successor.data();
    }
    return control;
}

const QWidget* edit_live(const QWidget* control)
{
    return edit_live(const_cast<QWidget*>(control));
}

int edit_kind(const QWidget* control)
{
    control = edit_live(control);
    if (as_line(control))
        return 1;
    if (as_box(control))
        return 2;
    return 0;
}

int edit_get_length(const QWidget* control)
{
    control = edit_live(control);
    if (const QLineEdit* line = as_line(control))
        return static_cast<int>(line->text().size());
    if (const QPlainTextEdit* box = as_box(control))
        return std::max(0, box->document()->characterCount() - 1);
    return 0;
}

QString edit_get_qtext(const QWidget* control)
{
    control = edit_live(control);
    if (const QLineEdit* line = as_line(control))
        return line_text(line);
    if (const QPlainTextEdit* box = as_box(control))
        return box->toPlainText();
    return QString();
}

std::string edit_get_text(const QWidget* control)
{
    return to_utf8(edit_get_qtext(control));
}

int edit_bytes_before(const QWidget* control, int position)
{
    control = edit_live(control);
    // The first position UTF-16 units are encoded and their bytes counted: in "héllo" position 2
    // takes "hé", 3 bytes in UTF-8. A negative position counts as 0, one past the end takes the
    // whole text.
    return static_cast<int>(to_utf8(edit_get_qtext(control).left(std::max(position, 0))).size());
}

int edit_letters_in(const QWidget* control, const std::string& bytes)
{
    // The bytes are decoded exactly as edit_set_text would show them and the UTF-16 units counted,
    // so in a box of a legacy page each byte of that page counts as one letter.
    return static_cast<int>(edit_shown_text(edit_live(control), bytes).size());
}

void edit_set_text(QWidget* control, const std::string& text)
{
    control = edit_live(control);
    const QString q = edit_shown_text(control, text);
    if (QLineEdit* line = as_line(control)) {
        QSignalBlocker block(line);
        line->setText(edit_plain_breaks(q));
    } else if (QPlainTextEdit* box = as_box(control)) {
        {
            QSignalBlocker block(box);
            box->setPlainText(q);
            box->moveCursor(QTextCursor::End);
        }
        // The inner scope ends the blocker first, so textWasSet runs with the box's signals on
        // again.
        if (auto* input = qobject_cast<EditBox*>(box))
            input->textWasSet();
    }
    if (auto* input = qobject_cast<EditLine*>(control))
        input->textWasSet();
}

void edit_take_text(QWidget* control, const std::string& text)
{
    control = edit_live(control);
    const QString q = edit_shown_text(control, text);
    if (QPlainTextEdit* box = as_box(control)) {
        {
            QSignalBlocker block(box);
            // setPlainText empties the document; the text then goes in through a cursor as an edit
            // on top of it, and that cursor, now after the text, becomes the box's caret.
            box->setPlainText(QString());
            QTextCursor c(box->document());
            c.insertText(q);
            box->setTextCursor(c);
        }
        if (auto* input = qobject_cast<EditBox*>(box))
            input->textWasSet();
    } else if (QLineEdit* line = as_line(control)) {
        {
            QSignalBlocker block(line);
            // setText("") empties the line; insert() then adds the text as an edit at the caret,
            // leaving the caret after it.
            line->setText(QString());
            line->insert(edit_plain_breaks(q));
        }
        if (auto* input = qobject_cast<EditLine*>(line))
            input->textWasSet();
    }
}

int edit_get_sel(const QWidget* control, int* start, int* end)
{
    control = edit_live(control);
    int s = 0;
    int e = 0;
    if (const QLineEdit* line = as_line(control)) {
        // Without a selection QLineEdit reports -1 for the selection's ends, hence the caret as
        // both ends.
        if (line->hasSelectedText()) {
            s = line->selectionStart();
            e = line->selectionEnd();
        } else {
            s = e = line->cursorPosition();
        }
    } else if (const QPlainTextEdit* box = as_box(control)) {
        const QTextCursor c = box->textCursor();
        // A QTextCursor's selectionStart and selectionEnd are already ordered, and both equal its
        // position when nothing is selected.
        s = c.selectionStart();
        e = c.selectionEnd();
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
    // Either pointer may be null; a selection from 3 to 7 returns 4.
    return e - s;
}

int edit_get_caret(const QWidget* control)
{
    control = edit_live(control);
    if (const QLineEdit* line = as_line(control))
        return line->cursorPosition();
    if (const QPlainTextEdit* box = as_box(control))
        return box->textCursor().position();
    return 0;
}

int edit_get_anchor(const QWidget* control)
{
    control = edit_live(control);
    if (const QLineEdit* line = as_line(control)) {
        if (!line->hasSelectedText())
            return line->cursorPosition();
        // QLineEdit keeps no anchor, so it is derived: a caret at the selection's start means the
        // selection runs backwards and the anchor is its end. From 3 to 7 with the caret at 3 this
        // gives 7.
        return line->cursorPosition() == line->selectionStart() ? line->selectionEnd()
                                                                  : line->selectionStart();
    }
    if (const QPlainTextEdit* box = as_box(control))
        return box->textCursor().anchor();
    return 0;
}

void edit_set_sel(QWidget* control, int anchor, int caret)
{
    control = edit_live(control);
    const int length = edit_get_length(control);
    anchor = clamp_position(anchor, length);
    caret = clamp_position(caret, length);
    if (QLineEdit* line = as_line(control)) {
        if (anchor == caret)
            line->setCursorPosition(caret);
        else
            line->setSelection(anchor, caret - anchor);
    } else if (QPlainTextEdit* box = as_box(control)) {
        QTextCursor c = box->textCursor();
        // The first setPosition moves anchor and caret together, the second only the caret; the
        // changed copy takes effect through setTextCursor.
        c.setPosition(anchor);
        c.setPosition(caret, QTextCursor::KeepAnchor);
        box->setTextCursor(c);
        box->ensureCursorVisible();
    }
}

void edit_select_all(QWidget* control)
{
    control = edit_live(control);
    if (QLineEdit* line = as_line(control))
        line->selectAll();
    else if (QPlainTextEdit* box = as_box(control))
        box->selectAll();
}

void edit_insert_text(QWidget* control, const QString& text)
{
    control = edit_live(control);
    if (QLineEdit* line = as_line(control))
        line->insert(edit_plain_breaks(text));
    else if (QPlainTextEdit* box = as_box(control))
        box->textCursor().insertText(text);
}

void edit_replace(QWidget* control, int start, int end, const QString& text)
{
    control = edit_live(control);
    const int length = edit_get_length(control);
    start = clamp_position(start, length);
    end = clamp_position(end, length);
    // Clamping comes before ordering, so (9, 4) on a 6-letter text becomes (6, 4) and then (4, 6).
    if (end < start)
        std::swap(start, end);
    if (QLineEdit* line = as_line(control)) {
        // QLineEdit has no range replacement: the range is selected, or the caret placed when it
        // is empty, and insert() overwrites it.
        if (start == end)
            line->setCursorPosition(start);
        else
            line->setSelection(start, end - start);
        line->insert(edit_plain_breaks(text));
    } else if (QPlainTextEdit* box = as_box(control)) {
        // A fresh cursor on the document leaves the box's own selection alone until setTextCursor
        // installs this one, caret after the inserted text.
        QTextCursor c(box->document());
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.insertText(text);
        box->setTextCursor(c);
    }
}

int edit_line_count(const QWidget* control)
{
    control = edit_live(control);
    if (as_line(control))
        return edit_text_lines(control);
    if (const QPlainTextEdit* box = as_box(control)) {
        int lines = 0;
        for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
            const int n = b.lineCount();
            // A block reporting no laid-out lines still counts as one.
            lines += n > 0 ? n : 1;
        }
        return lines > 0 ? lines : 1;
    }
    return 1;
}

int edit_text_lines(const QWidget* control)
{
    control = edit_live(control);
    if (const QLineEdit* line = as_line(control))
        return 1 + static_cast<int>(line->text().count(QLatin1Char('\n')));
    if (const QPlainTextEdit* box = as_box(control))
        return std::max(1, box->document()->blockCount());
    return 1;
}

void edit_limit_text(QWidget* control, int limit)
{
    control = edit_live(control);
    // A limit of 0 or below becomes INT_MAX, the widest length setMaxLength takes; a multi-line
    // box is not changed.
    if (QLineEdit* line = as_line(control))
        line->setMaxLength(limit > 0 ? limit : INT_MAX);
}

void edit_clear_undo(QWidget* control)
{
    control = edit_live(control);
    if (QLineEdit* line = as_line(control)) {
        // Setting a text is what clears a line's history: the same text goes
        // back with its selection.
        const int anchor = edit_get_anchor(line);
        const int caret = edit_get_caret(line);
        {
            QSignalBlocker block(line);
            line->setText(line->text());
        }
        edit_set_sel(line, anchor, caret);
    } else if (QPlainTextEdit* box = as_box(control)) {
        // A box's document can drop its undo and redo stacks directly, leaving text and caret
        // untouched.
        box->document()->clearUndoRedoStacks();
    }
}

int edit_has_undo(const QWidget* control)
{
    control = edit_live(control);
    if (const QLineEdit* line = as_line(control))
        return line->isUndoAvailable() || line->isRedoAvailable() ? 1 : 0;
    if (const QPlainTextEdit* box = as_box(control))
        return box->document()->isUndoAvailable() || box->document()->isRedoAvailable() ? 1 : 0;
    return 0;
}

int edit_is_read_only(const QWidget* control)
{
    control = edit_live(control);
    if (const QLineEdit* line = as_line(control))
        return line->isReadOnly() ? 1 : 0;
    if (const QPlainTextEdit* box = as_box(control))
        return box->isReadOnly() ? 1 : 0;
    return 0;
}

QRect edit_caret_rect(const QWidget* control)
{
    control = edit_live(control);
    // QLineEdit gives its caret rectangle through the input-method query.
    if (const QLineEdit* line = as_line(control))
        return line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (const QPlainTextEdit* box = as_box(control))
        return box->cursorRect();
    return QRect();
}

void edit_scroll_home(QWidget* control, int caret_in_view)
{
    control = edit_live(control);
    if (QPlainTextEdit* box = as_box(control)) {
        // Going to the top first means ensureCursorVisible then scrolls only as far down as the
        // caret needs.
        box->verticalScrollBar()->setValue(0);
        if (caret_in_view)
            box->ensureCursorVisible();
    }
}
