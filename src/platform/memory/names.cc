// What names lead to, deleting them, and the system's codes.
#include "platform/files.h"

#include "platform/memory/tree.h"

#include <cerrno>
#include <cstring>

APIRET DosDelete(const char* path) {
    MemoryPlace place;
    if (int result = MemoryLocatePath(path, &place)) {
        return static_cast<APIRET>(result);
    }
    if (place.Node == 0) {
        return ENOENT;
    }
    // A path without a last name leads to a directory itself, so there is no entry to remove.
    if (place.Name.empty() || Memory.Nodes[place.Node].Kind == MemoryKind::Directory) {
        return EISDIR;
    }
    MemoryUnlink(place.Directory, place.Name);
    return 0;
}

APIRET PlatformFlushDirectoryOf(const char* path) {
    MemoryPlace place;
    return static_cast<APIRET>(
        MemoryLocatePath(path, &place)); // nothing to flush: its directory is there
}

APIRET PlatformFlushFile(const char* path) {
    std::uint32_t node = 0;
    // Nothing to write out: it only tells whether a regular file is there.
    return static_cast<APIRET>(MemoryFileAt(path, &node));
}

Existence PlatformNameExistence(const char* path, APIRET* code) {
    *code = 0;
    MemoryPlace place;
    int result = MemoryLocatePath(path, &place);
    // A directory missing on the way means the name is gone as well. Other errors leave it open,
    // and the caller gets their code.
    if (result == ENOENT || result == ENOTDIR) {
        return Existence::Gone;
    }
    if (result != 0) {
        *code = static_cast<APIRET>(result);
        return Existence::Unknown;
    }
    // Any kind of entry counts, a directory too, unlike in PlatformExistence, where only a regular
    // file does.
    return place.Node != 0 ? Existence::There : Existence::Gone;
}

int PlatformOnOneFileSystem(const char* first, const char* second) {
    MemoryPlace one;
    MemoryPlace two;
    if (MemoryLocatePath(first, &one) != 0 || MemoryLocatePath(second, &two) != 0) {
        return 0;
    }
    // The directories that hold the names are compared, so the names themselves need not exist
    // yet. For a volume's root this is the directory it lies in, not the volume.
    return Memory.Nodes[one.Directory].Device == Memory.Nodes[two.Directory].Device;
}

int PlatformFoldsLetterCase() {
    // "a" and "A" are two names here.
    return 0;
}

int PlatformSameFile(const char* first, const char* second) {
    MemoryPlace one;
    MemoryPlace two;
    // Two missing names both have node 0 and would compare equal, hence the test that the first
    // one exists.
    return MemoryLocatePath(first, &one) == 0 && MemoryLocatePath(second, &two) == 0 &&
           one.Node != 0 && one.Node == two.Node;
}

APIRET PlatformEntryIdentity(const char* path, PlatformIdentity* identity) {
    std::uint32_t node = 0;
    if (int result = MemoryEntryAt(path, &node)) {
        return static_cast<APIRET>(result);
    }
    *identity = MemoryStampOf(node).Identity;
    return 0;
}

// A directory is no error here: it gives its identity with plain 0. After an error the identity is
// not set.
APIRET PlatformEntryLook(const char* path, PlatformIdentity* identity, int* plain) {
    *plain = 0;
    std::uint32_t node = 0;
    if (int result = MemoryEntryAt(path, &node)) {
        return static_cast<APIRET>(result);
    }
    *identity = MemoryStampOf(node).Identity;
    *plain = Memory.Nodes[node].Kind == MemoryKind::Regular ? ENTRY_PLAIN : 0;
    return 0;
}

Existence PlatformStillReadable(const char* path, APIRET* code) {
    // No file is ever refused to a reader here, so being there as a regular file is enough.
    return PlatformExistence(path, code);
}

APIRET PlatformTargetIdentity(const char* path, PlatformIdentity* identity) {
    return PlatformEntryIdentity(path, identity); // no links here
}

// Returns 0 even for a path that leads nowhere, and sets neither the identity nor the name buffer;
// callers may use those only when throughLink is set.
APIRET PlatformFinalEntry(const char*, PlatformIdentity*, char*, std::size_t, int* throughLink) {
    *throughLink = 0; // no links here
    return 0;
}
