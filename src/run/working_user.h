// Whom a run works as. Started by an ordinary user, as that user. Started as
// root, as the user KVO_USER names (by name or number), else as the owner of
// the current directory, the host's own; where that is root as well, as root,
// but only while no one but root can write the host: the outbound directory
// and KVO.Cfg, and every directory on their way. Otherwise it does no work.
// A run says why on standard error and --check in a PROBLEM line, in the
// same words, which these functions alone write.
#pragma once

#include "platform/path_writers.h"
#include "platform/user_switch.h"

#include <cstddef>

enum : std::size_t { WORK_WORDS_SIZE = 4600 }; // room for a file-system path

enum class WorkAs {
    Self,        // not started as root: nothing is switched
    Switch,      // to User
    Root,        // KVO_USER names root
    RootIfAlone, // the current directory's owner is root: who can write the host decides
    HostRoot,    // as root, as nobody else can write the host
    Refused,     // Words say why, and what to set
};

struct WorkingUser {
    WorkAs Choice;
    // Started as root: whom the run works as, once chosen; root by its
    // numbers alone, its names not looked up.
    PlatformUser User;
    int Named; // 1 when KVO_USER names the user
    char Words[WORK_WORDS_SIZE];
};

// Chooses as far as that can be done before KVO.Cfg is read.
void ChooseWorkingUser(WorkingUser* working);

// For RootIfAlone: HostRoot where no one but root can write KVO.Cfg (the
// current directory, where it is missing) and the outbound directory of the
// prefix (none given when KVO.Cfg does not name one), with every directory on
// their way; else Refused.
void ChooseForHost(const char* outboundPrefix, WorkingUser* working);

// For HostRoot, once KVO.Cfg's header is read: Refused where someone but root
// can write the directory of the node directories (nodeRoot, none given when
// KVO.Cfg does not name one) or the address list, or a directory on their
// way: a run as root would place mail where they lead, and print what the
// address list holds.
void ChooseForNodes(const char* nodeRoot, WorkingUser* working);

// For Switch: switches the process to the user; Refused when it could not.
void SwitchToWorkingUser(WorkingUser* working);

// Who else can write a path: "every user can write /srv/bbs (mode 0777)",
// "group bbs can write ... (mode 0775)", "user alice owns ...".
void DescribeWriters(const PlatformWriters& found, char* words, std::size_t size);
