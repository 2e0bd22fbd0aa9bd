#include "run/check_waiting.h"

#include "node/node_names.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "text/text.h"
#include "text/text_stream_no_follow.h"
#include "xfer/claimed_names.h"

#include <cstring>

namespace {

enum : unsigned long {
    DEFAULT_STALE_DAYS = 7,
    MOST_STALE_DAYS = 99999,
};
enum : std::int64_t { SECONDS_PER_DAY = 86400 };

const char StaleSetting[] = "KVO_STALE_DAYS";

// Files counted for one line: how many, their bytes, and the oldest of them.
struct Tally {
    std::uint64_t Files;
    std::uint64_t Bytes;
    std::int64_t Oldest; // modification time of the oldest file
    char OldestName[FILE_NAME_SIZE];
};

void Count(Tally* tally, const PlatformFileFacts& facts, const char* name) {
    // Of files of the same age the first name in code order, so that a
    // listing's order does not change the line.
    if (tally->Files == 0 || facts.Modified < tally->Oldest ||
        (facts.Modified == tally->Oldest && std::strcmp(name, tally->OldestName) < 0)) {
        tally->Oldest = facts.Modified;
        CopyTextThatFits(tally->OldestName, sizeof tally->OldestName, name);
    }
    ++tally->Files;
    tally->Bytes += facts.Size;
}

void CountListed(const PlatformFileFacts& facts, void* tally) {
    // A name that begins with a dot is hidden from a node that lists the
    // directory over FTP, and KVO's own copies are named so while they are
    // made: such a file waits for nobody.
    if (facts.Name[0] != '.') {
        Count(static_cast<Tally*>(tally), facts, facts.Name);
    }
}

// "3 files, 1.2 MiB, oldest 12 days (ff9c0005.MO0)", or "none".
void SayTally(const char* label, const Tally& tally, std::int64_t now) {
    SayLabel(2, label);
    if (tally.Files == 0) {
        ConsoleText("none");
    } else {
        SayCount(tally.Files, "file", "files");
        ConsoleText(", ");
        SaySize(tally.Bytes);
        ConsoleText(", oldest ");
        SayAge(now - tally.Oldest);
        ConsoleText(" (");
        ConsoleText(tally.OldestName);
        ConsoleText(")");
    }
    ConsoleEndLine();
}

void SayCannot(CheckReport* report, const char* what, const char* path, APIRET code) {
    char reached[FILE_SYSTEM_PATH_SIZE];
    ++report->Problems;
    ConsoleText("  PROBLEM: ");
    ConsoleText(what);
    ConsoleText(PlatformFileSystemPath(path, reached, sizeof reached) == 0 ? reached : path);
    ConsoleText(": ");
    ConsoleText(PlatformErrorText(code));
    ConsoleEndLine();
}

// The node directory's files, and whether the oldest is older than the limit.
void CheckNodeFiles(const char* directory, std::int64_t now, CheckReport* report) {
    Tally tally;
    std::memset(&tally, 0, sizeof tally);
    APIRET listed = PlatformListFiles(directory, CountListed, &tally);
    if (listed != 0) {
        // Not an empty directory: what waits there is unknown.
        SayCannot(report, "the node directory cannot be listed: ", directory, listed);
        return;
    }
    SayTally("waiting", tally, now);
    report->WaitingFiles += tally.Files;
    report->WaitingBytes += tally.Bytes;
    std::int64_t limit = static_cast<std::int64_t>(report->StaleDays) * SECONDS_PER_DAY;
    if (tally.Files == 0 || limit == 0 || now - tally.Oldest <= limit) {
        return;
    }
    ++report->Problems;
    ConsoleText("  PROBLEM: the node has not fetched for ");
    SayAge(now - tally.Oldest);
    ConsoleText(": its oldest waiting file is older than ");
    SayCount(report->StaleDays, "day", "days");
    ConsoleText(" (");
    ConsoleText(StaleSetting);
    ConsoleText(")");
    ConsoleEndLine();
}

// The node's echomail and netmail that no run has handed over yet.
void CheckOutboundMail(const UserFile& record, std::int64_t now) {
    Tally tally;
    std::memset(&tally, 0, sizeof tally);
    for (const char* kind : {"a.", "t."}) {
        char name[OUTBOUND_NAME_SIZE];
        OutboundName(record, kind, name);
        PlatformFileFacts facts;
        if (PlatformFileFactsOf(name, &facts) == 0) {
            Count(&tally, facts, name + std::strlen(record.OutboundPrefix));
        }
    }
    SayTally("outbound mail", tally, now);
}

// The files that the transfer list names outside the node directory, which
// a run brings in: they wait for the node as well.
void CheckListedOutside(const UserFile& record, const char* directory, std::int64_t now,
                        CheckReport* report) {
    Tally tally;
    std::memset(&tally, 0, sizeof tally);
    char listName[OUTBOUND_NAME_SIZE];
    TransferListName(record, listName);
    static TextStream list;
    if (OpenTextStreamNoFollow(listName, &list) == 0) {
        char line[LIST_LINE_SIZE];
        ProbeEndOfFile(&list);
        while (!StreamFailed(&list)) {
            ReadLine(&list, line, sizeof line);
            ProbeEndOfFile(&list);
            const char* path = line[0] == '^' ? line + 1 : line;
            // The run's own rule for an entry that lies in the node directory.
            if (std::strstr(path, directory) != nullptr) {
                continue;
            }
            PlatformFileFacts facts;
            APIRET looked = PlatformFileFactsOf(path, &facts);
            if (looked == 0) {
                Count(&tally, facts, path);
            } else if (!PlatformIsMissing(looked)) {
                SayCannot(report, "a listed file cannot be looked at: ", path, looked);
            }
        }
        CloseTextStream(&list);
    }
    SayTally("listed outside", tally, now);
}

// 1 with the number of days in *days when text is one of at most five
// digits, else 0.
int ParseDays(const char* text, unsigned long* days) {
    std::size_t length = std::strlen(text);
    if (length == 0 || length > 5 || std::strspn(text, "0123456789") != length) {
        return 0;
    }
    *days = 0;
    for (const char* at = text; *at != 0; ++at) {
        *days = *days * 10 + static_cast<unsigned long>(*at - '0');
    }
    return 1;
}

} // namespace

void CheckStaleLimit(CheckReport* report) {
    const char* setting = PlatformSetting(StaleSetting);
    report->StaleDays = DEFAULT_STALE_DAYS;
    int valid = setting != nullptr && ParseDays(setting, &report->StaleDays);
    SayLabel(0, "stale after");
    if (report->StaleDays == 0) {
        ConsoleText("never (KVO_STALE_DAYS is 0)");
    } else {
        SayCount(report->StaleDays, "day", "days");
        ConsoleText(setting == nullptr ? " (KVO_STALE_DAYS is not set)"
                    : valid            ? " (from KVO_STALE_DAYS)"
                                       : " (KVO_STALE_DAYS is not a number of days)");
    }
    ConsoleEndLine();
    if (setting != nullptr && !valid) {
        ++report->Problems;
        ConsoleText("  PROBLEM: KVO_STALE_DAYS \"");
        ConsoleText(setting);
        ConsoleText("\" is not a whole number of days from 0 to ");
        ConsoleDecimal(MOST_STALE_DAYS);
        ConsoleEndLine();
    }
}

void CheckWaiting(const UserFile& record, const char* directory, int state, CheckReport* report) {
    std::int64_t now = PlatformTimeNow();
    if (directory != nullptr && state != DIRECTORY_MISSING) {
        CheckNodeFiles(directory, now, report);
    }
    CheckOutboundMail(record, now);
    if (directory != nullptr) {
        CheckListedOutside(record, directory, now, report);
    }
}
