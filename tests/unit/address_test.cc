// Address splitting, number conversion and the bundle base name.
#include "address/bundle_name.h"
#include "address/zone_net_node.h"
#include "console_capture.h"
#include "platform/files.h"
#include "scratch.h"
#include "test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Checks the way from a written address to a bundle name: the address is split into zone, net and
// node, the parts are read as numbers, and the host address listed for the node's zone is set
// against them. SplitAddress turns the character arrays of GetZoneNetNode into a Split that can be
// compared or passed on. The BundleName tests work in a scratch tree, where List writes the
// address list that Name and ExpectFatal then have looked up. Console text is compared as exactly
// as return values, so a reworded message fails here.
struct Split {
    std::string Zone, Net, Node;
    bool operator==(const Split&) const = default;
};

// The strings are built whether or not the split worked, so GetZoneNetNode must leave all three
// arrays terminated even when it returns 0.
Split SplitAddress(const std::string& address, int* split = nullptr) {
    char zone[ADDRESS_PART_SIZE], net[ADDRESS_PART_SIZE], node[ADDRESS_PART_SIZE];
    int done = GetZoneNetNode(address.c_str(), zone, net, node);
    if (split != nullptr) {
        *split = done;
    }
    return {zone, net, node};
}

// An empty Message marks a case that must split; where a Message is given, Parts stays empty and
// is not compared.
struct SplitCase {
    std::string Address;
    Split Parts;         // when it splits
    std::string Message; // when it does not: what standard output shows
};

const char InvalidPart[] = "Invalid Passed to GetZoneNetNode\a\n";
const char InvalidNode[] = "Invalid Address Passed to GetZoneNetNode\a\n";

TEST(GetZoneNetNode, SplitsEveryRowOfTheTable) {
    const SplitCase cases[] = {
        {"1:2/3", {"1", "2", "3"}, ""},
        {"1.2.3", {"1", "2", "3"}, ""},
        {"1:2.3", {"1", "2", "3"}, ""},
        {"1.2/3", {"1", "2", "3"}, ""},
        {"1:2/3.4", {"1", "2", "3"}, ""},
        {"1:2/3/4", {"1", "2", "3/4"}, ""},
        {"1::2/3", {"1", ":2", "3"}, ""},
        {"2:5020/1.0", {"2", "5020", "1"}, ""},
        {" 1:2/3 ", {" 1", "2", "3 "}, ""},
        {"12345678901234:12345678901234/12345678901234",
         {"12345678901234", "12345678901234", "12345678901234"},
         ""},
        {"1:2:3", {}, InvalidNode},
        {"1:2", {}, InvalidNode},
        {"1:2/", {}, InvalidNode},
        {"1:2/.5", {}, InvalidNode},
        {"1:/3", {}, InvalidPart},
        {"1/2/3", {}, InvalidPart},
        {":2/3", {}, InvalidPart},
        {"", {}, InvalidPart},
        {"1", {}, InvalidPart},
        {"123456789012345:1/2",
         {},
         "Address Part Too Long in \"123456789012345:1/2\": at most 14 characters fit\a\n"},
        {"1:123456789012345/2",
         {},
         "Address Part Too Long in \"1:123456789012345/2\": at most 14 characters fit\a\n"},
        {"1:2/123456789012345",
         {},
         "Address Part Too Long in \"1:2/123456789012345\": at most 14 characters fit\a\n"},
    };
    for (const SplitCase& each : cases) {
        ConsoleCapture console;
        int split = 0;
        Split parts = SplitAddress(each.Address, &split);
        // The call must return 1 exactly when no message is expected, so a refusal that prints its
        // message but reports success fails too.
        EXPECT_EQ(each.Message.empty(), split == 1) << each.Address;
        EXPECT_EQ(each.Message, console.Out()) << each.Address;
        if (each.Message.empty()) {
            EXPECT_EQ(each.Parts, parts) << each.Address;
        }
    }
}

TEST(AddressValue, ConvertsAsTheAddressRulesSay) {
    // "-5" wraps around to 4294967291 and 99999999999999 keeps its low 32 bits, 276447231, where
    // unsigned has 32 bits. One sign is taken, and only right before a digit, so "+-3" and "- 3"
    // give 0.
    const std::pair<const char*, unsigned> cases[] = {
        {"100", 100},        {" 100", 100},
        {"\t\n\v\f\r 7", 7}, {"10abc", 10},
        {"+5", 5},           {"-5", 0u - 5u},
        {"abc", 0},          {"", 0},
        {":2", 0},           {"3/4", 3},
        {"+-3", 0},          {"- 3", 0},
        {"65536", 65536},    {"99999999999999", static_cast<unsigned>(99999999999999ull)},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(value, AddressValue(text)) << text;
    }
}

// A host address list in a scratch tree reached through KVO_ROOT.
class BundleName : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
        MakeDirectory(At(scratch, "Morlo/System"));
        setenv("KVO_ROOT", scratch.Root.c_str(), 1);
        // The roots are taken from the environment at this call, so it has to follow setenv.
        PlatformReadRoots();
        ForgetAddressList();
    }
    void TearDown() override {
        unsetenv("KVO_ROOT");
        // Read again before the tree goes, so that no later test resolves its paths into a removed
        // directory.
        PlatformReadRoots();
        RemoveScratch(scratch);
    }
    // Some tests call this twice; without the forgetting, the second lookup could be answered from
    // lines kept from the first list.
    void List(const std::string& text) {
        WriteFile(At(scratch, "Morlo/System/Addresses"), text);
        ForgetAddressList(); // as a new run would
    }
    std::string Name(const std::string& node) {
        Split parts = SplitAddress(node);
        char name[BUNDLE_BASE_SIZE];
        // Capture starts after the split, so the console holds nothing but what GetBundleName
        // prints.
        ConsoleCapture console;
        EXPECT_EQ(1,
                  GetBundleName(name, parts.Zone.c_str(), parts.Net.c_str(), parts.Node.c_str()));
        EXPECT_EQ("Binkley Style Name: " + std::string(name) + "\n", console.Out());
        return name;
    }
    // With the default for error, the call must also leave standard error empty.
    void ExpectFatal(const std::string& node, const std::string& message,
                     const std::string& error = "") {
        Split parts = SplitAddress(node);
        char name[BUNDLE_BASE_SIZE];
        ConsoleCapture console;
        EXPECT_EQ(0,
                  GetBundleName(name, parts.Zone.c_str(), parts.Net.c_str(), parts.Node.c_str()));
        EXPECT_EQ(message, console.Out());
        EXPECT_EQ(error, console.Err());
    }
    Scratch scratch;
};

TEST_F(BundleName, WorkedExamples) {
    struct Example {
        const char* Host;
        const char* Node;
        const char* Name;
    };
    // The name is host net minus node net, then host node minus node node, each as four hex digits
    // of a 16-bit value, then a dot. For 1:100/10 and 1:200/5, 100 - 200 = -100 gives ff9c and 10
    // - 5 gives 0005. For 1:1/1 and 1:32768/0, 1 - 32768 = -32767 gives 8001.
    const Example examples[] = {
        {"1:100/10", "1:200/5", "ff9c0005."},  {"1:200/5", "1:100/10", "0064fffb."},
        {"2:5020/1", "2:5020/2", "0000ffff."}, {"1:1/1", "1:32768/0", "80010001."},
        {"3:10/20", "3:10/20", "00000000."},
    };
    for (const Example& example : examples) {
        List(std::string(example.Host) + "\r\n");
        EXPECT_EQ(example.Name, Name(example.Node)) << example.Host << " " << example.Node;
    }
}

TEST_F(BundleName, ChoosesTheFirstLineOfTheNodesZone) {
    // Choosing 1:300/30 instead would give 00640019. The last line cannot be split, but it does no
    // harm because the search has ended before it.
    List("2:5020/1\r\n1:100/10\r\n1:300/30\r\nnot an address\r\n");
    EXPECT_EQ("ff9c0005.", Name("1:200/5"));
    EXPECT_EQ("ff9c0005.", Name("1:200/5.3")); // the point does not count
}

TEST_F(BundleName, LastLineWithoutLineEndCanBeChosen) {
    List("2:5020/1\n1:100/10");
    EXPECT_EQ("ff9c0005.", Name("1.200.5"));
}

TEST_F(BundleName, NumbersSkipBlanksAndStopAtTheFirstNonDigit) {
    List("1: 100/10abc\n");
    EXPECT_EQ("ff9c0005.", Name("1:200/5"));
}

TEST_F(BundleName, ZonesCompareAsText) {
    // As numbers 01 and 1 are equal, so a numeric comparison would find a match here.
    List("01:100/10\n");
    ExpectFatal("1:200/5", "Error, No Zone Match Found in Addresses File\a\n");
}

TEST_F(BundleName, LinesUpToTheChosenOneMustSplit) {
    // The lines before the match are split too, and one that fails ends the search although a good
    // line follows.
    List("2:5020/1\n\n1:100/10\n");
    ExpectFatal("1:200/5", "Invalid Passed to GetZoneNetNode\a\n");
    List("2:5020\n1:100/10\n");
    ExpectFatal("1:200/5", "Invalid Address Passed to GetZoneNetNode\a\n");
}

TEST_F(BundleName, BlankLastLineWithoutMatchGivesTheSplitMessage) {
    List("2:5020/1\n\n");
    ExpectFatal("1:200/5", "Invalid Passed to GetZoneNetNode\a\n");
    // The line end after the last address does not open another, blank line, so here the search
    // runs out and reports no match.
    List("2:5020/1\n");
    ExpectFatal("1:200/5", "Error, No Zone Match Found in Addresses File\a\n");
}

// A list longer than the lines a run keeps is read line by line, by the same rules.
TEST_F(BundleName, LongListFollowsTheSameRules) {
    std::string others;
    for (int line = 0; line < 80; ++line) {
        others += "2:5020/1\r\n";
    }
    List(others + "1:100/10\r\nnot an address\r\n");
    EXPECT_EQ("ff9c0005.", Name("1:200/5"));
    // The blank line now stands before the match, past the 80 others, and must still stop the
    // search.
    List(others + "\r\n1:100/10\r\n");
    ExpectFatal("1:200/5", "Invalid Passed to GetZoneNetNode\a\n");
    List(others);
    ExpectFatal("1:200/5", "Error, No Zone Match Found in Addresses File\a\n");
}

TEST_F(BundleName, EmptyListGivesTheSplitMessage) {
    List("");
    ExpectFatal("1:200/5", "Invalid Passed to GetZoneNetNode\a\n");
}

TEST_F(BundleName, MissingListOrDirectoryIsNotFound) {
    const char message[] = "\\Morlo\\System\\Addresses not found.  Please Fix and Restart KVO\n\a";
    // The line on standard error names where the list was looked for.
    std::string place = At(scratch, "Morlo/System/Addresses");
#ifdef _WIN32
    std::replace(place.begin(), place.end(), '/', '\\'); // the system's full path
#endif
    const std::string tried = "  File-system path tried: " + place + "\n";
    ExpectFatal("1:200/5", message, tried);
    // A directory in the place of the list must be reported just as a missing list is.
    MakeDirectory(At(scratch, "Morlo/System/Addresses"));
    ForgetAddressList();
    ExpectFatal("1:200/5", message, tried);
}

} // namespace
