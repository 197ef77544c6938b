/*
 * Runs a window's input boxes above the edit-control layer: reacting to edits, submitting text to
 * the script interpreter, keeping a history per box and reading the second box's settings.
 * editbox_submit reads and clears the box and splits the text at line breaks. Each non-empty line
 * is recorded, passed to the INPUT event unless it is a quiet command, and run; after each of
 * those calls it checks that the window, its connection and the box still exist. The submission
 * globals are zeroed on every return after the text is read. editbox_programmatic_change is raised
 * around the program's own writes so editbox_on_changed skips them.
 */
#include "display/editbox.h"
#include "display/text_marking.h"
#include "script/events/event_fire.h"
#include "script/events/event_index.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_types.h"

#include <QApplication>
#include <QString>

#include <cstdio>

#include "display/child_controls.h"
#include "display/edit_control.h"
#include "display/child_layout.h"
#include "display/window_queries.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "display/tab_complete.h"
#include "irc/dispatch/modes.h"
#include "irc/link/send_queue.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"

int editbox_ctrl_enter = 0;
// 1 unless the key flags mark the submission as typed, so text not from a key counts as pasted.
int editbox_in_paste = 0;
int editbox_in_cmdbox = 0;
int editbox_programmatic_change = 0;
// The last non-empty line submitted, cut to kLongText; "/!" puts it back into the box.
std::string editbox_last_line;

// When set and returning nonzero, a submission without kSubmitAlways is dropped after the box has
// been cleared.
int (*editbox_locked_hook)() = nullptr;

namespace {

// The box's text with the change flag set, so the window's change handling
// leaves it alone.
void set_box_text(QWidget* box, const std::string& text)
{
    editbox_programmatic_change = 1;
    edit_set_text(box, text);
    editbox_programmatic_change = 0;
}

void clear_box(QWidget* box)
{
    set_box_text(box, std::string());
    // The undo history goes too, so submitted text cannot be undone back into the box.
    edit_clear_undo(box);
}

// The window, its record, its connection and the box are all still there.
bool still_live(WindowRecord* rec, QWidget* hwnd, Connection* conn, const QPointer<QWidget>& box)
{
    // Comparing rec->hwnd and rec->conn with the saved ones makes a record that now holds another
    // window or connection count as gone.
    return win_is_record(rec) && hwnd && rec->hwnd.get() == hwnd && conn_is_live(conn) &&
           rec->conn == conn && !box.isNull();
}

bool is_line_break(char c)
{
    return c == '\r' || c == '\n';
}

// "/" or "/!" alone, or followed by exactly one line break.
bool is_alone(const std::string& text, const char* form)
{
    std::string f = form;
    if (text.compare(0, f.size(), f) != 0)
        return false;
    std::string rest = text.substr(f.size());
    return rest.empty() || rest == "\r\n" || rest == "\n" || rest == "\r";
}

// The command character the interpreter runs lines by, as a byte value.
int command_char()
{
    return static_cast<unsigned char>(script_command_char());
}

bool starts_as_command(const std::string& text)
{
    if (text.empty())
        return false;
    unsigned char first = static_cast<unsigned char>(text[0]);
    return first == '/' || first == command_char();
}

// The "!" right after "/" or "//" (or the command character) of a command line.
bool has_bang_after_slashes(const std::string& line)
{
    std::size_t i = 0;
    int cc = command_char();
    // At most two leading "/" or command characters are skipped before the "!": "/!x" and "//!x"
    // match, "///!x", "!x" and "/" do not.
    while (i < line.size() && i < 2 &&
           (line[i] == '/' || static_cast<unsigned char>(line[i]) == cc))
        ++i;
    return i > 0 && i < line.size() && line[i] == '!';
}

int box_is_single_line(WindowRecord* rec, QWidget* box)
{
    if (rec->editbox_mode == 0)
        return 1;
    if (rec->editbox_mode == 2)
        return edit_text_lines(box) <= 1 ? 1 : 0;
    return 0;
}

void refill(WindowRecord* rec, QWidget* box, int index)
{
    // After a submission box 0 gets back its command_text, and box 1 its command and a blank when
    // editbox2_show_command is set; otherwise the box stays as left.
    if (index == 0 && !rec->command_text.empty()) {
        set_box_text(box, rec->command_text);
    } else if (index == 1 && !rec->editbox2_command.empty() && rec->editbox2_show_command) {
        set_box_text(box, rec->editbox2_command + " ");
    }
}

void reset_state()
{
    editbox_ctrl_enter = 0;
    editbox_in_paste = 0;
    editbox_in_cmdbox = 0;
    editbox_programmatic_change = 0;
}

}  // namespace

int editbox_index(WindowRecord* rec, const QWidget* box)
{
    // Following edit_live first lets a box that gave way to its successor still be found; a null
    // or foreign box gives -1.
    box = edit_live(box);
    if (!win_is_record(rec) || !box)
        return -1;
    if (rec->editbox.get() == box)
        return 0;
    if (rec->editbox2.get() == box)
        return 1;
    return -1;
}

QWidget* editbox_of(WindowRecord* rec, int box)
{
    if (!win_is_record(rec))
        return nullptr;
    return box == 1 ? rec->editbox2.get() : box == 0 ? rec->editbox.get() : nullptr;
}

// ---- Changes ----

void editbox_on_changed(QWidget* box, WindowRecord* rec)
{
    if (editbox_programmatic_change || !win_is_record(rec) || editbox_index(rec, box) < 0)
        return;
    if (conn_is_live(rec->conn))
        tabcomp_edit_reset(rec->conn);
    if (edit_get_length(box) >= 400)
        beep_error(0);
    // A growing box only asks for a layout check, posted to run later; a single-line box that now
    // holds a break got it from a paste and is submitted at once.
    if (rec->editbox_mode != 0) {
        win_post(rec->hwnd.get(), WM_APP_DEFERRED_LAYOUT, 0, kLayoutEditboxCheck);
    } else if (edit_text_lines(box) > 1) {
        editbox_submit(rec, box, kSubmitNormal, 0);  // a paste: line by line
    }
}

// ---- Submission ----

int editbox_submit(WindowRecord* rec, QWidget* box, int flags, int key_flags)
{
    if (!win_is_record(rec))
        return 0;
    // A growing box that changed its kind meanwhile: its successor is the box.
    box = edit_live(box);
    textsel_end_record(rec);
    if (!win_is_record(rec) || !rec->hwnd.get() || !conn_is_live(rec->conn))
        return 0;
    int index = editbox_index(rec, box);
    if (index < 0)
        return 0;

    if (flags & kSubmitAltEnter) {
        // Alt+Enter never submits. In such a box a break goes in at the caret (over a selection),
        // or after a non-empty text when the caret is at its end, any selection collapsed first.
        // An empty box gets nothing; 2 is returned here, 1 for a single-line box.
        if (rec->editbox_mode == 1 || rec->editbox_mode == 2) {
            const int length = edit_get_length(box);
            if (edit_get_caret(box) < length) {
                edit_insert_text(box, QStringLiteral("\n"));
            } else if (length > 0) {
                edit_set_sel(box, kEditEnd, kEditEnd);
                edit_insert_text(box, QStringLiteral("\n"));
            }
            return 2;
        }
        return 1;
    }

    QWidget* hwnd = rec->hwnd.get();
    Connection* conn = rec->conn;
    // The guard turns null if the box is deleted while a line runs, which still_live checks.
    QPointer<QWidget> guard(box);
    std::string text = edit_get_text(box);
    if (text.empty()) {
        beep_error(0);
        refill(rec, box, index);
        reset_state();
        return 1;
    }
    // Measured before clear_box, since mode 2 decides by the text that clear_box removes.
    int single = box_is_single_line(rec, box);
    // The box is cleared before any line runs, so text put into it meanwhile, refill included, is
    // not overwritten.
    clear_box(box);

    // A minimised or invisible window drops the text and is refilled, the locked hook drops it
    // without refill, and kSubmitAlways skips both checks.
    bool hidden = win_is_minimised(hwnd) || !win_is_visible(hwnd);
    if (!(flags & kSubmitAlways)) {
        if (hidden) {
            refill(rec, box, index);
            reset_state();
            return 1;
        }
        if (editbox_locked_hook && editbox_locked_hook()) {
            reset_state();
            return 1;
        }
    }

    tabcomp_reset(conn);

    // From a single-line box the breaks are removed and the pieces joined: "ab\r\ncd" runs as
    // "abcd", and text of breaks alone beeps.
    if ((flags & kSubmitFromBox) && single) {
        std::string joined;
        joined.reserve(text.size());
        for (char c : text)
            if (!is_line_break(c))
                joined += c;
        text.swap(joined);
        if (text.empty()) {
            beep_error(0);
            refill(rec, box, index);
            reset_state();
            return 1;
        }
    }

    bool ctrl = (key_flags & kKeyFlagCtrl) != 0;
    editbox_ctrl_enter = ctrl ? 1 : 0;
    editbox_in_paste = (key_flags & kKeyFlagTyped) ? 0 : 1;
    editbox_in_cmdbox = index == 1 ? 1 : 0;
    bool is_command = starts_as_command(text);

    if (!ctrl) {
        // "/" alone, Ctrl not held, steps back in the history instead of running anything.
        if (is_alone(text, "/")) {
            edit_history_up(rec, index);
            reset_state();
            return 1;
        }
        if (is_alone(text, "/!")) {
            if (editbox_last_line.empty()) {
                beep_error(0);
            } else {
                std::string last = editbox_last_line;
                std::size_t cut = last.find_first_of("\r\n");
                if (cut != std::string::npos)
                    last.resize(cut);
                set_box_text(box, last);
            }
            reset_state();
            return 1;
        }
    }

    const std::string command = index == 1 ? rec->editbox2_command : std::string();
    std::size_t start = 0;
    // start <= size lets the piece after the last break be read, and setting start past the end
    // stops the loop: "a\r\nb\n" yields "a", "b" and an empty piece that is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos
                                                                         : end - start);
        if (end == std::string::npos)
            start = text.size() + 1;
        else
            start = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2
                                                                                           : end + 1;
        if (line.empty())
            continue;
        // Cut before it is stored or run, so the history, the last line and the run text share the
        // same cut.
        utf8_cut(line, kLongText);

        editbox_last_line = line;
        edit_history_add(rec, index, line);

        std::string run = line;
        // Ctrl+Enter runs in mode 3, but mode 0 with a box command. The command goes before the
        // line when Ctrl is held or the text is no command, unless the line already is it, case
        // ignored: with "/say", "hi" runs as "/say hi", "/me x" as it is.
        int mode = ctrl ? 3 : 0;
        if (!command.empty()) {
            mode = 0;
            bool is_the_command = text_equal_nocase(line, command) || text_equal_nocase(line, command + " ");
            if ((ctrl || !is_command) && !is_the_command)
                run = command + " " + line;
            utf8_cut(run, kLongText);
        }

        // A command with "!" after its slashes, entered without Ctrl, skips the INPUT event.
        bool quiet = is_command && has_bang_after_slashes(line) && !ctrl;
        if (opt(OPT_REMOTE_EVENTS) && !quiet) {
            // The event may close the window or drop the connection, hence the check; a result of
            // 0 drops this line only.
            int go = editbox_fire_input(conn, hwnd, line);
            if (!still_live(rec, hwnd, conn, guard)) {
                reset_state();
                return 1;
            }
            if (go == 0)
                continue;
        }
        editbox_run_typed_line(hwnd, run, mode, conn);
        // The line itself may have closed the window or connection, and then the rest of the text
        // is dropped.
        if (!still_live(rec, hwnd, conn, guard)) {
            reset_state();
            return 1;
        }
    }

    refill(rec, box, index);
    reset_state();
    return 1;
}

int editbox_run_typed_line(QWidget* window, const std::string& line, int mode, Connection* conn)
{
    if (line.empty())
        return 0;
    return script_exec_line(window, line.c_str(), nullptr, mode, nullptr, nullptr, conn);
}

int editbox_fire_input(Connection* conn, QWidget* window, const std::string& line)
{
    EventSource source;
    source.text1 = line;
    return event_fire(conn, window, nullptr, "INPUT", kEvInput, 0, nullptr, &source);
}


// ---- Input histories ----

namespace {

StringNode** history_head(WindowRecord* rec, int box)
{
    if (!win_is_record(rec) || box < 0 || box > 1)
        return nullptr;
    return &rec->history[box];
}

StringNode* current_entry(StringNode* head)
{
    for (StringNode* n = head; n; n = n->next)
        if (n->number == 1)
            return n;
    return nullptr;
}

void show_entry(WindowRecord* rec, int box, StringNode* node)
{
    if (QWidget* b = editbox_of(rec, box))
        set_box_text(b, node ? node->text : std::string());
}

std::string first_line_of_box(WindowRecord* rec, int box)
{
    QWidget* b = editbox_of(rec, box);
    if (!b)
        return std::string();
    std::string text = edit_get_text(b);
    std::size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos)
        text.resize(cut);
    utf8_cut(text, kLongText);  // never half a letter
    return text;
}

bool browsing_allowed(WindowRecord* rec, int box)
{
    if (!history_head(rec, box) || !editbox_of(rec, box) || !conn_is_live(rec->conn))
        return false;
    if (TabState* s = tabcomp_state(rec->conn))
        s->chan_index = 0;
    return true;
}

}  // namespace

void edit_history_add(WindowRecord* rec, int box, const std::string& line)
{
    StringNode** head = history_head(rec, box);
    if (!head || line.empty())
        return;
    std::string text = line;
    utf8_cut(text, kLongText);
    StringNode* equal = nullptr;
    // Every number is cleared, ending any browsing, while the first entry equal to the text is
    // looked for.
    for (StringNode* n = *head; n; n = n->next) {
        n->number = 0;
        if (!equal && n->text == text)
            equal = n;
    }
    // Without an equal entry the list is trimmed from its head, the oldest end, until it is below
    // kHistoryLines.
    if (equal) {
        // Move to the newest place: take it out and append it again.
        *head = strlist_remove(*head, equal);
    } else {
        while (strlist_count(*head) >= kHistoryLines)
            *head = strlist_free_node(*head);
    }
    if (StringNode* h = strlist_append(*head, std::string_view(text), 0))
        *head = h;
}

void edit_history_keep_current(WindowRecord* rec, int box)
{
    StringNode** head = history_head(rec, box);
    // Nothing changes while browsing; otherwise the box's first line becomes the newest entry and
    // is marked current, so the next step up goes one older. With an empty box the newest existing
    // entry, if any, is marked.
    if (!head || current_entry(*head))
        return;
    std::string first = first_line_of_box(rec, box);
    if (!first.empty())
        edit_history_add(rec, box, first);
    if (*head)
        (*head)->prev->number = 1;
}

void edit_history_up(WindowRecord* rec, int box)
{
    if (!browsing_allowed(rec, box))
        return;
    StringNode** head = history_head(rec, box);
    if (!*head) {
        beep_error(0);
        return;
    }
    StringNode* current = current_entry(*head);
    // Starting to browse shows the newest entry; at the oldest, the head, a step up only beeps.
    if (!current) {
        StringNode* newest = (*head)->prev;
        newest->number = 1;
        show_entry(rec, box, newest);
        return;
    }
    if (current == *head) {
        beep_error(0);
        return;
    }
    current->number = 0;
    current->prev->number = 1;
    show_entry(rec, box, current->prev);
}

void edit_history_down(WindowRecord* rec, int box)
{
    if (!browsing_allowed(rec, box))
        return;
    StringNode** head = history_head(rec, box);
    StringNode* current = current_entry(*head);
    if (current) {
        if (current->next) {
            current->number = 0;
            current->next->number = 1;
            show_entry(rec, box, current->next);
        } else {
            for (StringNode* n = *head; n; n = n->next)
                n->number = 0;
            show_entry(rec, box, nullptr);
        }
        return;
    }
    // When not browsing, the box's line is saved to the history and the box emptied, with a beep
    // if there was nothing to save.
    std::string first = first_line_of_box(rec, box);
    if (first.empty()) {
        beep_error(0);
    } else {
        edit_history_add(rec, box, first);
        for (StringNode* n = *head; n; n = n->next)
            n->number = 0;
    }
    show_entry(rec, box, nullptr);
}

// ---- Settings of the second box ----

EditboxSettings editbox_parse_settings(const std::string& value)
{
    EditboxSettings s;
    std::size_t i = 0;
    int field = 0;
    // Reads up to five comma-separated fields, more being ignored: 1,0,"@+","/say",1 gives enabled
    // 1, show_mode 0, mode_chars "@+", command "/say", show_command 1. i <= size lets a trailing
    // empty field be read.
    while (field < 5 && i <= value.size()) {
        std::string text;
        bool quoted = false;
        while (i < value.size() && value[i] == ' ')
            ++i;
        // Only fields 2 and 3 may be quoted, and a quoted one may hold commas; anything after its
        // closing quote up to the next comma is skipped, and a missing closing quote takes the
        // rest.
        if ((field == 2 || field == 3) && i < value.size() && value[i] == '"') {
            quoted = true;
            std::size_t close = value.find('"', i + 1);
            if (close == std::string::npos) {
                text = value.substr(i + 1);
                i = value.size();
            } else {
                text = value.substr(i + 1, close - i - 1);
                i = close + 1;
            }
            std::size_t comma = value.find(',', i);
            i = comma == std::string::npos ? value.size() + 1 : comma + 1;
        } else {
            std::size_t comma = value.find(',', i);
            text = value.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            i = comma == std::string::npos ? value.size() + 1 : comma + 1;
        }
        if (quoted)
            text_squeeze_char(text, ' ');
        utf8_cut(text, kShortText);  // at a whole letter
        // An empty field keeps the EditboxSettings default, and a number field atoi cannot read
        // becomes 0.
        bool empty = text.empty();
        switch (field) {
        case 0:
            if (!empty)
                s.enabled = std::atoi(text.c_str());
            break;
        case 1:
            if (!empty)
                s.show_mode = std::atoi(text.c_str());
            break;
        case 2:
            if (!empty)
                s.mode_chars = text;
            break;
        case 3:
            if (!empty)
                s.command = text;
            break;
        case 4:
            if (!empty)
                s.show_command = std::atoi(text.c_str());
            break;
        default:
            break;
        }
        ++field;
    }
    return s;
}

std::string editbox_settings_text(const EditboxSettings& s)
{
    char head[48];
    std::snprintf(head, sizeof head, "%d,%d,", s.enabled, s.show_mode);
    char tail[24];
    std::snprintf(tail, sizeof tail, ",%d", s.show_command);
    return std::string(head) + "\"" + s.mode_chars + "\",\"" + s.command + "\"" + tail;
}

void editbox_apply_settings(WindowRecord* rec, const EditboxSettings& s)
{
    if (!win_is_record(rec))
        return;
    rec->editbox2_wanted = s.enabled;
    rec->editbox2_when_mode = s.show_mode;
    rec->editbox2_prefixes = s.mode_chars;
    rec->editbox2_command = s.command;
    rec->editbox2_show_command = s.show_command;
}

void editbox_load_settings(WindowRecord* rec)
{
    if (!win_is_record(rec))
        return;
    std::string value;
    // The window's own entry is tried first, then "default"; with neither, parsing the empty value
    // gives every default.
    if (!rec->name.empty())
        ini_read("editbox", rec->name.c_str(), "", value, kLongTextSize, "");
    if (value.empty())
        ini_read("editbox", "default", "", value, kLongTextSize, "");
    editbox_apply_settings(rec, editbox_parse_settings(value));
}
