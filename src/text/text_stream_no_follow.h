// Text files of the program's own that others may write beside it (the
// transfer lists), read without following a final symbolic link.
#pragma once

#include "text/text_stream.h"

// Opens an existing text file for reading as OpenTextStream does, but a final
// symbolic link is not followed: it fails with a code that PlatformIsLink
// knows.
APIRET OpenTextStreamNoFollow(const char* path, TextStream* stream);
