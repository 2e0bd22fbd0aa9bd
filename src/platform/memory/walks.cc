// The walk of the last lookup through the directories of its path: while no
// directory gets or loses a name, the next lookup through the same ones goes
// on from where it led ("/Morlo/Nodes/N1/"), as the whole walk would.
#include "platform/memory/tree.h"

#include <cstring>

namespace {

struct KeptWalk {
    char Path[256];     // the path up to its last name, separators included
    std::size_t Length; // 0 when none is kept
    std::uint32_t Directory;
};

KeptWalk Kept;

} // namespace

std::size_t MemoryKnownWalk(const char* native, std::uint32_t* directory) {
    if (Kept.Length == 0) {
        return 0;
    }
    std::size_t at = 0;
    for (; at < Kept.Length; ++at) {
        if (native[at] != Kept.Path[at]) {
            return 0;
        }
    }
    // Only when a name follows: a path that ends there has the kept walk's
    // last directory for its last name, which is looked up in its parent.
    while (native[at] == '/') {
        ++at;
    }
    if (native[at] == 0) {
        return 0;
    }
    *directory = Kept.Directory;
    return Kept.Length;
}

void MemoryKeepWalk(const char* native, std::size_t length, std::uint32_t directory) {
    if (length > 0 && length < sizeof Kept.Path) {
        std::memcpy(Kept.Path, native, length);
        Kept.Length = length;
        Kept.Directory = directory;
    }
}

void MemoryForgetWalks() {
    Kept.Length = 0;
}
