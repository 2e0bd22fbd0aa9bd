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
};

void PrintTo(const ListCase& each, std::ostream* stream) {
    *stream << each.Name;
}

const std::string Header = "\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n";
const std::string Node1 = QuietNode("1.200.5", "N1\\", "ff9c0005.", "200/5");
const std::string Node2 = QuietNode("1.300.7", "N2\\", "ff380003.", "300/7");
const std::string Invalid = "Invalid Passed to GetZoneNetNode\a\n";

class NodeList : public HostTest, public testing::WithParamInterface<ListCase> {};

TEST_P(NodeList, TakesLinesInPairs) {
    WriteHost(scratch, "1:100/10\n", "");
    Write("KVO.Cfg", Header + GetParam().Lines);
    std::string closing = GetParam().ExitCode == 0 ? RunClosing() : "";
    EXPECT_RUN(Run(), GetParam().ExitCode, RunOpening() + GetParam().Nodes + closing, "");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, NodeList,
    testing::Values(
        ListCase{"PairsWithFinalNewline", "1.200.5\nN1\\\n1.300.7\nN2\\\n", Node1 + Node2, 0},
        ListCase{"PairsWithoutFinalNewline", "1.200.5\nN1\\\n1.300.7\nN2\\", Node1 + Node2, 0},
        ListCase{"OddLastLine", "1.200.5\nN1\\\n1.300.7\n",
                 Node1 + QuietNode("1.300.7", "", "ff380003.", "300/7"), 0},
        ListCase{"TrailingBlankLine", "1.200.5\nN1\\\n1.300.7\nN2\\\n\n",
                 Node1 + Node2 + NodeLines("", "") + Invalid, 255},
        ListCase{"NothingAfterTheHeaders", "", NodeLines("", "") + Invalid, 255},
        ListCase{"BlankLineWherePairStarts", "\n1.200.5\nN1\\\n",
                 NodeLines("", "1.200.5") + Invalid, 255}),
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
    EXPECT_RUN(Run(), 255, RunOpening() + NodeLines("", "") + Invalid, "");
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
