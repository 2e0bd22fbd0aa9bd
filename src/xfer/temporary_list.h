// The new list of a validation before it takes the list's place: its name,
// where it is written, and what a kill may leave of it.
#pragma once

#include "node/node_names.h"
#include "platform/types.h"
#include "text/text_writer.h"

enum : unsigned {
    TEMPORARY_NAME_SIZE = 15, // eight digits, ".tmp" and the terminator
    TEMPORARY_PLACE_SIZE = OUTBOUND_NAME_SIZE + TEMPORARY_NAME_SIZE,
};

struct TemporaryList {
    char Name[TEMPORARY_NAME_SIZE];   // as the console shows it
    char Place[TEMPORARY_PLACE_SIZE]; // the path it is written under
};

// Creates the new list for listName, unnamed where the system allows, under
// Name in the current directory; where the list lies on another file system,
// under Name beside the list instead, so that it takes the list's place by a
// rename there rather than by a second copy. Draws another Name, a bounded
// number of times, while the one drawn is taken. Clears first, once per run,
// the new lists of KVO's own that a kill left in the current directory and
// in the one chosen.
[[nodiscard]] APIRET CreateTemporaryList(const char* listName, TemporaryList* temporary,
                                         TextWriter* writer);

// A run clears the leftovers of each directory once: a new run, also one in
// the same process, clears them anew.
void ForgetLeftoversCleared();
