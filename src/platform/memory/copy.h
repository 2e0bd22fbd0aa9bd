// The durable copy into a new file that takes the target's name only once it
// is whole; DosCopy and the placement of a taken file share it.
#pragma once

#include <cstdint>
#include <string>

// Copies the node's data, permission bits and modification time into a new
// file that then takes the native target's name (a file there is replaced
// only with replace, never a directory), carrying record as the record of
// its source. 0 with *made, or the error number: nothing took the name.
int MemoryCopyInto(std::uint32_t source, const char* target, int replace, const std::string& record,
                   std::uint32_t* made);
