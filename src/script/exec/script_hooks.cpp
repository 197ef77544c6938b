/*
 * Defines the interpreter's hook pointers with their defaults, plus small readers of settings.
 * Until a display replaces script_echo_line, every printed line is kept in a bounded in-memory
 * list that script_output_lines reads and script_output_clear empties. The send and value hooks
 * stay null until set.
 */
#include "script/exec/script_hooks.h"

#include "platform/platform_utils.h"

#include <deque>
#include <vector>

#include "core/main_settings.h"
#include "core/text_buffer.h"

namespace {

std::vector<ScriptOutputLine> output_lines;
constexpr std::size_t kMaxOutputLines = 10000;

void default_echo_line(QWidget* window, const std::string& text, int colour)
{
    // At the limit, the oldest half (5,000 lines) is dropped in one erase, so trimming runs once
    // per 5,000 lines rather than on each line.
    if (output_lines.size() >= kMaxOutputLines)
        output_lines.erase(output_lines.begin(), output_lines.begin() + kMaxOutputLines / 2);
    output_lines.push_back({window, text, colour});
}

} // namespace

void (*script_echo_line)(QWidget*, const std::string&, int) = default_echo_line;
int (*script_send_text)(QWidget*, const std::string&, int, Connection*) = nullptr;
int (*script_event_ident_value)(EventContext*, std::string_view, std::string*) = nullptr;
int (*script_setting_value)(std::string_view, Connection*, QWidget*, std::string*) = nullptr;
int script_ident_warnings = 0;
std::string script_program_title = "Kest";

char script_command_char()
{
    const std::string& c = main_settings.command_char;
    return c.empty() ? '/' : c[0];
}

const std::vector<ScriptOutputLine>& script_output_lines()
{
    return output_lines;
}

void script_output_clear()
{
    output_lines.clear();
}

void script_beep_error(int always)
{
    beep_error(always ? 1 : 0);
}
