// The names in a directory, for a new name that must differ from every one
// there in more than letter case.
#pragma once

#include "platform/types.h"

// Hands every name in the directory (the current one when the text is empty)
// to each, "." and ".." left out; each returns 0 to stop early. Returns 0, or
// the system's error number when the directory cannot be listed to its end
// (PlatformIsMissing tells a directory that is not there).
[[nodiscard]] APIRET PlatformListNames(const char* directory,
                                       int (*each)(const char* name, void* context), void* context);

// What a failure leaves behind: nothing; it only looks. Names handed on
// before a failure were there; its code says the rest is unknown, never none.
