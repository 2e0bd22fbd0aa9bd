/*
 * Builds a tree of files in memory, saves and restores it, and walks it, all from outside the
 * program that uses it. The functions that take a path resolve it with MemoryLocate, and those
 * that change something work directly on the shared Memory state. Making a directory, changing the
 * current one and restoring also call MemoryForgetWalks, since paths walked before may lead
 * elsewhere afterwards. A MemoryRestore puts back the state of the latest MemorySave, so the save
 * has to come first.
 */
#include "platform/memory/host.h"

#include "platform/memory/tree.h"

#include <cerrno>

namespace {

MemoryState Kept;

void ListBelow(std::uint32_t directory, MemoryEachFile each, void* context) {
    std::string name;
    std::uint32_t node = 0;
    while (MemoryNextEntry(directory, &name, &node)) {
        const MemoryNode& file = Memory.Nodes[node];
        if (file.Kind == MemoryKind::Directory) {
            // Each level has its own name and node, so the walk below does not disturb this one.
            // Only the last name is handed on: files of the same name in two directories look
            // alike to each.
            ListBelow(node, each, context);
        } else {
            each(name.c_str(), file.Data.data(), file.Data.size(), context);
        }
    }
}

} // namespace

int MemoryMakeDirectory(const char* path, int ownVolume) {
    MemoryPlace place;
    if (int result = MemoryLocate(path, &place)) {
        return result;
    }
    if (place.Node != 0 || place.Name.empty()) {
        return EEXIST;
    }
    // Volumes are told apart by this number alone; PlatformOnOneFileSystem compares it.
    std::uint64_t device = ownVolume ? ++Memory.Volumes : Memory.Nodes[place.Directory].Device;
    std::uint32_t node = MemoryNewNode(MemoryKind::Directory, device);
    // A volume's root lies in a directory of another volume: no link could put it there.
    MemoryNode& made = Memory.Nodes[node];
    // MemorySetCurrentDirectory climbs by Parent to form the path.
    made.Parent = place.Directory;
    made.Links = 1;
    Memory.Nodes[place.Directory].Entries.emplace(place.Name, node);
    MemoryForgetWalks();
    return 0;
}

int MemoryWriteFile(const char* path, const char* bytes, std::size_t size) {
    MemoryPlace place;
    if (int result = MemoryLocate(path, &place)) {
        return result;
    }
    if (place.Name.empty() ||
        (place.Node != 0 && Memory.Nodes[place.Node].Kind != MemoryKind::Regular)) {
        return EISDIR;
    }
    // A file already there keeps its node, so opens of it see the new bytes.
    std::uint32_t node =
        place.Node != 0 ? place.Node : MemoryCreateFile(place.Directory, place.Name);
    Memory.Nodes[node].Data.assign(bytes, size);
    MemoryTouch(node);
    return 0;
}

int MemorySetCurrentDirectory(const char* path) {
    MemoryPlace place;
    if (int result = MemoryLocate(path, &place)) {
        return result;
    }
    // A missing directory gives ENOTDIR too, not ENOENT.
    if (place.Node == 0 || Memory.Nodes[place.Node].Kind != MemoryKind::Directory) {
        return ENOTDIR;
    }
    // The path from the root, for the reports that show the current directory.
    std::string from;
    // Climbs to the root, putting each name in front: for "/Morlo/Nodes" from is "/Nodes", then
    // "/Morlo/Nodes". For the root itself the loop does not run and from stays empty.
    for (std::uint32_t at = place.Node; at != MEMORY_ROOT; at = Memory.Nodes[at].Parent) {
        const auto& entries = Memory.Nodes[Memory.Nodes[at].Parent].Entries;
        for (const auto& entry : entries) {
            if (entry.second == at) {
                from = "/" + entry.first + from;
            }
        }
    }
    Memory.Current = place.Node;
    Memory.CurrentPath = from.empty() ? "/" : from;
    MemoryForgetWalks();
    return 0;
}

void MemorySave() {
    Kept = Memory;
    // Cleared in the copy only: files open now stay open until a restore.
    Kept.Open.clear();
}

void MemoryRestore() {
    Memory = Kept;
    MemoryForgetWalks();
}

void MemoryListTree(const char* directory, MemoryEachFile each, void* context) {
    MemoryPlace place;
    // A path that leads to no directory lists nothing and reports no error.
    if (MemoryLocate(directory, &place) == 0 && place.Node != 0 &&
        Memory.Nodes[place.Node].Kind == MemoryKind::Directory) {
        ListBelow(place.Node, each, context);
    }
}
