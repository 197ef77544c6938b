// Catches what a Help button does: the help document opened through the
// desktop, or the message that it is missing. The hooks go back on leaving.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/numbered_texts.h"
#include "platform/platform_utils.h"
#include "support/test_paths.h"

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
    // What one press of Help gives on this machine: the program's help
    // document at the topic's anchor (which the document must hold), or the
    // document itself for topic 0, or the message that it is missing.
    static std::vector<std::string> expected(int topic = 0)
    {
        const std::string path = help_file_path(std::string());
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return {text_load_string(614)};
        const bool html = path.size() > 5 && path.compare(path.size() - 5, 5, ".html") == 0;
        if (topic <= 0 || !html)
            return {"opened " + path};
        EXPECT_TRUE(has_topic(topic)) << "the help document lacks the anchor of topic " << topic;
        return {"opened " + QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString() +
                "#topic-" + std::to_string(topic)};
    }
    // Whether the program's help document holds the anchor of the topic.
    static bool has_topic(int topic)
    {
        std::ifstream in(std::string(KEST_SOURCE_DIR) + "/resources/help/kest.html");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("id=\"topic-" + std::to_string(topic) + "\"") != std::string::npos;
    }

private:
    decltype(message_dialog_hook) saved_message_;
    decltype(desktop_open_hook) saved_open_;
};
