/*
 * Runs the configuration check from top to bottom: the stale limit and the address list first,
 * then the two header values of KVO.Cfg, then one report per node until the stream gives out. A
 * single CheckReport goes through these steps and gathers the problems; its count decides the exit
 * code in Finish. A single UserFile carries the header values to the nodes, where CheckNextNode
 * adds the node's own two fields. The configuration is read once and in order, so both header
 * values must be taken before the first node.
 */
#include "run/check.h"

#include "address/bundle_name.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "run/banner.h"
#include "run/check_waiting.h"
#include "run/check_writers.h"
#include "run/config_file.h"
#include "run/config_problems.h"

#include <cstring>

namespace {

// Reads a header line into field; a value that does not fit is reported, as
// a run refuses the whole configuration then.
int CheckHeaderValue(TextStream* config, char* field, const char* name, CheckReport* report) {
    char value[CONFIG_LINE_SIZE];
    unsigned long line = 0;
    ReadConfigValue(config, value, &line);
    // The terminating zero needs a place too, so a value of exactly PREFIX_FIELD_SIZE characters
    // is refused; the copy of length + 1 below relies on this.
    if (std::strlen(value) >= PREFIX_FIELD_SIZE) {
        SayTooLong(report, 0, line, name, value, PREFIX_FIELD_SIZE,
                   "a run refuses KVO.Cfg (exit code 100)");
        return 0;
    }
    std::memcpy(field, value, std::strlen(value) + 1);
    SayValue(0, name, field);
    char words[PROBLEM_WORDS_SIZE];
    // A prefix that is reported here still counts as fitting, so the check goes on with it.
    if (PrefixUnjoined(name, field, words)) {
        SayProblem(report, 2, words);
    }
    return 1;
}

// The directory in which the outbound files lie.
void CheckOutboundDirectory(const char* prefix, CheckReport* report) {
    char directory[PREFIX_FIELD_SIZE];
    OutboundDirectoryOf(prefix, directory);
    char words[PROBLEM_WORDS_SIZE];
    int missing = OutboundDirectoryMissing(prefix, words);
    SayPath(2, "directory", directory, missing ? "missing" : "");
    if (missing) {
        SayProblem(report, 2, words);
    }
    CheckOtherWriters(directory, report);
}

// Opens the list only to learn whether that works; CheckHostAddress reads its lines anew for each
// node that gets that far.
void CheckAddressList(CheckReport* report) {
    TextStream list;
    APIRET opened = OpenTextStream(AddressList, &list);
    SayPath(0, "address list", AddressList, opened == 0 ? "" : "cannot be opened");
    if (opened != 0) {
        SayProblem(report, 2, "the address list cannot be opened: ", PlatformErrorText(opened));
        ConsoleText("    A run ends at its first node (exit code 255). A path that starts with a\n"
                    "    backslash is taken from the drive root above.\n");
        return;
    }
    CloseTextStream(&list);
}

int Finish(const CheckReport& report, unsigned long nodes) {
    ConsoleText("\nChecked ");
    SayCount(nodes, "node", "nodes");
    ConsoleText(", ");
    SayCount(report.WaitingFiles, "file", "files");
    ConsoleText(" waiting (");
    SaySize(report.WaitingBytes);
    ConsoleText("): ");
    if (report.Problems == 0) {
        ConsoleText("nothing wrong.");
    } else {
        ConsoleDecimal(report.Problems);
        ConsoleText(report.Problems == 1 ? " problem." : " problems.");
    }
    ConsoleEndLine();
    return report.Problems == 0 ? 0 : 1;
}

} // namespace

int CheckConfiguration() {
    CheckReport report = {};
    ConsoleText("KVO ");
    ConsoleText(ProgramVersion);
    ConsoleText(" check: nothing is moved, written or locked.\n\n");
    char directory[FILE_SYSTEM_PATH_SIZE];
    SayValue(0, "current dir",
             PlatformCurrentDirectory(directory, sizeof directory) == 0 ? directory : "(unknown)");
    SayPath(0, "drive root", "\\", PlatformRootSource());
    // Sets report.StaleDays, which the node checks use later; left at zero it would mean that no
    // node is ever stale.
    CheckStaleLimit(&report);
    CheckAddressList(&report);

    TextStream config;
    APIRET opened = OpenTextFeed(ConfigName, &config); // as a run opens it: a FIFO may feed it
    SayPath(0, ConfigName, ConfigName, opened == 0 ? "" : "cannot be opened");
    if (opened != 0) {
        SayProblem(&report, 2, "KVO.Cfg cannot be opened: ", PlatformErrorText(opened));
        return Finish(report, 0);
    }
    UserFile record;
    std::memset(&record, 0, sizeof record);
    int fits = CheckHeaderValue(&config, record.OutboundPrefix, "OutboundPrefix", &report);
    WorkingUser working;
    ChooseRunsAs(fits ? record.OutboundPrefix : nullptr, &working, &report);
    if (fits) {
        CheckOutboundDirectory(record.OutboundPrefix, &report);
    }
    // &= does not short-circuit: NodeRoot is read and checked even after a prefix that was too
    // long, so one check shows both problems.
    fits &= CheckHeaderValue(&config, record.NodeRoot, "NodeRoot", &report);
    if (!fits) {
        CloseTextStream(&config);
        return Finish(report, 0);
    }
    ChooseForNodes(record.NodeRoot, &working);
    CheckStartedAsRoot(working, &report);
    unsigned long nodes = 0;
    while (!StreamFailed(&config)) {
        CheckNextNode(&config, &record, &report);
        // Nodes given up early because of a problem are counted as well.
        ++nodes;
    }
    if (StreamError(&config) != 0) {
        // A read error is not the end of the node list.
        SayProblem(&report, 0,
                   "KVO.Cfg cannot be read to its end: ", PlatformErrorText(StreamError(&config)));
    }
    CloseTextStream(&config);
    return Finish(report, nodes);
}
