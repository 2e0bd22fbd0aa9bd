// The command line: the options that only report, and a refused argument.
// None of them may touch the host: every case checks the whole tree after it.
#include "host_fixture.h"
#include "tree_snapshot.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

// The usage; the settings of the lock and of the drive root, and where more
// is written, are the platform's own.
std::string UsageText() {
    // Adjacent literals join at compile time, but each text chosen by UnderWine() joins at run
    // time with +. Wrapping the first choice in std::string makes that possible, since two plain
    // literals cannot be added. Later choices need their parentheses because + binds tighter than
    // ?:.
    return "Usage: kvo [--check | -h | --help | -V | --version]\n"
           "\n"
           "KVO hands a BBS host's FidoNet-style outbound mail to nodes that fetch their\n"
           "files from a directory of their own. For every node of KVO.Cfg it moves the\n"
           "waiting echomail and netmail into the node's directory and brings the node's\n"
           "transfer list in line. Without an argument it does that job, reading KVO.Cfg\n"
           "in the current directory.\n"
           "\n"
           "  --check        read KVO.Cfg and the address list as a run would and show,\n"
           "                 for every node, what a run would use, what waits for it and\n"
           "                 what is wrong; nothing is moved or written and no lock is taken\n"
           "  -h, --help     show this text\n"
           "  -V, --version  show the version\n"
           "\n"
           "KVO.Cfg, one value a line: the outbound prefix (\\Morlo\\Outbound\\), the\n"
           "directory of the node directories (\\Morlo\\Nodes\\), then for every node its\n"
           "dotted address (1.200.5) and its directory below that (N200-5\\). The host's\n"
           "own addresses are read from \\Morlo\\System\\Addresses.\n"
           "\n"
           "Settings (environment):\n" +
           std::string(UnderWine()
                           ? "  KVO_ROOT     the directory that a path starting with \\ is taken "
                             "from (the\n               current drive's root)\n"
                           : "  KVO_ROOT     the directory that a path starting with \\ is taken "
                             "from (/)\n") +
           "  KVO_DRIVE_X  the directory that stands for drive X:\n" +
           (UnderWine()
                ? "  KVO_SEM_DIR  text added to the name of the lock, a mutex of the whole\n"
                  "               system, so that copies with different texts do not meet (none)\n"
                : "  KVO_SEM_DIR  where the lock's file KVO.SEM lives (the current directory)\n"
                  "  KVO_USER     started as root: the user KVO works as, by name or number (the\n"
                  "               current directory's owner; root only where no one else can\n"
                  "               write KVO.Cfg, the outbound, the node directories' directory\n"
                  "               or the address list)\n") +
           "  TZ           the local time, for the day code\n"
           "  KVO_STALE_DAYS\n"
           "               for --check: a node whose oldest waiting file is older than\n"
           "               this many days has stopped fetching (7; 0 for never)\n"
           "\n"
           "Exit codes:\n"
           "  0    a complete run that handled everything it found; --check found\n"
           "       nothing wrong\n"
           "  1    a complete run that left something undone by a failure or a limit\n"
           "       (a node skipped, mail or a listed file not handed over, a file left\n"
           "       at both places, a list not replaced, no lock, a mistake of KVO.Cfg\n"
           "       that --check names); --check found something wrong\n"
           "  2    a bad command line; nothing was done\n" +
           (UnderWine()
                ? "  100  KVO.Cfg cannot be opened, or a header value is too long\n"
                : "  100  KVO.Cfg cannot be opened, or a header value is too long; or started as\n"
                  "       root, KVO may not work as root there, or finds no user to work as\n") +
           "  255  a malformed node address, a missing address list, no host address in\n"
           "       the node's zone, or a bad date: the run ends at that node\n"
           "\n" +
           (UnderWine() ? "More in README.md, beside kvo.exe.\n" : "More in man kvo.\n");
}

// Built once during static initialisation, so UnderWine() is called before any test runs and must
// not depend on dynamically initialised globals of another source file, whose order is not fixed.
const std::string Usage = UsageText();

// One command line and what it must give. An option that reports fills Out, leaves Err empty and
// exits with 0; a refusal does the reverse and exits with 2.
struct OptionCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* Name;
    // A list, so that {""} can pass one empty argument, which differs from passing none.
    std::vector<std::string> Arguments;
    std::string Out;
    std::string Err;
    int ExitCode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const OptionCase& each, std::ostream* stream) {
    *stream << each.Name;
}

class Options : public HostTest, public testing::WithParamInterface<OptionCase> {};

// A host on which a run would move mail and rewrite a list.
TEST_P(Options, ReportAndChangeNothing) {
    // The host's address and the node are both in zone 1; a run ends early at a node whose zone
    // has no host address.
    WriteHost(scratch, "1:100/10\n", "1.200.5\r\nN1\\\r\n");
    MakeDirectory(Path("Morlo/Nodes/N1"));
    // The names end in the node's dotted address, 1.200.5, which ties the waiting files to it.
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    // The list names the netmail by its outbound path, which would be out of date once a run had
    // moved that file.
    Write("Morlo/Outbound/h.1.200.5", "\\Morlo\\Outbound\\t.1.200.5\r\n");
    // Taken after the last write, or the test's own files would count as changes.
    std::string before = TreeSnapshot(scratch.Root);
    RunOptions options;
    options.Arguments = GetParam().Arguments;
    EXPECT_RUN(Run(options), GetParam().ExitCode, GetParam().Out, GetParam().Err);
    // Holds for refusals too: work begun before the argument was refused would show up here.
    EXPECT_EQ(before, TreeSnapshot(scratch.Root));
}

// The argument follows in double quotes, then a blank line and the usage; an empty argument
// therefore shows as "".
const std::string Unknown = "kvo: unknown argument ";

// Case matters: -V reports the version while -v is refused. An empty argument is refused rather
// than taken for none, which would start a real run. KVO.Cfg is refused although it is the
// configuration's own name, because arguments are options only. With two options the message names
// the second, even though each is valid alone. The closing lambda names the tests after Name
// instead of by index.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Options,
    testing::Values(
        OptionCase{"Help", {"--help"}, Usage, "", 0}, OptionCase{"ShortHelp", {"-h"}, Usage, "", 0},
        OptionCase{"Version", {"--version"}, "KVO 1.0g\n", "", 0},
        OptionCase{"ShortVersion", {"-V"}, "KVO 1.0g\n", "", 0},
        OptionCase{"UnknownOption", {"--run"}, "", Unknown + "\"--run\"\n\n" + Usage, 2},
        OptionCase{"LettersCount", {"--HELP"}, "", Unknown + "\"--HELP\"\n\n" + Usage, 2},
        OptionCase{"ShortFormLettersCount", {"-v"}, "", Unknown + "\"-v\"\n\n" + Usage, 2},
        OptionCase{"EmptyArgument", {""}, "", Unknown + "\"\"\n\n" + Usage, 2},
        OptionCase{"NotAnOption", {"KVO.Cfg"}, "", Unknown + "\"KVO.Cfg\"\n\n" + Usage, 2},
        OptionCase{"TwoOptions",
                   {"--check", "--help"},
                   "",
                   "kvo: one option at a time, not also \"--help\"\n\n" + Usage,
                   2}),
    [](const testing::TestParamInfo<OptionCase>& param) { return std::string(param.param.Name); });

} // namespace
