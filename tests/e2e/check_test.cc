// kvo --check on a host with one mistake at a time: what it reports, its exit
// code, and that it changed nothing.
#include "host_fixture.h"
#include "tree_snapshot.h"

#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The report's pieces for the scratch host at root r, as a good host shows them.
std::string Top(const std::string& r, const std::string& listNote = "",
                const std::string& limit = "7 days (KVO_STALE_DAYS is not set)") {
    // Both notes go in just before a line's newline, so an argument may carry further lines of its
    // own. LimitThatIsNotANumberIsAProblem uses this to put a PROBLEM line under "stale after".
    // The drive root line is fixed to a set KVO_ROOT, so a test without that variable has to spell
    // these lines out.
    return "KVO 1.0g check: nothing is moved, written or locked.\n\n"
           "current dir       " +
           r + "\ndrive root        \\ -> " + r +
           "/ (from KVO_ROOT)\n"
           "stale after       " +
           limit +
           "\n"
           "address list      \\Morlo\\System\\Addresses -> " +
           r + "/Morlo/System/Addresses" + listNote + "\n";
}
std::string ConfigLine(const std::string& r, const std::string& note = "") {
    return "KVO.Cfg           KVO.Cfg -> " + r + "/KVO.Cfg" + note + "\n";
}
std::string Prefix(const std::string& r, const std::string& directoryNote = "") {
    // Two lines describe one value: the prefix as KVO.Cfg has it, and the directory part of it,
    // which is what gets looked up. This holds for the prefix of the good host; cases with another
    // spelling write both lines themselves.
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
// Holds for a node in zone 1 while 1:100/10 is the first line of the address list. A case that
// moves that line or takes another zone needs its own text here.
const std::string Host1 = "  host address    1:100/10 (address list line 1)\n";
// The three outbound files of number under the prefix (program and file-system form).
std::string Files(const std::string& r, const std::string& number, const char* echo = "waiting",
                  const std::string& prefix = "\\Morlo\\Outbound\\",
                  const std::string& native = "/Morlo/Outbound/") {
    // number goes into the file names exactly as KVO.Cfg spells it, and nothing is put between
    // prefix and name: "\Morlo\Outbound" with 1.200.5 gives "\Morlo\Outbounda.1.200.5". Only the
    // echomail state can be chosen; netmail and transfer list are fixed as absent, so a test that
    // creates t. or h. files cannot use this.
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
// What waits for the node: in its directory (no line when it is missing),
// in the outbound area (by default the echomail of 8 bytes, two hours old)
// and outside its directory through its list.
const std::string Echomail = "1 file, 8 bytes, oldest 2 hours (a.1.200.5)";
std::string Waiting(const std::string& directory = "none", const std::string& outbound = Echomail,
                    const std::string& listed = "none") {
    // An empty directory argument drops the whole first line, as the report does for a node
    // directory that is missing, while "none" is text that is printed. The other two lines are
    // there in both cases.
    return (directory.empty() ? "" : "  waiting         " + directory + "\n") +
           "  outbound mail   " + outbound + "\n  listed outside  " + listed + "\n";
}
std::string GoodNode(const std::string& r) {
    return NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 + Files(r, "1.200.5") +
           NodeDirectory(r) + Waiting();
}
std::string Summary(int nodes, int problems,
                    const std::string& waiting = "0 files waiting (0 bytes)") {
    // The number decides between singular and plural, and zero takes the plural: "Checked 0
    // nodes". waiting counts the files in node directories alone, so the echomail of the good host
    // leaves it at "0 files waiting (0 bytes)".
    std::string text = "\nChecked " + std::to_string(nodes) +
                       (nodes == 1 ? " node, " : " nodes, ") + waiting + ": ";
    if (problems == 0) {
        return text + "nothing wrong.\n";
    }
    return text + std::to_string(problems) + (problems == 1 ? " problem.\n" : " problems.\n");
}
// The 255 is what a real run would return at this point; --check itself returns 1 for such a
// problem. The newline is included, so this has to be the last piece of its line.
const std::string EndsRun = "; a run ends here (exit code 255)\n";
// Follows the name of the setting directly, hence the space at the start: "PROBLEM: NodeRoot" +
// Unjoined.
const std::string Unjoined = " does not end with a backslash, and names are joined to it with "
                             "nothing between\n";
// The two header lines of a good KVO.Cfg, to which a case adds its node pairs. Being a
// std::string, it can be joined with + to a literal on either side.
const std::string Header = "\\Morlo\\Outbound\\\r\n\\Morlo\\Nodes\\\r\n";

// The fixed underlying type makes products such as 30 * Day come out as long, the type SetAge
// takes.
enum : long { Minute = 60, Hour = 3600, Day = 86400 };

// Gives the file the modification time of seconds ago.
void SetAge(const std::string& path, long seconds) {
    // Entry 0 is the access time and entry 1 the modification time; both get the same value. Whole
    // seconds are rounded down, so the file is at least as old as asked and 8 * Day is reported as
    // 8 days, not 7.
    struct timespec times[2];
    times[0].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    // A failed ASSERT leaves only this function, and the calling test goes on. It also needs a
    // function that returns void, so SetAge cannot hand back a result.
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

// A file of size bytes, seconds old.
void WriteAged(const std::string& path, std::size_t size, long seconds) {
    // The content has to be written before the time is set, since writing sets the modification
    // time to now.
    WriteFile(path, std::string(size, 'x'));
    SetAge(path, seconds);
}

// SetUp builds a host without mistakes, a test then changes it, and RunCheck runs the program.
// RunCheck takes its snapshots after the test's changes, so only what happens during the run
// counts as a change.
class Check : public HostTest {
  protected:
    // One node, 1.200.5 in N1, with echomail waiting; the host is 1:100/10 and 2:5020/1.
    void SetUp() override {
        HostTest::SetUp();
        WriteHost(scratch, "1:100/10\n2:5020/1\n", "1.200.5\r\nN1\\\r\n");
        MakeDirectory(Path("Morlo/Nodes/N1"));
        // The text is eight characters long, which is the "8 bytes" in Echomail; another text here
        // needs another count there.
        Write("Morlo/Outbound/a.1.200.5", "echomail");
        // The age is shown in whole hours, rounded down, so 2:10 is "2 hours". The ten minutes
        // keep it well away from the point where the number changes.
        SetAge(Path("Morlo/Outbound/a.1.200.5"), 2 * Hour + 10 * Minute);
    }
    // --check, which must leave every byte of the tree as it was, and every
    // time. Under Wine kvo.exe finds out whether it may make files in a
    // directory by making one there, which the directory's time shows. It
    // runs as the host's owner, as a sysop runs it: a test started as root
    // gives the tree to nobody and runs it as nobody (a check started as root
    // says so, which the tests of a start as root show), and no other user
    // may write the scratch tree.
    RunResult RunCheck(RunOptions options = {}) {
        // Users other than the owner need the search bit on the root to reach anything below it.
        // They get no write bit, which would bring a warning into the report.
        chmod(scratch.Root.c_str(), 0755);
        // A test that names a user itself skips this step, so the tree keeps root as its owner and
        // nobody gets just the rights that the mode grants to others. The tests with modes such as
        // 0555, 0600 and 0733 depend on that: as the owner, nobody would be measured by the first
        // digit.
        if (geteuid() == 0 && !UnderWine() && options.User.empty()) {
            ChownTree(scratch.Root, "nobody");
            options.User = "nobody";
        }
        // Taken after the chmod and the change of owner above, which would otherwise show up as
        // differences made by the run.
        std::string before = TreeSnapshot(scratch.Root);
        std::string times = TreeTimes(scratch.Root, !UnderWine());
        // Replaces any arguments the caller put into options; its Environment and User stay in
        // force.
        options.Arguments = {"--check"};
        RunResult result = Run(options);
        // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
        // function with a result. The caller also gets the result to compare when the tree has
        // changed.
        EXPECT_EQ(before, TreeSnapshot(scratch.Root));
        EXPECT_EQ(times, TreeTimes(scratch.Root, !UnderWine()));
        return result;
    }
};

// One case of the Mistakes suite. Make and Report are plain function pointers, so the lambdas in
// the table may not capture anything; they get the scratch root as an argument because it is known
// only once the fixture is set up.
struct Mistake {
    // Becomes the end of the test's name, so it must be unique in the table and consist of letters
    // and digits.
    const char* Name;
    void (*Make)(const std::string& root); // the mistake, made in the good host
    std::string (*Report)(const std::string& root);
    int ExitCode;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// Mistake. Without it, a failure message would print the struct as raw bytes, pointers included.
void PrintTo(const Mistake& each, std::ostream* stream) {
    *stream << each.Name;
}

class Mistakes : public Check, public testing::WithParamInterface<Mistake> {};

TEST_P(Mistakes, AreReported) {
    // The good host is already in place, as SetUp runs before the body. Make changes that one
    // thing, and Report then builds the full text for the changed host.
    GetParam().Make(scratch.Root);
    EXPECT_RUN(RunCheck(), GetParam().ExitCode, GetParam().Report(scratch.Root), "");
}

void Config(const std::string& root, const std::string& text) {
    // text is the whole of KVO.Cfg, not an addition to it, so a case has to supply the two header
    // lines as well, mostly through Header.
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
                    // Each of the four backslashes in a row is half of an escape, so the file gets
                    // two.
                    Config(root, "\\\\Morlo\\Outbound\\\r\n\\\\Morlo\\Nodes\\\r\n"
                                 "1.200.5\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    // The report keeps both backslashes where it shows the configured form and has
                    // a single slash after the root in the file-system form. Prefix and NodeRoot
                    // show one backslash, so these lines are written out here.
                    return Top(r) + ConfigLine(r) + "OutboundPrefix    \\\\Morlo\\Outbound\\\n" +
                           "  directory       \\\\Morlo\\Outbound\\ -> " + r +
                           "/Morlo/Outbound/\n" + "NodeRoot          \\\\Morlo\\Nodes\\\n" +
                           NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5", "waiting", "\\\\Morlo\\Outbound\\") +
                           NodeDirectory(r, "\\\\Morlo\\Nodes\\N1\\") + Waiting() + Summary(1, 0);
                },
                0},
        // Notepad's byte-order mark before the first line is none.
        Mistake{"ByteOrderMarks",
                [](const std::string& root) {
                    Config(root, "\xEF\xBB\xBF" + Header + "1.200.5\r\nN1\\\r\n");
                    WriteFile(root + "/Morlo/System/Addresses",
                              std::string("\xEF\xBB\xBF") + "1:100/10\n");
                },
                [](const std::string& r) { return Head(r) + GoodNode(r) + Summary(1, 0); }, 0},
        Mistake{"NodeDirectoryMissing",
                [](const std::string& root) { RemoveTree(root + "/Morlo/Nodes/N1"); },
                [](const std::string& r) {
                    // The missing directory loses its "waiting" line, through Waiting(""). The
                    // echomail is in the outbound area and is still counted, so nothing else in
                    // the node's block changes.
                    return Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5") +
                           NodeDirectory(r, "\\Morlo\\Nodes\\N1\\", "/Morlo/Nodes/N1/",
                                         " (missing)") +
                           "  PROBLEM: the node directory does not exist\n" + Waiting("") +
                           Summary(1, 1);
                },
                1},
        Mistake{"OutboundDirectoryMissing",
                [](const std::string& root) { RemoveTree(root + "/Morlo/Outbound"); },
                [](const std::string& r) {
                    // The echomail went with the directory, so both places that mention it turn to
                    // none. That is a consequence and no second problem: the summary counts one.
                    return Top(r) + ConfigLine(r) + Prefix(r, " (missing)") +
                           "  PROBLEM: the outbound directory does not exist\n" + NodeRoot +
                           NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5", "none waiting") + NodeDirectory(r) +
                           Waiting("none", "none") + Summary(1, 1);
                },
                1},
        Mistake{"PrefixWithoutBackslash",
                [](const std::string& root) {
                    Config(root, "\\Morlo\\Outbound\r\n\\Morlo\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    // The directory is what stands before the last backslash, "\Morlo\". It
                    // exists, so there is one problem and not two. The names now start with
                    // "\Morlo\Outbounda.", so the echomail inside Outbound is not found.
                    return Top(r) + ConfigLine(r) + "OutboundPrefix    \\Morlo\\Outbound\n" +
                           "  PROBLEM: OutboundPrefix" + Unjoined +
                           "  directory       \\Morlo\\ -> " + r + "/Morlo/\n" + NodeRoot +
                           NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5", "none waiting", "\\Morlo\\Outbound",
                                 "/Morlo/Outbound") +
                           NodeDirectory(r) + Waiting("none", "none") + Summary(1, 1);
                },
                1},
        Mistake{"NodeRootWithoutBackslash",
                [](const std::string& root) {
                    Config(root, "\\Morlo\\Outbound\\\r\n\\Morlo\\Nodes\r\n1.200.5\r\nN1\\\r\n");
                },
                [](const std::string& r) {
                    // Joining "\Morlo\Nodes" and "N1\" gives "\Morlo\NodesN1\", which does not
                    // exist. One mistake therefore brings two problems: the missing backslash and
                    // the missing directory.
                    return Top(r) + ConfigLine(r) + Prefix(r) +
                           "NodeRoot          \\Morlo\\Nodes\n" + "  PROBLEM: NodeRoot" + Unjoined +
                           NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5") +
                           NodeDirectory(r, "\\Morlo\\NodesN1\\", "/Morlo/NodesN1/", " (missing)") +
                           "  PROBLEM: the node directory does not exist\n" + Waiting("") +
                           Summary(1, 2);
                },
                1},
        Mistake{"NodeDirWithoutBackslash",
                [](const std::string& root) { Config(root, Header + "1.200.5\r\nN1\r\n"); },
                [](const std::string& r) {
                    // Without its backslash the path "/Morlo/Nodes/N1" still names the existing
                    // directory, so nothing is reported missing. The one problem is the backslash,
                    // and its line comes before the directory's.
                    return Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                           Files(r, "1.200.5") + "  PROBLEM: NodeDir" + Unjoined +
                           NodeDirectory(r, "\\Morlo\\Nodes\\N1", "/Morlo/Nodes/N1") + Waiting() +
                           Summary(1, 1);
                },
                1},
        Mistake{"AddressNotDotted",
                [](const std::string& root) { Config(root, Header + "1:200/5\r\nN1\\\r\n"); },
                [](const std::string& r) {
                    // The address is still split into zone 1, net 200 and node 5, so its host
                    // address is found and the node directory checked. The file names use the text
                    // as written, however: a.1:200/5 is not the a.1.200.5 that waits, so no mail
                    // is counted.
                    return Head(r) + NodeTitle("1:200/5") + Address("1", "200", "5") +
                           "  PROBLEM: the address is not in the dotted form, so its outbound "
                           "files are never found; write 1.200.5\n" +
                           Host1 + Files(r, "1:200/5", "none waiting") + NodeDirectory(r) +
                           Waiting("none", "none") + Summary(1, 1);
                },
                1},
        Mistake{"AddressWithoutNode",
                [](const std::string& root) { Config(root, Header + "1.200\r\nN1\\\r\n"); },
                [](const std::string& r) {
                    // An address that cannot be split ends the node's block at once: no address,
                    // file or directory lines follow. The node still counts in the summary.
                    return Head(r) + NodeTitle("1.200") +
                           "  PROBLEM: the address has no node (zone.net.node)" + EndsRun +
                           Summary(1, 1);
                },
                1},
        Mistake{"AddressPartTooLong",
                [](const std::string& root) {
                    // The net has 15 characters, one more than fit. The whole address has 19,
                    // below the 29 allowed for the line, so it is the limit for a part that is met
                    // here.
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
                    // 30 characters are one over the limit, so the case fails if the limit is off
                    // by one upwards. Unlike the faults in an address's parts, this one has a run
                    // skip the node and not end, hence no EndsRun.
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
                    // The problem stands once, at the address list. The node only says that its
                    // host address is unknown, which does not count again, so the summary has one
                    // problem. The files and directories do not depend on the list and are still
                    // checked.
                    return Top(r, " (cannot be opened)") +
                           "  PROBLEM: the address list cannot be opened: " + Codes().MissingText +
                           "\n"
                           "    A run ends at its first node (exit code 255). A path that starts "
                           "with a\n"
                           "    backslash is taken from the drive root above.\n" +
                           ConfigLine(r) + Prefix(r) + NodeRoot + NodeTitle("1.200.5") +
                           Address("1", "200", "5") +
                           "  host address    unknown: the address list cannot be opened\n" +
                           Files(r, "1.200.5") + NodeDirectory(r) + Waiting() + Summary(1, 1);
                },
                1},
        Mistake{"NoHostAddressInTheZone",
                [](const std::string& root) { Config(root, Header + "3.1.1\r\nN1\\\r\n"); },
                [](const std::string& r) {
                    // The good host's list covers zones 1 and 2 only. The problem takes the place
                    // of the host address line, and the checks of files and directory go on after
                    // it. No file a.3.1.1 exists, so none waits.
                    return Head(r) + NodeTitle("3.1.1") + Address("3", "1", "1") +
                           "  PROBLEM: the address list has no host address in zone 3" + EndsRun +
                           Files(r, "3.1.1", "none waiting") + NodeDirectory(r) +
                           Waiting("none", "none") + Summary(1, 1);
                },
                1},
        Mistake{"AddressListLineBeforeTheZoneInvalid",
                [](const std::string& root) {
                    WriteFile(root + "/Morlo/System/Addresses", "2:5020/1\nfido\n1:100/10\n");
                },
                [](const std::string& r) {
                    return Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") +
                           "  PROBLEM: address list line 2 \"fido\" is not an address" + EndsRun +
                           Files(r, "1.200.5") + NodeDirectory(r) + Waiting() + Summary(1, 1);
                },
                1},
        Mistake{"ConfigurationMissing",
                [](const std::string& root) { RemoveTree(root + "/KVO.Cfg"); },
                [](const std::string& r) {
                    // Nothing can be said about prefix, node root or nodes without the file, so
                    // the summary follows directly, with 0 nodes.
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

// What waits in the node directory, with the times the test gives its files:
// the line under the directory, the limit for a node that stopped fetching,
// and the summary over all nodes.
struct WaitingCase {
    const char* Name;
    void (*Make)(const std::string& root);
    // Entries of the form NAME=value for the program's environment; an empty list leaves
    // KVO_STALE_DAYS unset.
    std::vector<std::string> Environment;
    std::string Limit;   // what the limit's line shows
    // The cases are built before a scratch root exists, so a path in here writes <r> for it and
    // the test fills it in.
    std::string Lines;   // the lines under the node directory's
    std::string Waiting; // the summary's count
    // Also serves as the number of problems in the expected summary, so a case may have one
    // problem at most.
    int ExitCode;
    bool AsNobody = false; // the directory's mode shuts out another user only
};

void PrintTo(const WaitingCase& each, std::ostream* stream) {
    *stream << each.Name;
}

// Shares the good host and RunCheck with the other tests, and varies the node directory's content
// and the environment.
class NodeDirectories : public Check, public testing::WithParamInterface<WaitingCase> {};

TEST_P(NodeDirectories, ShowWhatWaits) {
    const WaitingCase& each = GetParam();
    RunOptions options;
    if (each.AsNobody) {
        // The checks for skipping come before Make, so no host is changed for a case that cannot
        // run. Switching to another user takes root.
        SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to run as nobody";
        }
        // Naming the user here also keeps RunCheck from giving the tree to nobody, who as the
        // owner could list a directory of mode 0733.
        options.User = "nobody";
    }
    each.Make(scratch.Root);
    options.Environment = each.Environment;
    std::string r = scratch.Root;
    std::string lines = each.Lines;
    // Each pass replaces one <r>, three characters, and searches again from the start. This ends
    // because the root's path does not contain <r> itself.
    for (std::size_t at; (at = lines.find("<r>")) != std::string::npos;) {
        lines.replace(at, 3, r);
    }
    // The exit code is passed as the number of problems too: 0 gives "nothing wrong." and 1 gives
    // "1 problem.". A case with two problems would need a field of its own for the count.
    EXPECT_RUN(RunCheck(options), each.ExitCode,
               Top(r, "", each.Limit) + ConfigLine(r) + Prefix(r) + NodeRoot +
                   NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 + Files(r, "1.200.5") +
                   NodeDirectory(r) + lines + Summary(1, each.ExitCode, each.Waiting),
               "");
}

// 1.2 MiB in three files, the bundle the oldest by days days; a directory, a
// file in it and a hidden file do not count.
void ThreeFiles(const std::string& root, long days) {
    // The sizes add up to 1258291 bytes, a fraction of a byte short of 1.2 MiB. The report rounds
    // to the nearest tenth; cutting off would show 1.1.
    std::string n1 = root + "/Morlo/Nodes/N1/";
    // The added hour puts the age past the full day without changing the number shown: 5 days and
    // an hour are "5 days".
    WriteAged(n1 + "ff9c0005.MO0", 1048576, days * Day + Hour);
    WriteAged(n1 + "12345678.PKT", 200000, 3 * Hour + 10 * Minute);
    WriteAged(n1 + "nodelist.zip", 9715, 3 * Hour + 10 * Minute);
    MakeDirectory(n1 + "old");
    // At 30 days, this file and the hidden one would become the oldest and raise the count if they
    // were taken in, so either slip shows in the expected line.
    WriteAged(n1 + "old/ff9c0005.SU0", 10, 30 * Day);
    WriteAged(n1 + ".listing", 10, 30 * Day);
}
const std::string Fresh = "  waiting         3 files, 1.2 MiB, oldest 5 days (ff9c0005.MO0)\n";
const std::string Old = "  waiting         3 files, 1.2 MiB, oldest 12 days (ff9c0005.MO0)\n";
// The last two lines of Waiting(), for cases that write the directory's line themselves because a
// problem may come between. It is built from Echomail, which has to be defined above it.
const std::string Elsewhere = "  outbound mail   " + Echomail + "\n  listed outside  none\n";
const std::string ThreeWaiting = "3 files waiting (1.2 MiB)";
// The same text as the default argument of Top. The cases pass their limit explicitly, so the two
// have to be changed together.
const std::string Default = "7 days (KVO_STALE_DAYS is not set)";

INSTANTIATE_TEST_SUITE_P(
    Host, NodeDirectories,
    testing::Values(
        WaitingCase{"Empty",
                    [](const std::string&) {},
                    {},
                    Default,
                    Waiting(),
                    "0 files waiting (0 bytes)",
                    0},
        WaitingCase{"FreshFiles",
                    [](const std::string& root) { ThreeFiles(root, 5); },
                    {},
                    Default,
                    Fresh + Elsewhere,
                    ThreeWaiting,
                    0},
        WaitingCase{"OneFileOlderThanTheLimit",
                    [](const std::string& root) { ThreeFiles(root, 12); },
                    {},
                    Default,
                    Old +
                        "  PROBLEM: the node has not fetched for 12 days: its oldest waiting "
                        "file is older than 7 days (KVO_STALE_DAYS)\n" +
                        Elsewhere,
                    ThreeWaiting,
                    1},
        WaitingCase{"LimitSwitchedOff",
                    [](const std::string& root) { ThreeFiles(root, 12); },
                    {"KVO_STALE_DAYS=0"},
                    "never (KVO_STALE_DAYS is 0)",
                    Old + Elsewhere,
                    ThreeWaiting,
                    0},
        WaitingCase{"LimitSet",
                    [](const std::string& root) { ThreeFiles(root, 5); },
                    {"KVO_STALE_DAYS=4"},
                    "4 days (from KVO_STALE_DAYS)",
                    Fresh +
                        "  PROBLEM: the node has not fetched for 5 days: its oldest waiting "
                        "file is older than 4 days (KVO_STALE_DAYS)\n" +
                        Elsewhere,
                    ThreeWaiting,
                    1},
        WaitingCase{"LimitOfOneDay",
                    [](const std::string& root) {
                        // 25 hours are past a limit of one day. With a single byte in a single
                        // file, the case also covers the singular of file, byte and day.
                        WriteAged(root + "/Morlo/Nodes/N1/ff9c0005.MO0", 1, Day + Hour);
                    },
                    {"KVO_STALE_DAYS=1"},
                    "1 day (from KVO_STALE_DAYS)",
                    "  waiting         1 file, 1 byte, oldest 1 day (ff9c0005.MO0)\n"
                    "  PROBLEM: the node has not fetched for 1 day: its oldest waiting file is "
                    "older than 1 day (KVO_STALE_DAYS)\n" +
                        Elsewhere,
                    "1 file waiting (1 byte)",
                    1},
        WaitingCase{"UnreadableDirectory",
                    [](const std::string& root) {
                        WriteAged(root + "/Morlo/Nodes/N1/ff9c0005.MO0", 1, 30 * Day);
                        // Others may enter and write but not list. The report therefore has a
                        // warning for the writing and a problem for the listing, and only the
                        // latter counts in the summary. The old file in it stays unseen: no file
                        // is counted and no stale node reported.
                        chmod((root + "/Morlo/Nodes/N1").c_str(), 0733);
                    },
                    {},
                    Default,
                    "  warning: others than nobody and group nogroup can write here: every user "
                    "can write <r>/Morlo/Nodes/N1 (mode 0733)\n"
                    "  PROBLEM: the node directory cannot be listed: <r>/Morlo/Nodes/N1/: "
                    "Permission denied\n" +
                        Elsewhere,
                    "0 files waiting (0 bytes)",
                    1,
                    true}),
    [](const testing::TestParamInfo<WaitingCase>& param) { return std::string(param.param.Name); });

// A limit that is not a number of days is a problem of its own; the default
// holds meanwhile.
TEST_F(Check, LimitThatIsNotANumberIsAProblem) {
    // Eight days are just over the default of seven, so the stale problem below appears only if
    // the default is really in force.
    WriteAged(Path("Morlo/Nodes/N1/ff9c0005.MO0"), 1, 8 * Day);
    // A word, a sign, a number one above the largest allowed and a leading space are among the
    // values refused, although " 7" would name the default itself.
    for (const char* value : {"week", "-1", "", "100000", " 7"}) {
        RunOptions options;
        options.Environment = {std::string("KVO_STALE_DAYS=") + value};
        RunResult result = RunCheck(options);
        // Position 0 means that the report begins with this text. The limit passed to Top runs
        // over two lines, and Top adds the newline after the second.
        EXPECT_EQ(0u, result.Out.find(Top(scratch.Root, "",
                                          "7 days (KVO_STALE_DAYS is not a number of days)\n"
                                          "  PROBLEM: KVO_STALE_DAYS \"" +
                                              std::string(value) +
                                              "\" is not a whole number of days from 0 to 99999")))
            << result.Out;
        EXPECT_NE(std::string::npos, result.Out.find("  PROBLEM: the node has not fetched for 8 "
                                                     "days: its oldest waiting file is older than "
                                                     "7 days (KVO_STALE_DAYS)\n"))
            << result.Out;
        // Two problems are reported, the bad setting and the stale node, and the exit code is
        // still 1: it does not count them.
        EXPECT_EQ(1, result.ExitCode);
    }
}

// Mail that no run has handed over yet, and listed files that a run brings
// in from elsewhere, wait for the node as well; they count apart from the
// node directory's files, which alone tell whether the node fetches.
TEST_F(Check, MailInTheOutboundAndListedFilesWaitApart) {
    MakeDirectory(Path("Files"));
    // With the 8 bytes of echomail this makes the 2 files and 108 bytes of outbound mail. Its 40
    // days are far over the limit but raise no problem, as the file is not in the node directory.
    WriteAged(Path("Morlo/Outbound/t.1.200.5"), 100, 40 * Day);
    // Together with the 1 byte of fresh.zip these are 3001 bytes, shown as 2.9 KiB.
    WriteAged(Path("Files/nodelist.zip"), 3000, 20 * Day);
    WriteAged(Path("Files/fresh.zip"), 1, Hour);
    WriteAged(Path("Morlo/Nodes/N1/ff9c0005.MO0"), 5, 2 * Day);
    // Of the four entries two count as listed outside. The first lies in the node directory and is
    // already counted there, and gone.zip does not exist, which is not reported as a problem. The
    // empty line at the end is passed over, and the list itself is not counted as outbound mail.
    Write("Morlo/Outbound/h.1.200.5",
          "^\\Morlo\\Nodes\\N1\\ff9c0005.MO0\r\n\\Files\\fresh.zip\r\n^\\Files\\nodelist.zip\r\n"
          "^\\Files\\gone.zip\r\n\r\n");
    std::string r = scratch.Root;
    RunResult result = RunCheck();
    // Only the end of the report is compared, from the node directory on. The lines above it name
    // the netmail and the list as present, which Files cannot express.
    EXPECT_NE(std::string::npos,
              result.Out.find(
                  NodeDirectory(r) +
                  "  waiting         1 file, 5 bytes, oldest 2 days (ff9c0005.MO0)\n"
                  "  outbound mail   2 files, 108 bytes, oldest 40 days (t.1.200.5)\n"
                  "  listed outside  2 files, 2.9 KiB, oldest 20 days (\\Files\\nodelist.zip)\n" +
                  Summary(1, 0, "1 file waiting (5 bytes)")))
        << result.Out;
    // The node directory's own file is 2 days old, within the limit of 7, so nothing is wrong in
    // spite of the older files elsewhere.
    EXPECT_EQ(0, result.ExitCode);
}

TEST_F(Check, NodeDirectoryNotWritableForTheUser) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as nobody";
    }
    // Reading and entering remain allowed, so the directory can still be listed and the report
    // goes on to say that none waits. Only the missing write right is a problem.
    chmod(Path("Morlo/Nodes/N1").c_str(), 0555);
    RunOptions options;
    options.User = "nobody";
    std::string r = scratch.Root;
    EXPECT_RUN(RunCheck(options), 1,
               Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                   Files(r, "1.200.5") +
                   NodeDirectory(r, "\\Morlo\\Nodes\\N1\\", "/Morlo/Nodes/N1/", " (not writable)") +
                   "  PROBLEM: the node directory is not writable for this user\n" + Waiting() +
                   Summary(1, 1),
               "");
}

// A file that is there but may not be read is not called missing.
TEST_F(Check, UnreadableConfigurationIsNotCalledMissing) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as nobody";
    }
    // Root keeps the file, as RunCheck changes no owner when a user is named, so nobody falls
    // under the last digit and cannot read it.
    chmod(Path("KVO.Cfg").c_str(), 0600);
    RunOptions options;
    options.User = "nobody";
    std::string r = scratch.Root;
    // The layout is that of a missing KVO.Cfg; only the reason in the problem line differs. It is
    // written out here because the test does not run under Wine.
    EXPECT_RUN(RunCheck(options), 1,
               Top(r) + ConfigLine(r, " (cannot be opened)") +
                   "  PROBLEM: KVO.Cfg cannot be opened: Permission denied\n" + Summary(0, 1),
               "");
}

// With the drive root unset, paths that start with a backslash lead to the
// system's root, where the host's files are not: the usual first mistake.
TEST_F(Check, UnsetDriveRootShowsWhereThePathsLead) {
    RunOptions options;
    // A name without an equals sign removes the variable from the program's environment, as
    // "KVO_ROOT is not set" in the report shows.
    options.Environment = {"KVO_ROOT"};
    std::string r = scratch.Root;
    std::string out = RunCheck(options).Out;
    // Only the start of the report is compared, and Top cannot supply it because the drive root
    // differs. The test relies on the machine having no /Morlo/System/Addresses of its own.
    EXPECT_EQ(0u, out.find("KVO 1.0g check: nothing is moved, written or locked.\n\n"
                           "current dir       " +
                           r +
                           "\n"
                           "drive root        \\ -> / (KVO_ROOT is not set)\n"
                           "stale after       7 days (KVO_STALE_DAYS is not set)\n"
                           "address list      \\Morlo\\System\\Addresses -> "
                           "/Morlo/System/Addresses (cannot be opened)\n"))
        << out;
}

} // namespace

namespace {

// Waiting mail that cannot be looked at is not mail that is not there: a run
// leaves it, and --check says so.
TEST_F(Check, MailThatCannotBeLookedAtIsAProblem) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as nobody";
    }
    // Without any rights on the file nobody cannot open it, but its size and time can still be
    // read through the directory. The outbound mail line therefore goes on counting it, although
    // the echomail line says "none waiting".
    chmod(Path("Morlo/Outbound/a.1.200.5").c_str(), 0);
    // Root owns the directory, so nobody needs the write right for others; without it a second
    // problem would be reported. The price is the warning expected below, which the summary does
    // not count.
    chmod(Path("Morlo/Nodes/N1").c_str(), 0777);
    RunOptions options;
    options.User = "nobody";
    std::string r = scratch.Root;
    std::string files = Files(r, "1.200.5", "none waiting");
    // The start of the second line. The problem belongs directly under the echomail line, so the
    // text of Files is split after its first newline and the problem put between the halves.
    std::size_t second = files.find('\n') + 1;
    EXPECT_RUN(RunCheck(options), 1,
               Head(r) + NodeTitle("1.200.5") + Address("1", "200", "5") + Host1 +
                   files.substr(0, second) +
                   "  PROBLEM: the file cannot be looked at, so a run leaves it: Permission "
                   "denied\n" +
                   files.substr(second) + NodeDirectory(r) +
                   "  warning: others than nobody and group nogroup can write here: every user "
                   "can write " +
                   r + "/Morlo/Nodes/N1 (mode 0777)\n" + Waiting() + Summary(1, 1),
               "");
}

} // namespace
