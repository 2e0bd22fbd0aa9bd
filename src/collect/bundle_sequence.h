// The sequence character that ends an echomail bundle's name and makes it
// unique in the node's directory.
#pragma once

#include "platform/listing.h"

// The sequence characters in order: '0' to '9', 'A' to 'Z', then '^', '_'
// and '~'. The first comes after 0; 0 comes after the last.
[[nodiscard]] char NextSequence(char sequence);

// Completes candidate, a bundle's path up to its sequence character, with the
// first sequence character whose name nothing in the directory holds, in any
// letter case; 1 when one is free. Otherwise a message says why (every name
// taken, or the directory cannot be listed), ends the console line, and 0
// comes back with candidate as it was. The directory's names are looked at
// through names (see PlatformListKeptNames).
[[nodiscard]] int TakeFreeSequence(const char* nodeNumber, char* candidate, PlatformNames* names);
