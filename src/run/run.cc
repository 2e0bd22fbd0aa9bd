#include "run/run.h"

#include "collect/echo_mail.h"
#include "collect/net_mail.h"
#include "platform/console.h"
#include "run/banner.h"
#include "run/config_file.h"
#include "run/instance_lock.h"
#include "text/path_tried.h"
#include "text/text.h"
#include "xfer/send_list.h"

#include <cstring>

namespace {

const char SemaphoreName[] = "\\SEM32\\KVO.SEM";

// A complete run that left something to a later run or to the sysop: a node
// skipped, mail or a listed file not handed over, a list not replaced, no lock.
enum : int { EXIT_LEFT_UNHANDLED = 1 };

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

} // namespace

int ReadUserData(TextStream* config, UserFile* record) {
    NodeLines lines;
    ReadNodeLines(config, &lines);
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

int ReadHeader(TextStream* config, UserFile* record) {
    char value[CONFIG_LINE_SIZE];
    unsigned long line = 0;
    ReadConfigValue(config, value, &line);
    int fits = SetField(record->OutboundPrefix, sizeof record->OutboundPrefix, value, line,
                        "OutboundPrefix", "!***\n");
    ReadConfigValue(config, value, &line);
    fits &= SetField(record->NodeRoot, sizeof record->NodeRoot, value, line, "NodeRoot", "!***\n");
    return fits;
}

int WalkNodeList(TextStream* config, UserFile* record) {
    int handled = 1;
    while (!StreamFailed(config)) {
        if (!ReadUserData(config, record)) {
            handled = 0;
            continue;
        }
        ConsoleText("Processing Node ");
        ConsoleText(record->NodeNumber);
        ConsoleEndLine();
        WaitingMoves waiting;
        std::memset(&waiting, 0, sizeof waiting);
        int echo = CollectEchoMail(*record, &waiting);
        if (echo == STEP_FATAL) {
            return STEP_FATAL;
        }
        handled &= echo == STEP_HANDLED;
        handled &= CollectNetMail(*record, &waiting);
        handled &= ProcessSendList(*record, &waiting);
    }
    return handled ? STEP_HANDLED : STEP_LEFT;
}

int RunProgram() {
    UserFile record;
    std::memset(&record, 0, sizeof record);
    InstanceLock lock;
    std::memset(&lock, 0, sizeof lock);
    TextStream config;

    PrintBanner();
    int owned = AcquireInstanceLock(&lock, SemaphoreName);
    if (OpenTextFeed(ConfigName, &config) != 0) {
        ConsoleErrorText("***ERROR: Cannot open KVO.Cfg for read!***\n");
        SayPathTried(ConfigName, 1);
        ReleaseInstanceLock(&lock);
        return 100;
    }
    if (!ReadHeader(&config, &record)) {
        CloseTextStream(&config);
        ReleaseInstanceLock(&lock);
        return 100;
    }
    int walked = WalkNodeList(&config, &record);
    if (walked == STEP_FATAL) {
        // The failure is reported; the lock goes with the process, unreleased.
        return -1;
    }
    ReleaseInstanceLock(&lock);
    CloseTextStream(&config);
    // A run that left anything undone says so to whoever started it.
    return owned && walked == STEP_HANDLED ? 0 : EXIT_LEFT_UNHANDLED;
}
