// Errors that built-in commands report, run from a loaded script through the
// real status window: the message waits as the pending error, so an alias
// with a label "error" goes on there with $error holding it (line and file
// added) and nothing printed; without the label the run stops and the
// message is printed once, with its line and file. Typed, the same command
// prints its message once, without a suffix.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/status_typing.h"

namespace {

class CommandErrors : public StatusTyping {
protected:
    // The status window's lines since the last /clear, without separators.
    std::vector<std::string> lines() const { return status_lines(false); }
    void load(const std::vector<std::string>& text)
    {
        std::ofstream out(temp.path() + "probe.kst");
        for (const std::string& l : text)
            out << l << "\n";
        out.close();
        type("/load -rs " + temp.path() + "probe.kst");
        type("/clear");
    }
};

struct Case {
    const char* command;
    const char* message;
};

const Case kCases[] = {
    {"dcc", "* /dcc: Yetersiz veya eksik parametre"},
    {"dcc bogus", "* /dcc: Geçersiz parametre"},
    {"msg", "* /msg: Yetersiz veya eksik parametre"},
    {"notify -r", "* /notify: Yetersiz veya eksik parametre"},
    {"nick", "* /nick: Yetersiz veya eksik parametre"},
    {"ctcp", "* /ctcp: Servera bağlı değilsiniz"},
};

TEST_F(CommandErrors, TheLabelErrorGetsTheMessageAndNothingIsPrinted)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.command);
        load({"alias probe {", "  echo -s before", std::string("  ") + c.command, "  echo -s not reached",
              "  :error", "  echo -s caught < $+ $error $+ >", "  reseterror", "}"});
        type("/probe");
        const std::vector<std::string> want = {
            "before", std::string("caught <") + c.message + " (Satır 3, probe.kst)>"};
        EXPECT_EQ(lines(), want);
    }
}

TEST_F(CommandErrors, WithoutTheLabelTheRunStopsAndTheMessageShowsOnceWithItsLine)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.command);
        load({"alias probe {", std::string("  ") + c.command, "  echo -s not reached", "}"});
        type("/probe");
        EXPECT_EQ(lines(), std::vector<std::string>{std::string(c.message) + " (Satır 2, probe.kst)"});
        // The next run starts clean: nothing of the last error is left.
        type("/clear");
        type("//echo -s next < $+ $error $+ >");
        EXPECT_EQ(lines(), std::vector<std::string>{"next <>"});
    }
}

TEST_F(CommandErrors, TypedTheMessageShowsOnceWithoutALine)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.command);
        type("/clear");
        type(std::string("/") + c.command);
        EXPECT_EQ(lines(), std::vector<std::string>{c.message});
    }
}

}  // namespace
