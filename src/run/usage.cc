/*
 * Prints one help text from a list of constant pieces, some written here and some supplied by the
 * platform layer. PrintUsage puts them in reading order and sends them one after another to a
 * single console stream. Nothing is added between pieces, so each has to carry its own line ends,
 * and a change to the order changes the sections the reader sees.
 */
#include "run/usage.h"

#include "platform/console.h"
#include "platform/help.h"

namespace {

// Ends with the settings heading, so whatever follows it in the list is read as an entry of that
// section. The doubled backslashes are C++ escapes: \\Morlo is shown with a single one.
const char UsageStart[] =
    "Usage: kvo [--check | -h | --help | -V | --version]\n"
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
    "Settings (environment):\n";

const char DriveHelp[] = "  KVO_DRIVE_X  the directory that stands for drive X:\n";

// Holds the last settings and then the first exit codes, so a further setting has to go above the
// exit code heading.
const char UsageEnd[] =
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
    "  2    a bad command line; nothing was done\n";

// Kept apart from the codes before it so that PlatformRefusedHelp can be printed between 2 and
// 255. Its empty last line sets off PlatformMoreHelp.
const char UsageLast[] =
    "  255  a malformed node address, a missing address list, no host address in\n"
    "       the node's zone, or a bad date: the run ends at that node\n"
    "\n";

} // namespace

void PrintUsage(int toError) {
    // The order here is the order on the screen; the names alone do not show which section a piece
    // belongs to.
    const char* parts[] = {UsageStart,          PlatformRootHelp, DriveHelp,
                           PlatformLockHelp,    PlatformUserHelp, UsageEnd,
                           PlatformRefusedHelp, UsageLast,        PlatformMoreHelp};
    for (const char* part : parts) {
        if (toError) {
            ConsoleErrorText(part);
        } else {
            ConsoleText(part); // flushed when the process ends
        }
    }
}
