// KVO.Cfg and the node list, through the real binary.
#include "host_fixture.h"

#include <ostream>
#include <string>

namespace {

using Config = HostTest;

// The message, and a second line with the path tried and the current directory.
std::string CannotOpen(const std::string& directory) {
    return "***ERROR: Cannot open KVO.Cfg for read!***\n  File-system path tried: " + directory +
           "/KVO.Cfg (current directory " + directory + ")\n";
}

TEST_F(Config, ConfigurationThatCannotBeOpenedEndsWith100AfterTheRelease) {
    // KVO.Cfg is looked for in the current directory alone.
    struct Case {
        const char* Name;
        const char* Directory; // the run's current directory, below the root
        bool Made;             // KVO.Cfg made as a directory, else as a file
        const char* Cfg;       // where KVO.Cfg stands, empty: nowhere
    };
    const Case cases[] = {
        {"missing", "", false, ""},
        {"a directory", "", true, "KVO.Cfg"},
        {"not in the current directory", "elsewhere", false, "KVO.Cfg"},
    };
    MakeDirectory(Path("elsewhere"));
    for (const Case& each : cases) {
        RemoveTree(Path("KVO.Cfg"));
        if (each.Made) {
            MakeDirectory(Path(each.Cfg));
        } else if (each.Cfg[0] != 0) {
            Write(each.Cfg, "");
        }
        RunOptions options;
        options.Directory = each.Directory[0] != 0 ? Path(each.Directory) : "";
        RunResult result = Run(options);
        EXPECT_EQ(RunOpening() + RunClosing(), result.Out) << each.Name;
        std::string directory = each.Directory[0] != 0 ? Path(each.Directory) : scratch.Root;
        EXPECT_EQ(CannotOpen(directory), result.Err) << each.Name;
        EXPECT_EQ(100, result.ExitCode) << each.Name;
    }
}

// The node list as the run takes it, for every shape of the file.
struct ListCase {
    const char* Name;
    std::string Lines; // what follows the two header lines
    std::string Nodes; // the output of the nodes
    int ExitCode;
    std::string Err = {}; // standard error
};

void PrintTo(const ListCase& each, std::ostream* stream) {
    *stream << each.Name;
}

const std::string Header = "\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n";
const std::string Node1 = QuietNode("1.200.5", "N1\\", "ff9c0005.", "200/5");
const std::string Node2 = QuietNode("1.300.7", "N2\\", "ff380003.", "300/7");
const std::string Invalid = "Invalid Passed to GetZoneNetNode\a\n";
// The line on standard error for an empty node, in the words of --check.
std::string EmptyNode(int line) {
    return "***ERROR: KVO.Cfg line " + std::to_string(line) +
           ": an empty node from a blank line (one at the end of KVO.Cfg, or one where a pair "
           "starts, which shifts every later pair)***\n";
}

class NodeList : public HostTest, public testing::WithParamInterface<ListCase> {};

TEST_P(NodeList, TakesLinesInPairs) {
    WriteHost(scratch, "1:100/10\n", "");
    Write("KVO.Cfg", Header + GetParam().Lines);
    std::string closing = GetParam().ExitCode == 0 ? RunClosing() : "";
    EXPECT_RUN(Run(), GetParam().ExitCode, RunOpening() + GetParam().Nodes + closing,
               GetParam().Err);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NodeList,
    testing::Values(
        ListCase{"PairsWithFinalNewline", "1.200.5\nN1\\\n1.300.7\nN2\\\n", Node1 + Node2, 0},
        ListCase{"PairsWithoutFinalNewline", "1.200.5\nN1\\\n1.300.7\nN2\\", Node1 + Node2, 0},
        ListCase{"OddLastLine", "1.200.5\nN1\\\n1.300.7\n",
                 Node1 + QuietNode("1.300.7", "", "ff380003.", "300/7"), 0},
        ListCase{"TrailingBlankLine", "1.200.5\nN1\\\n1.300.7\nN2\\\n\n",
                 Node1 + Node2 + NodeLines("", "") + Invalid, 255, EmptyNode(7)},
        ListCase{"NothingAfterTheHeaders", "", NodeLines("", "") + Invalid, 255, EmptyNode(3)},
        ListCase{"BlankLineWherePairStarts", "\n1.200.5\nN1\\\n",
                 NodeLines("", "1.200.5") + Invalid, 255, EmptyNode(3)},
        // A malformed address has its own message, which ends the run; as
        // --check, the run names nothing else of that node.
        ListCase{"MalformedAddressInTheColonForm", "1:200\nN1\n",
                 NodeLines("1:200", "N1") + "Invalid Address Passed to GetZoneNetNode\a\n", 255}),
    [](const testing::TestParamInfo<ListCase>& param) { return std::string(param.param.Name); });

TEST_F(Config, FewerThanTwoLinesGiveNoNode) {
    WriteHost(scratch, "1:100/10\n", "");
    for (const char* text : {"", "\\Morlo\\Outbound\\", "\\Morlo\\Outbound\\\n"}) {
        Write("KVO.Cfg", text);
        EXPECT_RUN(Run(), 0, RunOpening() + RunClosing(), "");
    }
}

TEST_F(Config, HeaderWithoutFinalNewlineStillGivesOneEmptyNode) {
    WriteHost(scratch, "1:100/10\n", "");
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\");
    EXPECT_RUN(Run(), 255, RunOpening() + NodeLines("", "") + Invalid, EmptyNode(3));
}

TEST_F(Config, ValuesAreTrimmedAndInnerBlanksStay) {
    WriteHost(scratch, "1:100/10\n", "");
    MakeDirectory(Path("Morlo/Nodes/N 1"));
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    Write("KVO.Cfg",
          " \t\\Morlo\\Outbound\\ \t\r\n\t\\Morlo\\Nodes\\  \r\n  1.200.5\t\r\n\t N 1\\ \r\n");
    RunResult result = Run();
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_EQ(0u, result.Out.find(RunOpening() + NodeLines("1.200.5", "N 1\\") +
                                  "Binkley Style Name: ff9c0005.\n"));
    EXPECT_NE(std::string::npos, result.Out.find("Moved: \\Morlo\\Outbound\\t.1.200.5 => "
                                                 "\\Morlo\\Nodes\\N 1\\"));
    EXPECT_FALSE(Exists(Path("Morlo/Outbound/t.1.200.5")));
}

TEST_F(Config, CrLfAndLfConfigurationsRunAlike) {
    WriteHost(scratch, "1:100/10\r\n", "");
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\r\n\\Morlo\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
    RunResult crlf = Run();
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n1.200.5\nN1\\\n");
    RunResult lf = Run();
    EXPECT_EQ(RunOpening() + Node1 + RunClosing(), crlf.Out);
    EXPECT_EQ(crlf.Out, lf.Out);
}

TEST_F(Config, HeaderValueTooLongRefusesTheConfiguration) {
    WriteHost(scratch, "1:100/10\n", "");
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    Write("KVO.Cfg", "  " + std::string(150, 'p') + "  \n\\Morlo\\Nodes\\\n1.200.5\nN1\\\n");
    EXPECT_RUN(Run(), 100, RunOpening() + RunClosing(),
               "***ERROR: KVO.Cfg line 1: OutboundPrefix has 150 characters, more than the 149 "
               "that fit!***\n");
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n" + std::string(160, 'r') + "\n1.200.5\nN1\\\n");
    EXPECT_RUN(Run(), 100, RunOpening() + RunClosing(),
               "***ERROR: KVO.Cfg line 2: NodeRoot has 160 characters, more than the 149 that "
               "fit!***\n");
    EXPECT_EQ("netmail", Read("Morlo/Outbound/t.1.200.5"));
}

TEST_F(Config, NodeValueTooLongSkipsThatNodeOnly) {
    WriteHost(scratch, "1:100/10\n", "");
    MakeDirectory(Path("Morlo/Nodes/N1"));
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    std::string longNumber = "1.200.5" + std::string(23, '0'); // 30 characters
    std::string longDirectory = std::string(150, 'd');         // 150 characters
    Write("KVO.Cfg",
          Header + longNumber + "\nN1\\\n1.300.7\n" + longDirectory + "\n1.200.5\nN1\\\n");
    RunResult result = Run();
    EXPECT_EQ("***ERROR: KVO.Cfg line 3: NodeNumber has 30 characters, more than the 29 that fit; "
              "node skipped!***\n"
              "***ERROR: KVO.Cfg line 6: NodeDir has 150 characters, more than the 149 that fit; "
              "node skipped!***\n",
              result.Err);
    EXPECT_EQ(0u, result.Out.find(RunOpening() + NodeLines("1.200.5", "N1\\")));
    EXPECT_FALSE(Exists(Path("Morlo/Outbound/t.1.200.5"))); // the node that fits is run
    EXPECT_EQ(1, result.ExitCode);                          // but the skipped ones are left
}

// Mistakes that a run used to go on with in silence, each named on standard
// error in the words of --check; the node is run as ever, its log unchanged,
// and the run ends with 1.
struct Unnoticed {
    const char* Name;
    std::string Config; // KVO.Cfg
    std::string Nodes;  // the node's log
    std::string Err;
    bool OutboundMade = true;
};

void PrintTo(const Unnoticed& each, std::ostream* stream) {
    *stream << each.Name;
}

class RunMistakes : public HostTest, public testing::WithParamInterface<Unnoticed> {};

TEST_P(RunMistakes, AreNamedAndEndTheRunWithOne) {
    WriteHost(scratch, "1:100/10\n", "");
    MakeDirectory(Path("Morlo/Nodes/N1"));
    if (!GetParam().OutboundMade) {
        RemoveTree(Path("Morlo/Outbound"));
    }
    Write("KVO.Cfg", GetParam().Config);
    EXPECT_RUN(Run(), 1, RunOpening() + GetParam().Nodes + RunClosing(), GetParam().Err);
}

std::string Said(int line, const std::string& words) {
    return "***ERROR: KVO.Cfg line " + std::to_string(line) + ": " + words + "***\n";
}
const std::string Unjoined =
    " does not end with a backslash, and names are joined to it with nothing between";
const std::string NotDotted = "the address is not in the dotted form, so its outbound files are "
                              "never found; write 1.200.5";

INSTANTIATE_TEST_SUITE_P(
    Silent, RunMistakes,
    testing::Values(
        Unnoticed{"NodeDirWithoutBackslash", Header + "1.200.5\nN1\n",
                  QuietNode("1.200.5", "N1", "ff9c0005.", "200/5"), Said(4, "NodeDir" + Unjoined)},
        Unnoticed{"AddressNotDotted", Header + "1:200/5\nN1\\\n",
                  QuietNode("1:200/5", "N1\\", "ff9c0005.", "200/5"), Said(3, NotDotted)},
        Unnoticed{"BothInOneNodeAndAGoodNodeAfter", Header + "1:200/5\nN1\n1.300.7\nN2\\\n",
                  QuietNode("1:200/5", "N1", "ff9c0005.", "200/5") + Node2,
                  Said(3, NotDotted) + Said(4, "NodeDir" + Unjoined)},
        Unnoticed{"OutboundPrefixWithoutBackslash",
                  "\\Morlo\\Outbound\n\\Morlo\\Nodes\\\n1.200.5\nN1\\\n", Node1,
                  Said(1, "OutboundPrefix" + Unjoined)},
        Unnoticed{"OutboundDirectoryMissing", Header + "1.200.5\nN1\\\n", Node1,
                  Said(1, "the outbound directory does not exist"), false}),
    [](const testing::TestParamInfo<Unnoticed>& param) { return std::string(param.param.Name); });

// A byte-order mark (Notepad writes one) is not part of the first line of
// KVO.Cfg or of the address list; anywhere else it is.
TEST_F(Config, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    WriteHost(scratch, mark + "1:100/10\n", "");
    Write("KVO.Cfg", mark + " \\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n1.200.5\nN1\\\n");
    EXPECT_RUN(Run(), 0, RunOpening() + Node1 + RunClosing(), "");
    Write("KVO.Cfg", Header + mark + "1.200.5\nN1\\\n");
    EXPECT_EQ(255, Run().ExitCode);
}

TEST_F(Config, LongLineIsReadInPiecesOf199) {
    // 199 characters fill the buffer; the line's end is read as an empty line,
    // which shifts the pairs by one.
    WriteHost(scratch, "1:100/10\n", "");
    std::string directory = "N1\\" + std::string(196, ' ');
    Write("KVO.Cfg", Header + "1.200.5\n" + directory + "\n1.300.7\nN2\\\n");
    RunResult result = Run();
    EXPECT_EQ(RunOpening() + QuietNode("1.200.5", "N1\\", "ff9c0005.", "200/5") +
                  NodeLines("", "1.300.7") + Invalid,
              result.Out);
    EXPECT_EQ(255, result.ExitCode);
}

} // namespace
