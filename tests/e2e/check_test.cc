// kvo --check on a host with one mistake at a time: what it reports, its exit
// code, and that it changed nothing.
#include "host_fixture.h"
#include "tree_snapshot.h"

#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The report's pieces for the scratch host at root r, as a good host shows them.
std::string Top(const std::string& r, const std::string& listNote = "") {
    return "KVO 1.0g check: nothing is moved, written or locked.\n\n"
           "current dir       " +
           r + "\ndrive root        \\ -> " + r +
           "/ (from KVO_ROOT)\n"
           "address list      \\Morlo\\System\\Addresses -> " +
           r + "/Morlo/System/Addresses" + listNote + "\n";
}
std::string ConfigLine(const std::string& r, const std::string& note = "") {
    return "KVO.Cfg           KVO.Cfg -> " + r + "/KVO.Cfg" + note + "\n";
}
std::string Prefix(const std::string& r, const std::string& directoryNote = "") {
    return "OutboundPrefix    \\Morlo\\Outbound\\\n"
           "  directory       \\Morlo\\Outbound\\ -> " +
           r + "/Morlo/Outbound/" + directoryNote + "\n";
}
const std::string NodeRoot = "NodeRoot          \\Morlo\\Nodes\\\n";
std::string Head(const std::string& r) {
    return Top(r) + ConfigLine(r) + Prefix(r) + NodeRoot;
}
std::string NodeTitle(const std::string& number, int line = 3) {
    return "\nNode " + number + ", KVO.Cfg lines " + std::to_string(line) + " and " +
           std::to_string(line + 1) + "\n";
}
std::string Address(const std::string& zone, const std::string& net, const std::string& node) {
    return "  address         zone " + zone + ", net " + net + ", node " + node + "\n";
}
const std::string Host1 = "  host address    1:100/10 (address list line 1)\n";
// The three outbound files of number under the prefix (program and file-system form).
std::string Files(const std::string& r, const std::string& number, const char* echo = "waiting",
                  const std::string& prefix = "\\Morlo\\Outbound\\",
                  const std::string& native = "/Morlo/Outbound/") {
    return "  echomail        " + prefix + "a." + number + " -> " + r + native + "a." + number +
           " (" + echo + ")\n  netmail         " + prefix + "t." + number + " -> " + r + native +
           "t." + number + " (none waiting)\n  transfer list   " + prefix + "h." + number + " -> " +
           r + native + "h." + number + " (none)\n";
}
std::string NodeDirectory(const std::string& r, const std::string& program = "\\Morlo\\Nodes\\N1\\",
                          const std::string& native = "/Morlo/Nodes/N1/",
                          const std::string& note = "") {
    return "  node directory  " + program + " -> " + r + native + note + "\n";
}
std::string GoodNode(const std::string& r) {
    return NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 + Files(r, "1.200.5") +
           NodeDirectory(r);
}
std::string Summary(int nodes, int problems) {
    std::string text = "\nChecked " + std::to_string(nodes) + (nodes == 1 ? " node: " : " nodes: ");
    if (problems == 0) {
        return text + "nothing wrong.\n";
    }
    return text + std::to_string(problems) + (problems == 1 ? " problem.\n" : " problems.\n");
}
const std::string EndsRun = "; a run ends here (exit code 255)\n";
const std::string Unjoined = " does not end with a backslash, and names are joined to it with "
                             "nothing between\n";
const std::string Header = "\\Morlo\\Outbound\\\r\n\\Morlo\\Nodes\\\r\n";

class Check : public HostTest {
  protected:
    // One node, 1.200.5 in N1, with echomail waiting; the host is 1:100/10 and 2:5020/1.
    void SetUp() override {
        HostTest::SetUp();
        WriteHost(scratch, "1:100/10\n2:5020/1\n", "1.200.5\r\nN1\\\r\n");
        MakeDirectory(Path("Morlo/Nodes/N1"));
        Write("Morlo/Outbound/a.1.200.5", "echomail");
    }
    // --check, which must leave every byte of the tree as it was.
    RunResult RunCheck(RunOptions options = {}) {
        std::string before = TreeSnapshot(scratch.Root);
        options.Arguments = {"--check"};
        RunResult result = Run(options);
        EXPECT_EQ(before, TreeSnapshot(scratch.Root));
        return result;
    }
};

struct Mistake {
    const char* Name;
    void (*Make)(const std::string& root); // the mistake, made in the good host
    std::string (*Report)(const std::string& root);
    int ExitCode;
};

void PrintTo(const Mistake& each, std::ostream* stream) {
    *stream << each.Name;
}

class Mistakes : public Check, public testing::WithParamInterface<Mistake> {};

TEST_P(Mistakes, AreReported) {
    GetParam().Make(scratch.Root);
    EXPECT_RUN(RunCheck(), GetParam().ExitCode, GetParam().Report(scratch.Root), "");
}

void Config(const std::string& root, const std::string& text) {
    WriteFile(root + "/KVO.Cfg", text);
}

INSTANTIATE_TEST_SUITE_P(
    Host, Mistakes,
    testing::Values(
        Mistake{"None", [](const std::string&) {},
                [](const std::string& r) { return Head(r) + GoodNode(r) + Summary(1, 0); }, 0},
        // Not a mistake: the separators after the root are one, however many.
        Mistake{"DoubledLeadingBackslash",
                [](const std::string& root) {
                    Config(root, "\\\\Morlo\\Outbound\\\r\n\\\\Morlo\\Nodes\\\r\n"
                                 "1.200.5\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    return Top(r) + ConfigLine(r) + "OutboundPrefix    \\\\Morlo\\Outbound\\\n" +
                           "  directory       \\\\Morlo\\Outbound\\ -> " + r +
                           "/Morlo/Outbound/\n" + "NodeRoot          \\\\Morlo\\Nodes\\\n" +
                           NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5", "waiting", "\\\\Morlo\\Outbound\\") +
                           NodeDirectory(r, "\\\\Morlo\\Nodes\\N1\\") + Summary(1, 0);
                },
                0},
        Mistake{"NodeDirectoryMissing",
                [](const std::string& root) { RemoveTree(root + "/Morlo/Nodes/N1"); },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5") +
                           NodeDirectory(r, "\\Morlo\\Nodes\\N1\\", "/Morlo/Nodes/N1/",
                                         " (missing)") +
                           "  PROBLEM: the node directory does not exist\n" + Summary(1, 1);
                },
                1},
        Mistake{"OutboundDirectoryMissing",
                [](const std::string& root) { RemoveTree(root + "/Morlo/Outbound"); },
                [](const std::string& r) {
                    return Top(r) + ConfigLine(r) + Prefix(r, " (missing)") +
                           "  PROBLEM: the outbound directory does not exist\n" + NodeRoot +
                           NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5", "none waiting") + NodeDirectory(r) + Summary(1, 1);
                },
                1},
        Mistake{"PrefixWithoutBackslash",
                [](const std::string& root) {
                    Config(root, "\\Morlo\\Outbound\r\n\\Morlo\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    return Top(r) + ConfigLine(r) + "OutboundPrefix    \\Morlo\\Outbound\n" +
                           "  PROBLEM: OutboundPrefix" + Unjoined +
                           "  directory       \\Morlo\\ -> " + r + "/Morlo/\n" + NodeRoot +
                           NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5", "none waiting", "\\Morlo\\Outbound",
                                 "/Morlo/Outbound") +
                           NodeDirectory(r) + Summary(1, 1);
                },
                1},
        Mistake{"NodeRootWithoutBackslash",
                [](const std::string& root) {
                    Config(root, "\\Morlo\\Outbound\\\r\n\\Morlo\\Nodes\r\n1.200.5\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    return Top(r) + ConfigLine(r) + Prefix(r) +
                           "NodeRoot          \\Morlo\\Nodes\n" + "  PROBLEM: NodeRoot" + Unjoined +
                           NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5") +
                           NodeDirectory(r, "\\Morlo\\NodesN1\\", "/Morlo/NodesN1/", " (missing)") +
                           "  PROBLEM: the node directory does not exist\n" + Summary(1, 2);
                },
                1},
        Mistake{"NodeDirWithoutBackslash",
                [](const std::string& root) { Config(root, Header + "1.200.5\r\nN1\r\n"); },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5") + "  PROBLEM: NodeDir" + Unjoined +
                           NodeDirectory(r, "\\Morlo\\Nodes\\N1", "/Morlo/Nodes/N1") +
                           Summary(1, 1);
                },
                1},
        Mistake{"AddressNotDotted",
                [](const std::string& root) { Config(root, Header + "1:200/5\r\nN1\\\r\n"); },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("1:200/5") + Address("1", "200", "5") +
                           "  PROBLEM: the address is not in the dotted form, so its outbound "
                           "files are never found; write 1.200.5\n" +
                           Host1 + Files(r, "1:200/5", "none waiting") + NodeDirectory(r) +
                           Summary(1, 1);
                },
                1},
        Mistake{"AddressWithoutNode",
                [](const std::string& root) { Config(root, Header + "1.200\r\nN1\\\r\n"); },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("1.200") +
                           "  PROBLEM: the address has no node (zone.net.node)" + EndsRun +
                           Summary(1, 1);
                },
                1},
        Mistake{"AddressPartTooLong",
                [](const std::string& root) {
                    Config(root, Header + "1.123456789012345.5\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("1.123456789012345.5") +
                           "  PROBLEM: a part of the address has more than 14 characters" +
                           EndsRun + Summary(1, 1);
                },
                1},
        Mistake{"NodeNumberTooLong",
                [](const std::string& root) {
                    Config(root, Header + std::string(30, '1') + "\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    return Head(r) + NodeTitle(std::string(30, '1')) +
                           "  PROBLEM: line 3: NodeNumber has 30 characters, more than the 29 "
                           "that fit; a run skips this node\n" +
                           Summary(1, 1);
                },
                1},
        Mistake{"NodeDirTooLong",
                [](const std::string& root) {
                    Config(root, Header + "1.200.5\r\n" + std::string(150, 'd') + "\r\n");
                },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("1.200.5") +
                           "  PROBLEM: line 4: NodeDir has 150 characters, more than the 149 "
                           "that fit; a run skips this node\n" +
                           Summary(1, 1);
                },
                1},
        Mistake{"BlankLineAtTheEnd",
                [](const std::string& root) { Config(root, Header + "1.200.5\r\nN1\\\r\n\r\n"); },
                [](const std::string& r) {
                    return Head(r) + GoodNode(r) + NodeTitle("(blank)", 5) +
                           "  PROBLEM: line 5: an empty node from a blank line (one at the end "
                           "of KVO.Cfg, or one where a pair starts, which shifts every later "
                           "pair)" +
                           EndsRun + Summary(2, 1);
                },
                1},
        Mistake{"AddressListMissing",
                [](const std::string& root) { RemoveTree(root + "/Morlo/System/Addresses"); },
                [](const std::string& r) {
                    return Top(r, " (cannot be opened)") +
                           "  PROBLEM: the address list cannot be opened: " + Codes().MissingText +
                           "\n"
                           "    A run ends at its first node (exit code 255). A path that starts "
                           "with a\n"
                           "    backslash is taken from the drive root above.\n" +
                           ConfigLine(r) + Prefix(r) + NodeRoot + NodeTitle("1.200.5") +
                           Address("1", "200", "5") +
                           "  host address    unknown: the address list cannot be opened\n" +
                           Files(r, "1.200.5") + NodeDirectory(r) + Summary(1, 1);
                },
                1},
        Mistake{"NoHostAddressInTheZone",
                [](const std::string& root) { Config(root, Header + "3.1.1\r\nN1\\\r\n"); },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("3.1.1") + Address("3", "1", "1") +
                           "  PROBLEM: the address list has no host address in zone 3" + EndsRun +
                           Files(r, "3.1.1", "none waiting") + NodeDirectory(r) + Summary(1, 1);
                },
                1},
        Mistake{"AddressListLineBeforeTheZoneInvalid",
                [](const std::string& root) {
                    WriteFile(root + "/Morlo/System/Addresses", "2:5020/1\nfido\n1:100/10\n");
                },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") +
                           "  PROBLEM: address list line 2 \"fido\" is not an address" + EndsRun +
                           Files(r, "1.200.5") + NodeDirectory(r) + Summary(1, 1);
                },
                1},
        Mistake{"ConfigurationMissing",
                [](const std::string& root) { RemoveTree(root + "/KVO.Cfg"); },
                [](const std::string& r) {
                    return Top(r) + ConfigLine(r, " (cannot be opened)") +
                           "  PROBLEM: KVO.Cfg cannot be opened: " + Codes().MissingText + "\n" +
                           Summary(0, 1);
                },
                1},
        Mistake{"HeaderValueTooLong",
                [](const std::string& root) {
                    Config(root,
                           std::string(150, 'p') + "\r\n\\Morlo\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    return Top(r) + ConfigLine(r) +
                           "PROBLEM: line 1: OutboundPrefix has 150 characters, more than the 149 "
                           "that fit; a run refuses KVO.Cfg (exit code 100)\n" +
                           NodeRoot + Summary(0, 1);
                },
                1}),
    [](const testing::TestParamInfo<Mistake>& param) { return std::string(param.param.Name); });

TEST_F(Check, NodeDirectoryNotWritableForTheUser) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as nobody";
    }
    chmod(Path("Morlo/Nodes/N1").c_str(), 0555);
    RunOptions options;
    options.User = "nobody";
    std::string r = scratch.Root;
    EXPECT_RUN(RunCheck(options), 1,
               Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                   Files(r, "1.200.5") +
                   NodeDirectory(r, "\\Morlo\\Nodes\\N1\\", "/Morlo/Nodes/N1/", " (not writable)") +
                   "  PROBLEM: the node directory is not writable for this user\n" + Summary(1, 1),
               "");
}

// A file that is there but may not be read is not called missing.
TEST_F(Check, UnreadableConfigurationIsNotCalledMissing) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as nobody";
    }
    chmod(Path("KVO.Cfg").c_str(), 0600);
    RunOptions options;
    options.User = "nobody";
    std::string r = scratch.Root;
    EXPECT_RUN(RunCheck(options), 1,
               Top(r) + ConfigLine(r, " (cannot be opened)") +
                   "  PROBLEM: KVO.Cfg cannot be opened: Permission denied\n" + Summary(0, 1),
               "");
}

// With the drive root unset, paths that start with a backslash lead to the
// system's root, where the host's files are not: the usual first mistake.
TEST_F(Check, UnsetDriveRootShowsWhereThePathsLead) {
    RunOptions options;
    options.Environment = {"KVO_ROOT"};
    std::string r = scratch.Root;
    std::string out = RunCheck(options).Out;
    EXPECT_EQ(0u, out.find("KVO 1.0g check: nothing is moved, written or locked.\n\n"
                           "current dir       " +
                           r +
                           "\n"
                           "drive root        \\ -> / (KVO_ROOT is not set)\n"
                           "address list      \\Morlo\\System\\Addresses -> "
                           "/Morlo/System/Addresses (cannot be opened)\n"))
        << out;
}

} // namespace
