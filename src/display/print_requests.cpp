/*
 * Holds the output lines printed before the display attaches its own printer, and matches typed
 * text to a colour item's name. default_print is output_print's first value; output_lines and
 * output_lines_clear read and empty what it kept.
 */
#include "display/print_requests.h"

#include <string_view>

#include "core/text_buffer.h"

namespace {

// ---- The default printer ----

std::vector<OutputLine> collected;
constexpr std::size_t kMaxCollected = 10000;

void default_print(QWidget* window, int colour, const std::string& text,
                   const EchoPrintOptions& options, int kind)
{
    // Once 10,000 lines are held, the oldest 5,000 go in one step, so trimming runs once per 5,000
    // prints and the collector never grows past 10,000.
    if (collected.size() >= kMaxCollected)
        collected.erase(collected.begin(), collected.begin() + kMaxCollected / 2);
    collected.push_back({window, colour, text, options, kind});
}

// ---- Colour items ----

const char* const kColourItemNames[kColourItemCount] = {
    "Background",   "Action text",  "Ctcp text",    "Highlight text", "Info text",
    "Info2 text",   "Invite text",  "Join text",    "Kick text",      "Mode text",
    "Nick text",    "Normal text",  "Notice text",  "Notify text",    "Other text",
    "Own text",     "Part text",    "Quit text",    "Topic text",     "Wallops text",
    "Whois text",   "Editbox",      "Editbox text", "Listbox",        "Listbox text",
    "Gray text",    "Title text",   "Inactive",     "Treebar",        "Treebar Text",
};

} // namespace

void (*output_print)(QWidget*, int, const std::string&, const EchoPrintOptions&, int) = default_print;

const std::vector<OutputLine>& output_lines()
{
    return collected;
}

void output_lines_clear()
{
    collected.clear();
}

int colour_item_by_prefix(const std::string& text)
{
    for (int item = 0; item < kColourItemCount; ++item) {
        std::string_view name = kColourItemNames[item];
        // A text longer than the name cannot be its prefix.
        if (text.size() <= name.size() && text_equal_nocase(name.substr(0, text.size()), text))
            return item;
    }
    return -1;
}
