#include "run/run.h"

#include "address/bundle_name.h"
#include "address/zone_net_node.h"
#include "collect/echo_mail.h"
#include "collect/net_mail.h"
#include "platform/console.h"
#include "platform/files.h"
#include "run/banner.h"
#include "run/config_file.h"
#include "run/config_problems.h"
#include "run/instance_lock.h"
#include "run/working_user.h"
#include "text/path_tried.h"
#include "text/text.h"
#include "xfer/neighbours.h"
#include "xfer/send_list.h"
#include "xfer/temporary_list.h"

#include <cstring>
#include <vector>

namespace {

const char SemaphoreName[] = "\\SEM32\\KVO.SEM";

// A complete run that left something to a later run or to the sysop: a node
// skipped, mail or a listed file not handed over, a list not replaced, no lock.
enum : int { EXIT_LEFT_UNHANDLED = 1 };

// KVO.Cfg refused, or a start as root that does no work.
enum : int { EXIT_REFUSED = 100 };

// "***ERROR: KVO.Cfg line 5: NodeDir has 160 characters, more than the 149 that fit"
void SayTooLong(unsigned long line, const char* field, const char* value, std::size_t size,
                const char* closing) {
    char number[21];
    ConsoleErrorText("***ERROR: KVO.Cfg line ");
    FormatDecimal(number, line);
    ConsoleErrorText(number);
    ConsoleErrorText(": ");
    ConsoleErrorText(field);
    ConsoleErrorText(" has ");
    FormatDecimal(number, std::strlen(value));
    ConsoleErrorText(number);
    ConsoleErrorText(" characters, more than the ");
    FormatDecimal(number, size - 1);
    ConsoleErrorText(number);
    ConsoleErrorText(" that fit");
    ConsoleErrorText(closing);
}

int SetField(char* field, std::size_t size, const char* value, unsigned long line, const char* name,
             const char* closing) {
    if (CopyText(field, size, value)) {
        return 1;
    }
    SayTooLong(line, name, value, size, closing);
    return 0;
}

void SayLabelled(const char* label, const char* value) {
    ConsoleText(label);
    ConsoleText(value);
    ConsoleEndLine();
}

// "***ERROR: KVO.Cfg line 4: NodeDir does not end with a backslash, ...***",
// in the words of --check. Returns 1.
int SayConfigProblem(unsigned long line, const char* words) {
    char number[21];
    FormatDecimal(number, line);
    ConsoleErrorText("***ERROR: KVO.Cfg line ");
    ConsoleErrorText(number);
    ConsoleErrorText(": ");
    ConsoleErrorText(words);
    ConsoleErrorText("***\n");
    return 1;
}

// "***ERROR: KVO.Cfg cannot be read from line 5 on: Input/output error (5);
// the nodes from there on are not handled!***": a read error is not the end
// of the node list. Returns 1.
int SayConfigUnreadable(const TextStream* config) {
    char number[21];
    ConsoleErrorText("***ERROR: KVO.Cfg cannot be read from line ");
    FormatDecimal(number, config->LineEnds + 1);
    ConsoleErrorText(number);
    ConsoleErrorText(" on: ");
    ConsoleErrorText(PlatformErrorText(StreamError(config)));
    ConsoleErrorText(" (");
    FormatDecimal(number, StreamError(config));
    ConsoleErrorText(number);
    ConsoleErrorText("); the nodes from there on are not handled!***\n");
    return 1;
}

// The mistakes of a node's lines that --check names and the run would go on
// with. As in --check, an empty node is the only one named for its lines,
// and an address that does not split has its own message in the run.
// Returns 1 when there was one.
int SayNodeProblems(const NodeLines& lines) {
    char words[PROBLEM_WORDS_SIZE];
    if (NodeEmpty(lines.Number, words)) {
        return SayConfigProblem(lines.NumberLine, words);
    }
    char zone[ADDRESS_PART_SIZE];
    char net[ADDRESS_PART_SIZE];
    char node[ADDRESS_PART_SIZE];
    if (SplitZoneNetNode(lines.Number, zone, net, node) != ADDRESS_SPLIT) {
        return 0;
    }
    int found = 0;
    if (AddressNotDotted(lines.Number, words)) {
        found = SayConfigProblem(lines.NumberLine, words);
    }
    if (PrefixUnjoined("NodeDir", lines.Directory, words)) {
        found = SayConfigProblem(lines.DirectoryLine, words);
    }
    return found;
}

} // namespace

int TakeUserData(const NodeLines& lines, UserFile* record) {
    // Lines cut short by a read error are no node's.
    if (!lines.Whole) {
        record->NodeNumber[0] = 0;
        record->NodeDir[0] = 0;
        return 0;
    }
    // A value that does not fit is never cut: the node is left alone.
    int fits = SetField(record->NodeNumber, sizeof record->NodeNumber, lines.Number,
                        lines.NumberLine, "NodeNumber", "; node skipped!***\n");
    fits &= SetField(record->NodeDir, sizeof record->NodeDir, lines.Directory, lines.DirectoryLine,
                     "NodeDir", "; node skipped!***\n");
    if (!fits) {
        record->NodeNumber[0] = 0;
        record->NodeDir[0] = 0;
        return 0;
    }
    ConsoleText("User Data:\n");
    SayLabelled("\tUserFile.NodeNumber  ", record->NodeNumber);
    SayLabelled("\tUserFile.NodeDir  ", record->NodeDir);
    return 1;
}

namespace {

// The two header lines of KVO.Cfg as read, before they go into the record.
struct HeaderLines {
    char Prefix[CONFIG_LINE_SIZE];
    char Root[CONFIG_LINE_SIZE];
    unsigned long PrefixLine;
    unsigned long RootLine;
};

void ReadHeaderLines(TextStream* config, HeaderLines* header) {
    ReadConfigValue(config, header->Prefix, &header->PrefixLine);
    ReadConfigValue(config, header->Root, &header->RootLine);
}

int TakeHeader(const HeaderLines& header, UserFile* record) {
    int fits = SetField(record->OutboundPrefix, sizeof record->OutboundPrefix, header.Prefix,
                        header.PrefixLine, "OutboundPrefix", "!***\n");
    fits &= SetField(record->NodeRoot, sizeof record->NodeRoot, header.Root, header.RootLine,
                     "NodeRoot", "!***\n");
    return fits;
}

// Started as root: whom the run works as is settled, and the process
// switched, before it opens anything but the current directory and, where the
// host's directories decide, KVO.Cfg. Its header is read then, and what it
// says is said in its place, after the lock, as in every other run. 1 when
// the run may go on; 0 when it refused, said on standard error.
int SettleWorkingUser(TextStream* config, APIRET* opened, HeaderLines* header) {
    WorkingUser working;
    ChooseWorkingUser(&working);
    SwitchToWorkingUser(&working);
    if (working.Choice == WorkAs::RootIfAlone) {
        *opened = OpenTextFeed(ConfigName, config);
        if (*opened == 0) {
            ReadHeaderLines(config, header);
        }
        int named = *opened == 0 && std::strlen(header->Prefix) < PREFIX_FIELD_SIZE;
        ChooseForHost(named ? header->Prefix : nullptr, &working);
        int rooted = *opened == 0 && std::strlen(header->Root) < PREFIX_FIELD_SIZE;
        ChooseForNodes(rooted ? header->Root : nullptr, &working);
    }
    if (working.Choice != WorkAs::Refused) {
        return 1;
    }
    ConsoleErrorText("***ERROR: started as root: ");
    ConsoleErrorText(working.Words);
    ConsoleErrorText("***\n");
    if (*opened == 0) {
        CloseTextStream(config);
    }
    return 0;
}

} // namespace

int ReadHeader(TextStream* config, UserFile* record) {
    HeaderLines header;
    ReadHeaderLines(config, &header);
    return TakeHeader(header, record);
}

int SayHeaderProblems(const UserFile& record) {
    char words[PROBLEM_WORDS_SIZE];
    int found = 0;
    if (PrefixUnjoined("OutboundPrefix", record.OutboundPrefix, words)) {
        found = SayConfigProblem(1, words);
    }
    if (OutboundDirectoryMissing(record.OutboundPrefix, words)) {
        found = SayConfigProblem(1, words);
    }
    return found;
}

namespace {

// Every node of the list, for the validation of each node's transfer list to
// know all the others: their outbound files and their directories.
void MeetNeighbours(const UserFile& header, const NodeLinesRead& nodes, Neighbours* neighbours) {
    StartNeighbours(header, ConfigName, AddressList, neighbours);
    NodeLines lines;
    for (std::size_t at = 0; at < nodes.Nodes.size(); ++at) {
        NodeLinesAt(nodes, at, &lines);
        UserFile node = header;
        int fits = lines.Whole && CopyText(node.NodeNumber, sizeof node.NodeNumber, lines.Number) &&
                   CopyText(node.NodeDir, sizeof node.NodeDir, lines.Directory);
        if (!fits) {
            node.NodeNumber[0] = 0; // numbered all the same, and of no use
            node.NodeDir[0] = 0;
        }
        AddNeighbour(node, neighbours);
    }
}

} // namespace

StepOutcome WalkNodeList(TextStream* config, UserFile* record) {
    NodeLinesRead nodes;
    NodeLines lines;
    while (!StreamFailed(config)) {
        ReadNodeLines(config, &lines);
        KeepNodeLines(lines, &nodes);
    }
    ForgetAddressList(); // read once in a walk, by the first node with echomail
    static Neighbours neighbours;
    MeetNeighbours(*record, nodes, &neighbours);
    ForgetLeftoversCleared();
    int handled = 1;
    for (std::size_t at = 0; at < nodes.Nodes.size(); ++at) {
        NodeLinesAt(nodes, at, &lines);
        if (!TakeUserData(lines, record)) {
            handled = 0;
            continue;
        }
        // A node whose mail the run cannot hand over as meant is still run,
        // as it always was, but the run does not count as a clean one.
        handled &= !SayNodeProblems(lines);
        ConsoleText("Processing Node ");
        ConsoleText(record->NodeNumber);
        ConsoleEndLine();
        WaitingMoves waiting{};
        StepOutcome echo = CollectEchoMail(*record, &waiting);
        if (echo == StepOutcome::Fatal) {
            return StepOutcome::Fatal;
        }
        handled &= echo == StepOutcome::Handled;
        handled &= CollectNetMail(*record, &waiting);
        handled &= ProcessSendList(*record, &waiting, &neighbours, at);
        ProtectListAsLeft(*record, &neighbours);
    }
    if (StreamError(config) != 0) {
        handled = !SayConfigUnreadable(config);
    }
    return handled ? StepOutcome::Handled : StepOutcome::Left;
}

int RunProgram() {
    UserFile record;
    std::memset(&record, 0, sizeof record);
    TextStream config;

    PrintBanner();
    APIRET opened = 1; // KVO.Cfg not opened yet
    HeaderLines header;
    if (!SettleWorkingUser(&config, &opened, &header)) {
        return EXIT_REFUSED;
    }
    int readFirst = opened == 0;
    HeldInstanceLock lock(SemaphoreName); // given back at every return but the fatal one
    if (!readFirst && (opened = OpenTextFeed(ConfigName, &config)) == 0) {
        ReadHeaderLines(&config, &header);
    }
    if (opened != 0) {
        ConsoleErrorText("***ERROR: Cannot open KVO.Cfg for read!***\n");
        SayPathTried(ConfigName, 1);
        return EXIT_REFUSED;
    }
    if (!TakeHeader(header, &record)) {
        return EXIT_REFUSED;
    }
    if (StreamError(&config) != 0) {
        SayConfigUnreadable(&config);
        return EXIT_LEFT_UNHANDLED;
    }
    int noticed = SayHeaderProblems(record);
    StepOutcome walked = WalkNodeList(&config, &record);
    if (walked == StepOutcome::Fatal) {
        // The failure is reported; the lock goes with the process, unreleased.
        lock.Abandon();
        return -1;
    }
    // A run that left anything undone says so to whoever started it.
    return lock.IsOwned() && !noticed && walked == StepOutcome::Handled ? 0 : EXIT_LEFT_UNHANDLED;
}
