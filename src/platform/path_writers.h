// Who besides one user can write where a path leads, so that a run as root
// never follows what another user planted, and --check can say who may.
#pragma once

#include "platform/file_system.h"
#include "platform/user_switch.h"

#include <cstdint>

enum class OtherWriter {
    None,
    Owner,    // another user than the one asked for, or root, owns it
    Group,    // its group may write it, and that group is not the user's own
    Everyone, // every user may write it
};

struct PlatformWriters {
    OtherWriter Kind;
    char Path[FILE_SYSTEM_PATH_SIZE]; // the file-system path of what they may write
    std::uint32_t Owner;
    std::uint32_t Group;
    unsigned Mode; // its permission bits, the sticky bit among them
};

// Looks at every directory through which the program path's name is looked
// up, from the system's root, symbolic links followed as the system follows
// them, and at what it names (a directory, or a file: "" is the current
// directory). Others than user (and root) may write one when another user
// owns it, when a group may write it that is not the user's own (for root:
// any group), or when every user may. In a directory on the way, a sticky bit
// guards the names in it from others, so group or every user's write right
// does not count there; in what the path names, where others could make a
// name that is free, it always counts. Where a part of the path is not there,
// the directory in which it would be made counts as what the path names.
// Reports the first one found from the root (Kind None when there is none).
// Returns 0, or the system's error number where the look could not go on
// (no search right, a loop of links). Windows: access lists are not looked
// at, and every answer is None; so it is for files kept in memory.
APIRET PlatformFindOtherWriters(const char* path, const PlatformUser& user, PlatformWriters* found);
