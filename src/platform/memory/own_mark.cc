// The program's mark on its own scratch files, and the access a new list
// takes from the old one.
#include "platform/files.h"

#include "platform/memory/tree.h"

#include <cerrno>

// The mark sits on the node, not on the open file, so it outlasts the close and holds under each
// name the node has.
void PlatformMarkOwn(const PlatformFile& file) {
    if (MemoryOpen* open = MemoryOpenOf(file)) {
        Memory.Nodes[open->Node].OwnMark = 1;
        Memory.Nodes[open->Node].Changed = MemoryTick();
    }
}

void PlatformUnmarkOwn(const PlatformFile& file) {
    MemoryOpen* open = MemoryOpenOf(file);
    // An unmarked file is left alone, so its Changed time, and with it its stamp, stays as it was.
    if (open != nullptr && Memory.Nodes[open->Node].OwnMark) {
        Memory.Nodes[open->Node].OwnMark = 0;
        Memory.Nodes[open->Node].Changed = MemoryTick();
    }
}

APIRET PlatformCopyAccess(const PlatformFile& model, const PlatformFile& file) {
    MemoryOpen* from = MemoryOpenOf(model);
    MemoryOpen* to = MemoryOpenOf(file);
    if (from == nullptr || to == nullptr) {
        return EBADF;
    }
    // Only the permission bits pass over. The tick makes a stamp taken of this file before differ
    // from one taken now.
    Memory.Nodes[to->Node].Mode = Memory.Nodes[from->Node].Mode;
    Memory.Nodes[to->Node].Changed = MemoryTick();
    return 0;
}

void PlatformClearOwnLeftovers(const char* directory, int (*wanted)(const char*)) {
    std::uint32_t folder = 0;
    if (MemoryDirectoryAt(directory, &folder) != 0) {
        return;
    }
    std::string name;
    std::uint32_t node = 0;
    // Each step searches anew from the last name, so the unlink below does not upset the walk.
    while (MemoryNextEntry(folder, &name, &node)) {
        if (wanted(name.c_str()) && Memory.Nodes[node].Kind == MemoryKind::Regular &&
            Memory.Nodes[node].OwnMark) {
            MemoryUnlink(folder, name);
        }
    }
}
