// A node's transfer list: one file path per line, optionally behind the
// delete mark "^". AddToXferList appends bare paths.
#pragma once

#include "node/user_file.h"
#include "platform/types.h"
#include "xfer/kept_list.h"

// Appends path to the node's transfer list, creating the list when missing,
// unless some line of it already contains the path. Returns 0 when the list
// names the path now, else the system's code of what failed; a code that
// PlatformIsBeingWritten knows when another program is writing the list's
// last line still, which an append would end before its writer did. The append is
// not flushed: whoever relies on it puts the list on stable storage (its
// directory entry too when *created, given, tells that the append made it).
[[nodiscard]] APIRET AddToXferList(const char* path, const UserFile& record,
                                   int* created = nullptr);

// As AddToXferList, but where the list is there, can be read to its end,
// ends in a whole line and lacks the path, nothing is written: *later is set
// then, and the node's validation, which rewrites the list, writes the line
// into the new one (or, where it writes none, ConfirmInList appends it). The
// report of the append comes now in either case.
// The list is looked at through kept, and stays open there for the next look.
[[nodiscard]] APIRET AddToXferListOrLater(const char* path, const UserFile& record, int* created,
                                          int* later, KeptList* kept);

// Appends path to the list of that name where the list, as it stands, can be
// read and lacks it (also where the list is gone); a list that cannot be read
// is trusted to hold what was appended before, with appended. Without it
// (the line was left to a validation that wrote no list), it is appended
// there too, and not reported again. As AddToXferList otherwise.
[[nodiscard]] APIRET ConfirmInList(const char* path, const char* listName, int* created,
                                   int appended);

// 0 when the list, as it stands, can be read and lacks path (also where it is
// gone); 1 when it names path, or may (it cannot be read, or ends in a line
// that another program is still writing).
[[nodiscard]] int ListMayName(const char* listName, const char* path);
