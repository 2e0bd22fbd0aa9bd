// The users of the system, and the switch of a program started as root to
// the user it is to work as.
//
// POSIX: a program started with effective user 0 (root) switches before it
// opens anything but its current directory (and the user database it looks
// the user up in): the supplementary groups of the user's account, then its
// group, then the user, each as real, effective and saved identity; then it
// makes sure that it cannot switch back. Windows: a process runs with the
// token of the user who started it, and there is nothing to switch: no
// process counts as started as root, and no user is looked up there; nor
// for files kept in memory (the fuzz targets' layer).
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>

enum : std::size_t { USER_NAME_SIZE = 64 };

struct PlatformUser {
    std::uint32_t Id;
    std::uint32_t Group;            // the user's own group
    char Name[USER_NAME_SIZE];      // as the user database has it, else the number
    char GroupName[USER_NAME_SIZE]; // the same for the group
};

// 1 when the process runs with effective user 0.
int PlatformStartedAsRoot();

// The user and group the process works as now.
void PlatformCurrentUser(PlatformUser* user);

enum class UserFound {
    Found,
    Unknown, // no user of that name or number
    Failed,  // the user database could not be read
};

// Finds a user of the system by name, or by number for a text of digits
// alone. On Failed, *code is the system's code.
UserFound PlatformFindUser(const char* name, PlatformUser* user, APIRET* code);
// The same by number.
UserFound PlatformFindUserNumber(std::uint32_t id, PlatformUser* user, APIRET* code);

// The number of the user who owns what the program path names (the current
// directory for ""). 0, or the system's error number.
APIRET PlatformOwnerOf(const char* path, std::uint32_t* owner);

// Switches the process to the user for good: its account's supplementary
// groups, its group, the user. 0, or the system's error number of the step
// that failed; EPERM as well when root could be regained afterwards, which
// leaves the process unfit for any work.
APIRET PlatformSwitchUser(const PlatformUser& user);

// The name of a user or a group, or its number where the database has none.
void PlatformUserName(std::uint32_t id, char* name, std::size_t size);
void PlatformGroupName(std::uint32_t id, char* name, std::size_t size);
