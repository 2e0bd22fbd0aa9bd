// One node of --check: its pair of lines, its address and the host's address
// in its zone, its outbound files and its directory.
#include "address/bundle_name.h"
#include "address/zone_net_node.h"
#include "node/node_names.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "run/check.h"
#include "run/check_waiting.h"
#include "run/check_writers.h"
#include "run/config_file.h"
#include "run/config_problems.h"
#include "text/text.h"
#include "text/trim.h"
#include "xfer/file_ops.h"

#include <cstring>

namespace {

const char RunEndsHere[] = "; a run ends here (exit code 255)";

// 1 when value fits a field of size characters, as a run wants it to.
int CheckFits(const char* value, unsigned size, unsigned long line, const char* field,
              CheckReport* report) {
    // Less than, not equal: the copies in CheckNextNode take the terminating zero along, so a
    // field of size characters holds size - 1.
    if (std::strlen(value) < size) {
        return 1;
    }
    SayTooLong(report, 2, line, field, value, size, "a run skips this node");
    return 0;
}

// Splits the address into the three buffers, each of ADDRESS_PART_SIZE characters, and prints
// them. A result of 0 tells the caller to give the node up, and the buffers are not to be used
// then.
int CheckSplit(const char* number, char* zone, char* net, char* node, CheckReport* report) {
    switch (SplitZoneNetNode(number, zone, net, node)) {
    case ADDRESS_PART_EMPTY:
        SayProblem(report, 2, "the address has no zone or no net (zone.net.node)", RunEndsHere);
        return 0;
    case ADDRESS_NODE_EMPTY:
        SayProblem(report, 2, "the address has no node (zone.net.node)", RunEndsHere);
        return 0;
    case ADDRESS_PART_TOO_LONG:
        SayProblem(report, 2, "a part of the address has more than 14 characters", RunEndsHere);
        return 0;
    default:
        break;
    }
    SayLabel(2, "address");
    ConsoleText("zone ");
    ConsoleText(zone);
    ConsoleText(", net ");
    ConsoleText(net);
    ConsoleText(", node ");
    ConsoleText(node);
    ConsoleEndLine();
    return 1;
}

// 1:200/5 names the outbound files a.1:200/5, which the host never writes.
void CheckDottedForm(const char* number, CheckReport* report) {
    char words[PROBLEM_WORDS_SIZE];
    if (AddressNotDotted(number, words)) {
        SayProblem(report, 2, words);
    }
}

// The first line of the address list in the node's zone, as a run finds it:
// every line before it must be an address.
void CheckHostAddress(const char* zone, CheckReport* report) {
    TextStream list;
    if (OpenTextStream(AddressList, &list) != 0) {
        SayValue(2, "host address", "unknown: the address list cannot be opened");
        return;
    }
    char line[ADDRESS_LINE_SIZE];
    char hostZone[ADDRESS_PART_SIZE];
    char hostNet[ADDRESS_PART_SIZE];
    char hostNode[ADDRESS_PART_SIZE];
    unsigned long number = 0;
    while (!StreamFailed(&list)) {
        ReadLine(&list, line, sizeof line);
        if (StreamError(&list) != 0) {
            break; // a line cut short by a read error is no address
        }
        // The number counts from 1 and is what the messages show. Only the file's first line can
        // carry a byte order mark; left in, it would become part of the zone and spoil the
        // comparison below.
        if (++number == 1) {
            DropByteOrderMark(line);
        }
        if (SplitZoneNetNode(line, hostZone, hostNet, hostNode) != ADDRESS_SPLIT) {
            ++report->Problems;
            ConsoleText("  PROBLEM: address list line ");
            ConsoleDecimal(number);
            ConsoleText(" \"");
            ConsoleText(line);
            ConsoleText("\" is not an address");
            ConsoleText(RunEndsHere);
            ConsoleEndLine();
            CloseTextStream(&list);
            return;
        }
        // The zones are compared as text, so "2" and "02" differ. The first match ends the search:
        // a malformed line further down is not seen, and a second address in the same zone is not
        // used.
        if (std::strcmp(hostZone, zone) == 0) {
            SayLabel(2, "host address");
            ConsoleText(line);
            ConsoleText(" (address list line ");
            ConsoleDecimal(number);
            ConsoleText(")");
            ConsoleEndLine();
            CloseTextStream(&list);
            return;
        }
        // Looks ahead for the end, so that the loop stops after the last line instead of reading
        // an empty one and reporting it as no address.
        ProbeEndOfFile(&list);
    }
    // Taken before the list is closed, and judged first: a list that broke off does not prove that
    // the zone is missing from it.
    APIRET unread = StreamError(&list);
    CloseTextStream(&list);
    if (unread != 0) {
        SayProblem(report, 2,
                   "the address list cannot be read to its end: ", PlatformErrorText(unread));
        return;
    }
    ++report->Problems;
    ConsoleText("  PROBLEM: the address list has no host address in zone ");
    ConsoleText(zone);
    ConsoleText(RunEndsHere);
    ConsoleEndLine();
}

// 1 when the name is a symbolic link, which a run never follows there.
int IsLink(const char* name) {
    PlatformFile file; // only looked at: it closes as it goes
    // A failure for another reason than a link, such as a missing file, gives 0 and is left to
    // FileExistence in CheckOutboundFile.
    return PlatformIsLink(PlatformOpenReadNoFollow(name, &file));
}

// 1 when the file is a link.
int CheckOutboundFile(const UserFile& record, const char* kind, const char* label,
                      const char* present, const char* absent, const char* link,
                      CheckReport* report) {
    char name[OUTBOUND_NAME_SIZE];
    OutboundName(record, kind, name);
    // Asked before FileExistence, so that a link is named as such whatever it leads to.
    if (IsLink(name)) {
        SayPath(2, label, name, link);
        return 1;
    }
    APIRET code = 0;
    Existence there = FileExistence(name, &code);
    // Unknown is printed with the text for absent, and the problem line that follows tells the two
    // apart. The result stays 0 then, as it speaks of links only.
    SayPath(2, label, name, there == Existence::There ? present : absent);
    if (there == Existence::Unknown) {
        SayProblem(report, 2,
                   "the file cannot be looked at, so a run leaves it: ", PlatformErrorText(code));
    }
    return 0;
}

// The node directory, and what waits for the node there and elsewhere.
void CheckNodeDirectory(const UserFile& record, CheckReport* report) {
    char words[PROBLEM_WORDS_SIZE];
    if (PrefixUnjoined("NodeDir", record.NodeDir, words)) {
        SayProblem(report, 2, words);
    }
    char directory[NODE_PATH_SIZE];
    std::size_t length = 0;
    // On failure only the length is used, for the message. The null directory and
    // DIRECTORY_MISSING make CheckWaiting skip the node's files and those of the transfer list, so
    // that just the outbound mail is tallied.
    if (!JoinNodePath(record, "", 0, directory, &length)) {
        ++report->Problems;
        ConsoleText("  PROBLEM: the node directory's path has ");
        ConsoleDecimal(length);
        ConsoleText(" characters, more than 249; a run leaves this node's mail in place");
        ConsoleEndLine();
        CheckWaiting(record, nullptr, DIRECTORY_MISSING, report);
        return;
    }
    int state = PlatformDirectoryState(directory);
    SayPath(2, "node directory", directory,
            state == DIRECTORY_MISSING        ? "missing"
            : state == DIRECTORY_NOT_WRITABLE ? "not writable"
                                              : "");
    if (state == DIRECTORY_MISSING) {
        SayProblem(report, 2, "the node directory does not exist");
    } else if (state == DIRECTORY_NOT_WRITABLE) {
        SayProblem(report, 2, "the node directory is not writable for this user");
    }
    if (state != DIRECTORY_MISSING) {
        CheckOtherWriters(directory, report);
    }
    // Called for a missing directory too: its files are skipped then, but the outbound mail and
    // the files listed outside it are still tallied.
    CheckWaiting(record, directory, state, report);
}

} // namespace

void CheckNextNode(TextStream* config, UserFile* record, CheckReport* report) {
    NodeLines lines;
    // Both lines leave the stream before anything is judged, so each early return below gives up
    // this node only and the next call starts at the next pair.
    ReadNodeLines(config, &lines);

    ConsoleText("\nNode ");
    ConsoleText(lines.Number[0] != 0 ? lines.Number : "(blank)");
    ConsoleText(", KVO.Cfg lines ");
    ConsoleDecimal(lines.NumberLine);
    ConsoleText(" and ");
    ConsoleDecimal(lines.DirectoryLine);
    ConsoleEndLine();
    int fits =
        CheckFits(lines.Number, NODE_NUMBER_FIELD_SIZE, lines.NumberLine, "NodeNumber", report);
    // Both fields are checked before giving up, so a node with two values that are too long gets
    // two problem lines.
    fits &= CheckFits(lines.Directory, PREFIX_FIELD_SIZE, lines.DirectoryLine, "NodeDir", report);
    if (!fits) {
        return;
    }
    // Overwrites the last node's values, while OutboundPrefix and NodeRoot stay as the header set
    // them. The checks below form their file names from this record, so it must be filled first.
    std::memcpy(record->NodeNumber, lines.Number, std::strlen(lines.Number) + 1);
    std::memcpy(record->NodeDir, lines.Directory, std::strlen(lines.Directory) + 1);
    char words[PROBLEM_WORDS_SIZE];
    // Tested before the split, so that an empty node number gets its own message with the line it
    // stands on.
    if (NodeEmpty(lines.Number, words)) {
        SayLineProblem(report, 2, lines.NumberLine, words, RunEndsHere);
        return;
    }
    char zone[ADDRESS_PART_SIZE];
    char net[ADDRESS_PART_SIZE];
    char node[ADDRESS_PART_SIZE];
    if (!CheckSplit(lines.Number, zone, net, node, report)) {
        return;
    }
    CheckDottedForm(lines.Number, report);
    CheckHostAddress(zone, report);
    const char* mailLink = "a symbolic link, which a run takes for none";
    // For mail a link shows only in the line itself and the result is dropped; for the transfer
    // list below it is a problem.
    CheckOutboundFile(*record, "a.", "echomail", "waiting", "none waiting", mailLink, report);
    CheckOutboundFile(*record, "t.", "netmail", "waiting", "none waiting", mailLink, report);
    if (CheckOutboundFile(*record, "h.", "transfer list", "present", "none",
                          "a symbolic link, which a run does not follow", report)) {
        SayProblem(report, 2,
                   "the transfer list is a symbolic link: a run leaves it, and the node's mail "
                   "with it, and ends with exit code 1");
    }
    CheckNodeDirectory(*record, report);
}
