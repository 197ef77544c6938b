// /groups typed into the real status window: the listing stands between one
// separator line before it and one after it, the scripts' headers and their
// group lines one under the other, as in any other window.
#include <fstream>
#include <string>
#include <vector>

#include "support/status_typing.h"

namespace {

class GroupsListing : public StatusTyping {
protected:
    std::vector<std::string> lines() const { return status_lines(true); }
};

TEST_F(GroupsListing, TheListingStandsBetweenTwoSeparatorLines)
{
    std::ofstream(temp.path() + "grup ş.kst") << "#away off\nalias back echo b\n#away end\n#auto on\n";
    std::ofstream(temp.path() + "boş.kst") << "alias x echo x\n";
    type("/load -rs \"" + temp.path() + "grup ş.kst\"");
    type("/load -rs \"" + temp.path() + "boş.kst\"");
    const struct {
        const char* line;
        std::vector<std::string> listing;
    } cases[] = {
        {"/groups", {"* grup ş.kst Gruplar:", " #away off", " #auto on", "* boş.kst Gruplar:", " [Yok]"}},
        {"/groups -e", {"* grup ş.kst Gruplar:", " #auto on", "* boş.kst Gruplar:", " [Yok]"}},
        {"/groups -d", {"* grup ş.kst Gruplar:", " #away off", "* boş.kst Gruplar:", " [Yok]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        type("/clear");
        type("/echo -s önce");  // a line before the listing
        std::vector<std::string> want{"önce", "-"};
        want.insert(want.end(), c.listing.begin(), c.listing.end());
        want.push_back("-");
        type(c.line);
        EXPECT_EQ(lines(), want);
        // Listed again at once: the two listings share the separator
        // between them.
        type(c.line);
        want.insert(want.end(), c.listing.begin(), c.listing.end());
        want.push_back("-");
        EXPECT_EQ(lines(), want);
    }
}

}  // namespace
