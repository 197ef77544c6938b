/*
 * Takes a request from outside to run or evaluate text for a window: the text goes to the
 * connection of that window or the current one, and to its status window when the window is
 * missing or belongs elsewhere.
 */
#include "app/external_request.h"

#include "model/connection.h"

#include <QWidget>
#include "core/encodings.h"
#include "core/text_limits.h"
#include "platform/app_messages.h"
#include "script/exec/script_types.h"

int external_run_mode(uintptr_t wparam)
{
    // Bit 0 wins over bit 1, and bit 2 only picks the variant: wparam 5 gives 5, 6 gives 7, 2
    // gives 3, and 4 alone gives 0.
    const bool b0 = wparam & 1, b1 = wparam & 2, b2 = wparam & 4;
    if (b0)
        return b2 ? 5 : 0;
    if (b1)
        return b2 ? 7 : 3;
    return 0;
}

intptr_t frame_external_request(QWidget* window, int message, uintptr_t wparam, std::string& text)
{
    Connection* conn = conn_for_window_or_current(&window);
    if (!conn_is_live(conn))
        return 0;
    if (!window || conn_of_window(window) != conn)
        window = conn->status_window.data();
    utf8_cut(text, kMediumText);  // never inside a letter
    if (message == WM_USER_RUN_COMMAND) {
        const int mode = external_run_mode(wparam);
        int ran = script_exec_line(window, text.c_str(), nullptr, mode, nullptr, nullptr, conn);
        // A command that did not run reports its mode, so with mode 0 the caller gets 0 either
        // way.
        return ran ? 1 : mode;
    }
    if (message == WM_USER_EVALUATE) {
        std::string* result = ident_eval_text(window, &text, nullptr, nullptr, 0, 0, -1, nullptr, conn);
        return result ? 1 : 0;
    }
    return 0;
}
