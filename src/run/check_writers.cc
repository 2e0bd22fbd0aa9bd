/*
 * Works out, for --check, which user a run would work as and who besides that user can write to a
 * directory. ChooseRunsAs has to come first: it leaves the user in report->RunsAs, against which
 * CheckOtherWriters then measures the directory it is given. The WorkingUser it fills holds the
 * choice that CheckStartedAsRoot puts into words. Both Check functions build their text in static
 * buffers, so neither may be entered twice at once.
 */
#include "run/check_writers.h"

#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"

namespace {

// Appends "user bbs (uid 1001, group bbs)".
void UserWords(const PlatformUser& user, char* words, std::size_t size) {
    // 20 digits, the longest 64-bit unsigned number, and the terminator.
    char number[21];
    FormatDecimal(number, user.Id);
    AppendTextThatFits(words, size, "user ");
    AppendTextThatFits(words, size, user.Name);
    AppendTextThatFits(words, size, " (uid ");
    AppendTextThatFits(words, size, number);
    AppendTextThatFits(words, size, ", group ");
    AppendTextThatFits(words, size, user.GroupName);
    AppendTextThatFits(words, size, ")");
}

} // namespace

void ChooseRunsAs(const char* outboundPrefix, WorkingUser* working, CheckReport* report) {
    ChooseWorkingUser(working);
    ChooseForHost(outboundPrefix, working);
    if (working->Choice == WorkAs::Self) {
        PlatformCurrentUser(&report->RunsAs);
        return;
    }
    if (working->Choice == WorkAs::Switch) {
        report->RunsAs = working->User;
        return;
    }
    // Each choice other than Self and Switch is shown as root: the names are looked up for id 0,
    // and an Id of 0 is what CheckOtherWriters takes as the sign for its stricter wording.
    report->RunsAs = {};
    PlatformUserName(0, report->RunsAs.Name, sizeof report->RunsAs.Name);
    PlatformGroupName(0, report->RunsAs.GroupName, sizeof report->RunsAs.GroupName);
}

void CheckStartedAsRoot(const WorkingUser& working, CheckReport* report) {
    // Self has nothing to tell here, so the Self label in the switch below is not reached.
    if (working.Choice == WorkAs::Self) {
        return;
    }
    SayValue(0, "started as", "root");
    // The 200 extra characters take the fixed text around the variable part; the lead-in before
    // working.Words, for instance, is 64 characters long.
    static char words[WORK_WORDS_SIZE + 200];
    switch (working.Choice) {
    case WorkAs::Switch:
        CopyTextThatFits(words, sizeof words, "KVO is started as root: a run switches to ");
        UserWords(working.User, words, sizeof words);
        AppendTextThatFits(words, sizeof words,
                           working.Named ? ", whom KVO_USER names"
                                         : ", the current directory's owner");
        AppendTextThatFits(words, sizeof words, ", and this check reads with root's rights");
        break;
    case WorkAs::Root:
        CopyTextThatFits(words, sizeof words,
                         "KVO is started as root, and a run works as root, as KVO_USER names root");
        break;
    case WorkAs::HostRoot:
    case WorkAs::RootIfAlone:
        CopyTextThatFits(
            words, sizeof words,
            "KVO is started as root, and a run works as root, as no one else can write "
            "KVO.Cfg, the outbound directory, the directory of the node directories and the "
            "address list; run it as the BBS's user, or name that user in KVO_USER");
        break;
    case WorkAs::Refused:
    case WorkAs::Self:
        CopyTextThatFits(words, sizeof words,
                         "KVO is started as root, and a run does no work (exit code 100): ");
        AppendTextThatFits(words, sizeof words, working.Words);
        break;
    }
    SayProblem(report, 2, words);
}

void CheckOtherWriters(const char* directory, CheckReport* report) {
    static PlatformWriters found;
    APIRET looked = PlatformFindOtherWriters(directory, report->RunsAs, &found);
    // Silent only when the lookup succeeded and found nobody. A lookup that failed is reported
    // too, with its error text in place of the writers.
    if (looked == 0 && found.Kind == OtherWriter::None) {
        return;
    }
    static char words[WORK_WORDS_SIZE];
    CopyTextThatFits(words, sizeof words, "others than ");
    AppendTextThatFits(words, sizeof words, report->RunsAs.Name);
    // The group is named only for a user other than root: "others than bbs and group bbs can write
    // here: ", but "others than root can write here: ".
    if (report->RunsAs.Id != 0) {
        AppendTextThatFits(words, sizeof words, " and group ");
        AppendTextThatFits(words, sizeof words, report->RunsAs.GroupName);
    }
    static char who[WORK_WORDS_SIZE];
    if (looked != 0) {
        CopyTextThatFits(who, sizeof who, PlatformErrorText(looked));
        AppendTextThatFits(words, sizeof words, " may write here; that cannot be told: ");
    } else {
        DescribeWriters(found, who, sizeof who);
        AppendTextThatFits(words, sizeof words, " can write here: ");
    }
    if (report->RunsAs.Id == 0) {
        SayProblem(report, 2, words, who);
        return;
    }
    // Goes straight to the console and not through SayProblem, which keeps the warning out of the
    // problems counted in report.
    ConsoleText("  warning: ");
    ConsoleText(words);
    ConsoleText(who);
    ConsoleEndLine();
}
