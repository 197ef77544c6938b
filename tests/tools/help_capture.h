// Catches what a Help button does: the help document opened through the
// desktop, or the message that it is missing. The hooks go back on leaving.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/numbered_texts.h"
#include "platform/platform_utils.h"

class HelpCapture {
public:
    HelpCapture() : saved_message_(message_dialog_hook), saved_open_(desktop_open_hook)
    {
        said().clear();
        message_dialog_hook = [](const std::string&, const std::string& text) { said().push_back(text); };
        desktop_open_hook = [](const std::string& path) {
            said().push_back("opened " + path);
            return 1;
        };
    }
    ~HelpCapture()
    {
        message_dialog_hook = saved_message_;
        desktop_open_hook = saved_open_;
    }
    HelpCapture(const HelpCapture&) = delete;
    HelpCapture& operator=(const HelpCapture&) = delete;

    static std::vector<std::string>& said()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // What one press of Help gives on this machine.
    static std::vector<std::string> expected()
    {
        const std::string path = help_file_path(std::string());
        std::error_code ec;
        return std::filesystem::exists(path, ec) ? std::vector<std::string>{"opened " + path}
                                                 : std::vector<std::string>{text_load_string(614)};
    }

private:
    decltype(message_dialog_hook) saved_message_;
    decltype(desktop_open_hook) saved_open_;
};
