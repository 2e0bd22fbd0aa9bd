// A node's transfer list: one file path per line, optionally behind the
// delete mark "^". AddToXferList appends bare paths.
#pragma once

#include "node/user_file.h"
#include "platform/types.h"

// Appends path to the node's transfer list, creating the list when missing,
// unless some line of it already contains the path. Returns 0 when the list
// names the path now, else the system's code of what failed. The append is
// not flushed: whoever relies on it puts the list on stable storage (its
// directory entry too when *created, given, tells that the append made it).
APIRET AddToXferList(const char* path, const UserFile& record, int* created = nullptr);
