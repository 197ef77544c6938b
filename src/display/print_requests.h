// What the output commands and their peers ask of the display: the one-shot
// print options of a line with the kind of print, the colour items, the
// printer itself and a flash request. Until the display attaches its printer,
// every line goes through the settable output_print, whose default keeps the
// lines in a bounded collector (output_lines).
#pragma once

#include <string>
#include <vector>

class QWidget;

// One-shot print options of a line.
struct EchoPrintOptions {
    int wrap_mode = 0;       // -1 with /echo -h
    int indent = 0;          // continuation indent (at most 1,024)
    int beep = 0;
    int highlight_test = 0;  // 2 with /echo -l
    int timestamp = 0;
    int flash = 0;
    int no_log = 0;
    int message = 0;         // 3 with /echo -m
    int raise_activity = 1;  // 0 with /echo -n
};

// What the output commands' printer (output_print) is asked to do.
enum OutputKind : int {
    kOutputPrint = 0,      // print_line: the line with its options
    kOutputEcho = 1,       // echo_line: a confirmation (framed by separators in status windows)
    kOutputSeparator = 2,  // print_separator (the text is empty)
};

// A flash request (the /flash command's, for the display's flash entries).
struct FlashRequest {
    QWidget* window = nullptr;   // the window to flash (the main window for none named)
    int has_title = 0;           // the title text is to be set
    std::string title;           // name, blank and text (at most 1,024 characters)
    int sound_mode = 0;          // 0 none, 1 beep, 2 the entry's sound
    int beep_count = 0;          // N + 1, 0 no limit
    int repeat_count = 0;        // N + 1, 0 no limit
};

// ---------------------------------------------------------------------------
// Colour values: a palette index 0..15, or a colour item (kColourItemBase
// plus the item's index), resolved by the display when the line is painted.

constexpr int kColourItemBase = 0x10000;

enum ColourItem : int {
    kItemBackground = 0,
    kItemActionText,
    kItemCtcpText,
    kItemHighlightText,
    kItemInfoText,
    kItemInfo2Text,
    kItemInviteText,
    kItemJoinText,
    kItemKickText,
    kItemModeText,
    kItemNickText,
    kItemNormalText,
    kItemNoticeText,
    kItemNotifyText,
    kItemOtherText,
    kItemOwnText,
    kItemPartText,
    kItemQuitText,
    kItemTopicText,
    kItemWallopsText,
    kItemWhoisText,
    kItemEditbox,
    kItemEditboxText,
    kItemListbox,
    kItemListboxText,
    kItemGrayText,
    kItemTitleText,
    kItemInactive,
    kItemTreebar,
    kItemTreebarText,
    kColourItemCount,
};

constexpr int colour_item_value(int item) { return kColourItemBase + item; }

// The first item whose English name begins with the text (case ignored;
// the empty text gives the first item), or -1.
int colour_item_by_prefix(const std::string& text);

// ---------------------------------------------------------------------------
// The display's print operations. Default: the collector below.
extern void (*output_print)(QWidget* window, int colour, const std::string& text,
                            const EchoPrintOptions& options, int kind);

struct OutputLine {
    QWidget* window;
    int colour;
    std::string text;
    EchoPrintOptions options;
    int kind;
};
// The lines the default printer kept (the last 10,000 at most).
const std::vector<OutputLine>& output_lines();
void output_lines_clear();
