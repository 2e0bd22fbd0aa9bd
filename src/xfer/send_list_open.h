// Finding a node's transfer list for its validation.
#pragma once

#include "text/text_stream.h"

// Opens the list without following a final symbolic link: a link in its
// place is never the list, whatever it leads to, and is left as it is, said
// here (a code that PlatformIsLink knows comes back). 0, or the system's code.
[[nodiscard]] APIRET OpenSendList(const char* listName, TextStream* list);
