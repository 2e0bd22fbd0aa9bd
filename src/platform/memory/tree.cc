/*
 * Keeps directories and files as numbered nodes in the global Memory and turns native paths into
 * places among them. MemoryLocate walks a path from the root or the current directory, and the
 * naming, renaming and exchanging functions work on the MemoryPlace it fills. Names come and go
 * through Attach and MemoryUnlink, which keep link counts, change times and kept walks in step;
 * MemoryExchange rewrites the entries itself. Checks come before changes, since a change once
 * begun is not undone. Number 0 stands for no node, and marks a free slot among the open files.
 */
#include "platform/memory/tree.h"

#include "platform/posix/path.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

enum : std::size_t { NAME_MAX_BYTES = 255 };

// Monday, 1 January 2024, 00:00 UTC: a fixed start, so that every run of an
// input sees the same times.
const std::int64_t START = 1704067200LL * 1000000000LL;

MemoryState Fresh() {
    MemoryState state;
    // Two nodes from the start: number 0 stays unused so that it can mean "none", and number 1 is
    // the root.
    state.Nodes.resize(2);
    MemoryNode& root = state.Nodes[MEMORY_ROOT];
    root.Kind = MemoryKind::Directory;
    root.Device = 1;
    // The root is its own parent, so ".." there stays at the root and needs no special case in the
    // walk.
    root.Parent = MEMORY_ROOT;
    root.Links = 1;
    root.Linkable = 0;
    root.Mode = 0755;
    root.Written = root.Changed = root.Born = START;
    root.OwnMark = 0;
    state.Current = MEMORY_ROOT;
    state.CurrentPath = "/";
    state.Volumes = 1;
    state.Now = START;
    return state;
}

// Gives 0 for a missing name, which no real node has as its number. The map's transparent order
// lets a string_view be searched without building a string.
std::uint32_t Lookup(std::uint32_t directory, std::string_view name) {
    const auto& entries = Memory.Nodes[directory].Entries;
    auto found = entries.find(name);
    return found != entries.end() ? found->second : 0;
}

void DirectoryChanged(std::uint32_t directory) {
    MemoryNode& node = Memory.Nodes[directory];
    node.Written = node.Changed = MemoryTick();
}

// A name of the node came or went: where it is a directory, the walks kept
// may lead elsewhere now.
void NamesChanged(std::uint32_t node) {
    if (Memory.Nodes[node].Kind == MemoryKind::Directory) {
        MemoryForgetWalks();
    }
}

// A name for the node, once every check is passed.
void Attach(std::uint32_t directory, const std::string& name, std::uint32_t node) {
    MemoryNode& file = Memory.Nodes[node];
    ++file.Links;
    // Being named ends the unnamed state for good: if this name goes later, LinkRefused answers
    // ENOENT.
    file.Linkable = 0;
    file.Changed = MemoryTick();
    // emplace leaves an existing entry as it is, so the name must be free by now; otherwise Links
    // would count a name that does not exist.
    Memory.Nodes[directory].Entries.emplace(name, node);
    DirectoryChanged(directory);
    NamesChanged(node);
}

// 0 when the node may get a name in the directory, else why not.
int LinkRefused(std::uint32_t directory, std::uint32_t node) {
    const MemoryNode& file = Memory.Nodes[node];
    if (file.Links == 0 && !file.Linkable) {
        return ENOENT;
    }
    return file.Device != Memory.Nodes[directory].Device ? EXDEV : 0;
}

} // namespace

MemoryState Memory = Fresh();

// Stops at the last name without requiring that it exists: a free name gives 0 with Node 0, so
// that callers can create it. For "/a/b/" with b a directory, Directory is a, Name is "b" and
// Trailing is 1.
int MemoryLocate(const char* native, MemoryPlace* place) {
    place->Name.clear();
    place->Node = 0;
    place->Trailing = 0;
    if (native[0] == 0) {
        return ENOENT;
    }
    std::uint32_t directory = native[0] == '/' ? MEMORY_ROOT : Memory.Current;
    // A kept walk skips the part of the path it covers and replaces the starting directory; with
    // none kept, the walk begins at the first byte.
    const char* at = native + MemoryKnownWalk(native, &directory);
    for (;;) {
        while (*at == '/') {
            ++at;
        }
        if (*at == 0) {
            break; // the path names a directory itself
        }
        const char* end = std::strchr(at, '/');
        std::size_t length = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (length > NAME_MAX_BYTES) {
            return ENAMETOOLONG;
        }
        std::string_view part(at, length);
        at += length;
        // Looks past the separators to tell whether this is the last name, while at stays put so
        // that Trailing can still be read from it.
        const char* rest = at;
        while (*rest == '/') {
            ++rest;
        }
        // These two are not in Entries. As the last part they lead to the break above, so "/a/.."
        // gives the root with an empty Name.
        if (part == "." || part == "..") {
            directory = part == "." ? directory : Memory.Nodes[directory].Parent;
            continue;
        }
        std::uint32_t node = Lookup(directory, part);
        if (*rest == 0) {
            // The kept length ends just before the last name: 3 for "/a/b", which covers "/a/".
            MemoryKeepWalk(native, static_cast<std::size_t>(part.data() - native), directory);
            place->Directory = directory;
            place->Name.assign(part);
            place->Node = node;
            place->Trailing = *at == '/';
            if (place->Trailing && node != 0 && Memory.Nodes[node].Kind != MemoryKind::Directory) {
                return ENOTDIR;
            }
            return 0;
        }
        if (node == 0) {
            return ENOENT;
        }
        if (Memory.Nodes[node].Kind != MemoryKind::Directory) {
            return ENOTDIR;
        }
        directory = node;
    }
    // No entry was looked up here, so Name stays empty; callers that change names test for that
    // first.
    place->Directory = Memory.Nodes[directory].Parent;
    place->Node = directory;
    place->Trailing = 1;
    return 0;
}

int MemoryLocatePath(const char* path, MemoryPlace* place) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return result;
    }
    return MemoryLocate(native, place);
}

// A free name sets *node to 0, while a walk that fails leaves it untouched.
int MemoryEntryAt(const char* path, std::uint32_t* node) {
    MemoryPlace place;
    if (int result = MemoryLocatePath(path, &place)) {
        return result;
    }
    *node = place.Node;
    return place.Node != 0 ? 0 : ENOENT;
}

int MemoryFileAt(const char* path, std::uint32_t* node) {
    if (int result = MemoryEntryAt(path, node)) {
        return result;
    }
    return Memory.Nodes[*node].Kind == MemoryKind::Directory ? EISDIR : 0;
}

int MemoryNoFile(int result) {
    return result == ENOENT || result == ENOTDIR || result == EISDIR;
}

int MemoryDirectoryAt(const char* path, std::uint32_t* directory) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return result;
    }
    MemoryPlace place;
    // MemoryLocate refuses an empty path, so "." stands in for the current directory.
    if (int result = MemoryLocate(native[0] != 0 ? native : ".", &place)) {
        return result;
    }
    if (place.Node == 0) {
        return ENOENT;
    }
    *directory = place.Node;
    return Memory.Nodes[place.Node].Kind == MemoryKind::Directory ? 0 : ENOTDIR;
}

std::int64_t MemoryTick() {
    Memory.Now += 1000;
    return Memory.Now;
}

// Adding to the table may move it, so a reference to a node taken before this call must not be
// used after it.
std::uint32_t MemoryNewNode(MemoryKind kind, std::uint64_t device) {
    MemoryNode node;
    node.Kind = kind;
    node.Device = device;
    node.Parent = 0;
    node.Links = 0;
    node.Linkable = 0;
    node.Mode = kind == MemoryKind::Directory ? 0755 : 0644; // 0777 and 0666 less a umask of 022
    node.Written = node.Changed = node.Born = MemoryTick();
    node.OwnMark = 0;
    Memory.Nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(Memory.Nodes.size() - 1);
}

std::uint32_t MemoryCreateFile(std::uint32_t directory, const std::string& name) {
    std::uint32_t node = MemoryNewNode(MemoryKind::Regular, Memory.Nodes[directory].Device);
    Attach(directory, name, node);
    return node;
}

std::uint32_t MemoryCreateUnnamed(std::uint32_t directory) {
    std::uint32_t node = MemoryNewNode(MemoryKind::Regular, Memory.Nodes[directory].Device);
    Memory.Nodes[node].Linkable = 1;
    return node;
}

int MemoryLink(std::uint32_t directory, const std::string& name, std::uint32_t node) {
    if (Lookup(directory, name) != 0) {
        return EEXIST;
    }
    if (int refused = LinkRefused(directory, node)) {
        return refused;
    }
    Attach(directory, name, node);
    return 0;
}

// A missing name is passed over. The node stays in the table even when Links falls to 0, so a file
// still open keeps its data and the number is not given to another.
void MemoryUnlink(std::uint32_t directory, const std::string& name) {
    auto& entries = Memory.Nodes[directory].Entries;
    auto found = entries.find(name);
    if (found == entries.end()) {
        return;
    }
    // Copied out before the erase, which ends the life of found; NamesChanged still needs the
    // number.
    std::uint32_t node = found->second;
    MemoryNode& file = Memory.Nodes[node];
    --file.Links;
    file.Changed = MemoryTick();
    entries.erase(found);
    DirectoryChanged(directory);
    NamesChanged(node);
}

int MemoryNameNode(std::uint32_t node, const char* native, int replace) {
    MemoryPlace place;
    if (int result = MemoryLocate(native, &place)) {
        return result;
    }
    if (place.Name.empty()) {
        return EEXIST; // a directory itself
    }
    if (place.Trailing) {
        return ENOENT;
    }
    // Without replace, a taken name goes to MemoryLink too, which answers EEXIST.
    if (place.Node == 0 || !replace) {
        return MemoryLink(place.Directory, place.Name, node);
    }
    if (Memory.Nodes[place.Node].Kind == MemoryKind::Directory) {
        return EISDIR;
    }
    if (place.Node == node) {
        return 0;
    }
    // As a link under a fresh name and its rename over the target: either
    // both happen or neither.
    if (int refused = LinkRefused(place.Directory, node)) {
        return refused;
    }
    // The old entry has to go first, since Attach does not overwrite one.
    MemoryUnlink(place.Directory, place.Name);
    Attach(place.Directory, place.Name, node);
    return 0;
}

int MemoryRename(const MemoryPlace& from, const MemoryPlace& to) {
    if (from.Node == 0) {
        return ENOENT;
    }
    if (from.Name.empty() || to.Name.empty()) {
        return EBUSY;
    }
    if (Memory.Nodes[from.Directory].Device != Memory.Nodes[to.Directory].Device) {
        return EXDEV;
    }
    // Two names of one file: both stay and nothing changes, as rename(2) has it.
    if (to.Node == from.Node) {
        return 0;
    }
    if (to.Trailing) {
        return ENOTDIR;
    }
    if (to.Node != 0) {
        if (Memory.Nodes[to.Node].Kind == MemoryKind::Directory) {
            return EISDIR;
        }
        MemoryUnlink(to.Directory, to.Name);
    }
    std::uint32_t node = from.Node;
    // With a single name, Links goes from 1 to 0 and back to 1. Attach is called directly because
    // MemoryLink would refuse a file without names with ENOENT.
    MemoryUnlink(from.Directory, from.Name);
    Attach(to.Directory, to.Name, node);
    return 0;
}

int MemoryExchange(MemoryPlace* one, MemoryPlace* other) {
    if (one->Node == 0 || other->Node == 0) {
        return ENOENT;
    }
    if (one->Name.empty() || other->Name.empty()) {
        return EBUSY;
    }
    if (Memory.Nodes[one->Directory].Device != Memory.Nodes[other->Directory].Device) {
        return EXDEV;
    }
    if (one->Node == other->Node) {
        return 0;
    }
    // Swapped first, so the loop only writes each place's new node: with a on 5 and b on 7, a gets
    // 7 and b gets 5. Link counts stay the same.
    std::swap(one->Node, other->Node);
    MemoryForgetWalks();
    for (const MemoryPlace* place : {one, other}) {
        Memory.Nodes[place->Directory].Entries[place->Name] = place->Node;
        // For a directory this is where ".." leads, so it must follow the move.
        Memory.Nodes[place->Node].Parent = place->Directory;
        Memory.Nodes[place->Node].Changed = MemoryTick();
        DirectoryChanged(place->Directory);
    }
    return 0;
}

PlatformStamp MemoryStampOf(std::uint32_t node) {
    const MemoryNode& file = Memory.Nodes[node];
    PlatformStamp stamp;
    stamp.Identity.Device = file.Device;
    // The number belongs to the node, so it is the same under each of its names and survives a
    // rename.
    stamp.Identity.Number = node;
    stamp.Size = file.Data.size();
    stamp.Written = file.Written;
    stamp.Changed = file.Changed;
    return stamp;
}

void MemoryTouch(std::uint32_t node) {
    MemoryNode& file = Memory.Nodes[node];
    file.Written = file.Changed = MemoryTick();
}

// Takes the lowest free slot: with 0 and 2 in use it returns 1. A new slot may move the table, so
// pointers from MemoryOpenOf do not hold across an open.
std::intptr_t MemoryOpenNode(std::uint32_t node, int reading, int writing, int append) {
    std::size_t slot = 0;
    while (slot < Memory.Open.size() && Memory.Open[slot].Node != 0) {
        ++slot;
    }
    if (slot == Memory.Open.size()) {
        Memory.Open.emplace_back();
    }
    Memory.Open[slot] = {node, 0, reading, writing, append};
    return static_cast<std::intptr_t>(slot);
}

MemoryOpen* MemoryOpenOf(const PlatformFile& file) {
    if (file.Native < 0 || static_cast<std::size_t>(file.Native) >= Memory.Open.size()) {
        return nullptr;
    }
    MemoryOpen* open = &Memory.Open[static_cast<std::size_t>(file.Native)];
    return open->Node != 0 ? open : nullptr;
}

int MemoryNextEntry(std::uint32_t directory, std::string* name, std::uint32_t* node) {
    const auto& entries = Memory.Nodes[directory].Entries;
    // Searches by order, so *name need not exist any more. Shorter names come first: "b" is
    // followed by "aa".
    auto next = entries.upper_bound(*name);
    if (next == entries.end()) {
        return 0;
    }
    *name = next->first;
    *node = next->second;
    return 1;
}
