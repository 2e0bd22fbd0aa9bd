// The node's transfer list kept open from one look at it to the next within
// the node's steps: while its name still leads to the file read, the next
// look reads it again from its start without another open (and, where it
// fits in one read, without reading again what was read).
#pragma once

#include "platform/taken_file.h"
#include "text/text_stream.h"

struct KeptList {
    TextStream Stream;
    PlatformStamp Stamp; // which file Stream reads, and as it was when read, where Known
    int Known;
};

// Opens the list of that name as OpenTextStreamNoFollow does, to be read
// from its start in kept->Stream: the kept file, where the name still leads
// to it (read again from the buffer only while its stamp tells no change),
// else the file under the name (the kept one closed). 0, or the system's
// code of the open.
[[nodiscard]] APIRET OpenKeptList(const char* listName, KeptList* kept);

// Ends a look: the list stays open for the next one where an open file does
// not keep other programs from replacing it; elsewhere it is closed.
void EndListLook(KeptList* kept);

void CloseKeptList(KeptList* kept);
