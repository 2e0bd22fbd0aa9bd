// The names in a directory, for a new name that must differ from every one
// there in more than letter case.
#pragma once

#include "platform/types.h"

#include <string>

// Hands every name in the directory (the current one when the text is empty)
// to each, "." and ".." left out; each returns 0 to stop early. Returns 0, or
// the system's error number when the directory cannot be listed to its end
// (PlatformIsMissing tells a directory that is not there).
[[nodiscard]] APIRET PlatformListNames(const char* directory,
                                       int (*each)(const char* name, void* context), void* context);

// A directory's names as one listing found them, kept for the looks at it
// that follow within one step, where nothing else is to change it: a name
// that the program places there meanwhile is added (one whose file went
// again may stay). A directory of more names than are kept is listed again
// by every look.
struct PlatformNames {
    std::string Directory; // the directory listed, as the program forms it
    int Kept;              // its names are in Names
    APIRET Result;         // what its listing returned
    std::string Names;     // each name with its terminator
};

// PlatformListNames through names: the first look at a directory lists it
// and keeps its names, a look at it again hands on the names kept. Without
// names (null), the directory is listed.
[[nodiscard]] APIRET PlatformListKeptNames(const char* directory, PlatformNames* names,
                                           int (*each)(const char* name, void* context),
                                           void* context);

// Adds the name of path, a file placed in the directory whose names are kept.
void PlatformKeepPlaced(PlatformNames* names, const char* path);

// 1 when a listing shows every name that a file could not take, so that a
// name it lacks was free when it was made; 0 where some names stay hidden
// from it (Wine leaves out a link that leads nowhere).
[[nodiscard]] int PlatformListingShowsEveryName();

// What a failure leaves behind: nothing; it only looks. Names handed on
// before a failure were there; its code says the rest is unknown, never none.
