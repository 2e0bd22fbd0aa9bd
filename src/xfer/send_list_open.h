// Finding a node's transfer list for its validation.
#pragma once

#include "xfer/kept_list.h"

// Opens the list without following a final symbolic link: a link in its
// place is never the list, whatever it leads to, and is left as it is, said
// here (a code that PlatformIsLink knows comes back). The list kept open by
// the node's looks serves while its name still leads to it. 0, or the
// system's code.
[[nodiscard]] APIRET OpenSendList(const char* listName, KeptList* list);
