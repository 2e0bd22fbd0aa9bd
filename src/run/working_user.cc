/*
 * Decides under which user the process may work, in stages that hand their result on in
 * WorkingUser's Choice. ChooseWorkingUser comes first, as it clears the record. ChooseForHost then
 * settles RootIfAlone, ChooseForNodes looks further at HostRoot, and SwitchToWorkingUser acts on
 * Switch. Each later stage returns at once for any other Choice, so a refusal stays in place with
 * its Words.
 */
#include "run/working_user.h"

#include "address/bundle_name.h"
#include "node/user_file.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "run/config_file.h"
#include "run/config_problems.h"
#include "text/text.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

const char UserSetting[] = "KVO_USER";
const char WhatToSet[] = "; set KVO_USER to the user KVO is to work as";

// Starts Words afresh and joins up to four pieces. A caller with more to say appends it
// afterwards, since a second call would replace the first text.
void Refuse(WorkingUser* working, const char* first, const char* second = "",
            const char* third = "", const char* fourth = "") {
    working->Choice = WorkAs::Refused;
    CopyTextThatFits(working->Words, sizeof working->Words, first);
    for (const char* more : {second, third, fourth}) {
        AppendTextThatFits(working->Words, sizeof working->Words, more);
    }
}

// Root by its numbers; nothing that a run or a check says of root takes its
// names from here, so they are not looked up.
void Root(PlatformUser* user) {
    std::memset(user, 0, sizeof *user);
}

// 1 when a look at who else can write the path found nobody; else Refused.
int OnlyRootWrites(const char* path, const char* what, WorkingUser* working) {
    PlatformUser root;
    Root(&root); // the look goes by numbers alone
    // One static object serves every call, so two threads must not be in here at once.
    static PlatformWriters found;
    // Failing to find out counts as a refusal, not as nobody found; otherwise an unreadable path
    // would let the run go on as root.
    if (APIRET result = PlatformFindOtherWriters(path, root, &found)) {
        Refuse(working, "who else can write ", what,
               " cannot be told: ", PlatformErrorText(result));
        AppendTextThatFits(working->Words, sizeof working->Words, WhatToSet);
        return 0;
    }
    if (found.Kind == OtherWriter::None) {
        return 1;
    }
    // Choice is set directly instead of through Refuse, which would overwrite the description just
    // written. DescribeWriters itself starts Words afresh, so it has to come before the two
    // appends.
    DescribeWriters(found, working->Words, sizeof working->Words);
    working->Choice = WorkAs::Refused;
    AppendTextThatFits(working->Words, sizeof working->Words,
                       ": KVO does not work as root where others can write");
    AppendTextThatFits(working->Words, sizeof working->Words, WhatToSet);
    return 0;
}

} // namespace

void ChooseWorkingUser(WorkingUser* working) {
    // Leaves Words empty and Named 0, which the paths that refuse nothing rely on.
    std::memset(working, 0, sizeof *working);
    if (!PlatformStartedAsRoot()) {
        working->Choice = WorkAs::Self; // nothing looked up: a run goes on as ever
        return;
    }
    const char* named = PlatformSetting(UserSetting);
    APIRET code = 0;
    UserFound found = UserFound::Unknown;
    // A KVO_USER that is set but empty counts as not set, and the directory's owner decides.
    if (named != nullptr && named[0] != 0) {
        working->Named = 1;
        found = PlatformFindUser(named, &working->User, &code);
        if (found == UserFound::Unknown) {
            Refuse(working, "KVO_USER names no user of this system (\"", named, "\")", WhatToSet);
            return;
        }
    } else {
        std::uint32_t owner = 0;
        if (APIRET result = PlatformOwnerOf("", &owner)) {
            Refuse(working,
                   "the current directory's owner cannot be told: ", PlatformErrorText(result),
                   WhatToSet);
            return;
        }
        // Root as owner cannot be settled yet: the directories to look at are named in KVO.Cfg.
        // The choice stays open until ChooseForHost.
        if (owner == 0) {
            working->Choice = WorkAs::RootIfAlone;
            Root(&working->User);
            return;
        }
        found = PlatformFindUserNumber(owner, &working->User, &code);
        if (found == UserFound::Unknown) {
            // FormatDecimal asks for 21 characters whatever the value, though a 32-bit number has
            // at most 10 digits.
            char number[21];
            FormatDecimal(number, owner);
            Refuse(working, "the current directory's owner (user ", number,
                   ") is no user of this system", WhatToSet);
            return;
        }
    }
    // Both lookups come here when the database failed. Unknown was handled in each branch because
    // its message differs.
    if (found == UserFound::Failed) {
        Refuse(working, "the user database cannot be read: ", PlatformErrorText(code), WhatToSet);
        return;
    }
    // Goes by number, so any name with id 0 gives Root, while id 1000 gives Switch. Root chosen
    // this way skips the looks at other writers, as ChooseForHost acts on RootIfAlone alone.
    working->Choice = working->User.Id == 0 ? WorkAs::Root : WorkAs::Switch;
}

// HostRoot is set only after the last look has passed; a look that fails has already set Refused
// and its Words, so returning is enough.
void ChooseForHost(const char* outboundPrefix, WorkingUser* working) {
    if (working->Choice != WorkAs::RootIfAlone) {
        return;
    }
    if (!OnlyRootWrites(ConfigName, "KVO.Cfg", working)) {
        return;
    }
    if (outboundPrefix != nullptr) {
        char directory[PREFIX_FIELD_SIZE];
        OutboundDirectoryOf(outboundPrefix, directory);
        if (!OnlyRootWrites(directory, "the outbound directory", working)) {
            return;
        }
    }
    working->Choice = WorkAs::HostRoot;
}

// Starts from HostRoot and can only take it away. The address list is looked at even when nodeRoot
// is null, and the result of that last look can be dropped because a failure is already recorded
// in Choice.
void ChooseForNodes(const char* nodeRoot, WorkingUser* working) {
    if (working->Choice != WorkAs::HostRoot) {
        return;
    }
    if (nodeRoot != nullptr) {
        char directory[PREFIX_FIELD_SIZE];
        OutboundDirectoryOf(nodeRoot, directory);
        if (!OnlyRootWrites(directory, "the directory of the node directories", working)) {
            return;
        }
    }
    (void)OnlyRootWrites(AddressList, "the address list", working); // Refused, said, where not
}

// On success Choice remains Switch, so a second call would ask the platform to switch again.
void SwitchToWorkingUser(WorkingUser* working) {
    if (working->Choice != WorkAs::Switch) {
        return;
    }
    if (APIRET result = PlatformSwitchUser(working->User)) {
        Refuse(working, "KVO cannot switch to user ", working->User.Name, ": ",
               PlatformErrorText(result));
        AppendTextThatFits(working->Words, sizeof working->Words,
                           "; run it as that user, or set KVO_USER to another");
    }
}

// Replaces what words held. An owner is reported without the mode and returns early; the other
// kinds share the ending that shows the mode. OnlyRootWrites handles None before calling, so that
// label only completes the switch.
void DescribeWriters(const PlatformWriters& found, char* words, std::size_t size) {
    char name[USER_NAME_SIZE];
    char mode[16];
    // Octal with at least four digits, as file modes are usually written: the value 509 becomes
    // 0775.
    std::snprintf(mode, sizeof mode, "%04o", found.Mode);
    switch (found.Kind) {
    case OtherWriter::Owner:
        PlatformUserName(found.Owner, name, sizeof name);
        CopyTextThatFits(words, size, "user ");
        AppendTextThatFits(words, size, name);
        AppendTextThatFits(words, size, " owns ");
        AppendTextThatFits(words, size, found.Path);
        return;
    case OtherWriter::Group:
        PlatformGroupName(found.Group, name, sizeof name);
        CopyTextThatFits(words, size, "group ");
        AppendTextThatFits(words, size, name);
        break;
    case OtherWriter::Everyone:
    case OtherWriter::None:
        CopyTextThatFits(words, size, "every user");
        break;
    }
    AppendTextThatFits(words, size, " can write ");
    AppendTextThatFits(words, size, found.Path);
    AppendTextThatFits(words, size, " (mode ");
    AppendTextThatFits(words, size, mode);
    AppendTextThatFits(words, size, ")");
}
