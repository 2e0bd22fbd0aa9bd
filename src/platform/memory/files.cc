// Open files in memory: opens, reads and writes, and the writers that a
// single process never meets.
#include "platform/files.h"

#include "platform/memory/tree.h"
#include "platform/posix/path.h"

#include <cerrno>
#include <cstring>

// What file held is closed first, so it ends up closed when the open fails. It must therefore be
// set to a valid or closed state before the call.
APIRET PlatformOpenRead(const char* path, PlatformFile* file) {
    PlatformDiscard(file);
    std::uint32_t node = 0;
    if (int result = MemoryFileAt(path, &node)) {
        return static_cast<APIRET>(result);
    }
    // The three flags are reading, writing and appending, here and in the opens below.
    file->Native = MemoryOpenNode(node, 1, 0, 0);
    return 0;
}

APIRET PlatformOpenReadNoFollow(const char* path, PlatformFile* file) {
    return PlatformOpenRead(path, file); // no links here to follow
}

Existence PlatformExistence(const char* path, APIRET* code, PlatformIdentity* identity) {
    *code = 0;
    std::uint32_t node = 0;
    int result = MemoryFileAt(path, &node);
    // A missing name and a directory in the file's place both come out as Gone with code 0; only
    // other errors make the answer Unknown.
    if (MemoryNoFile(result)) {
        return Existence::Gone; // only a regular file counts as a file
    }
    if (result != 0) {
        *code = static_cast<APIRET>(result);
        return Existence::Unknown;
    }
    // The identity is optional and is filled in only when the file is there.
    if (identity != nullptr) {
        *identity = MemoryStampOf(node).Identity;
    }
    return Existence::There;
}

APIRET PlatformOpenFeed(const char* path, PlatformFile* file) {
    return PlatformOpenRead(path, file); // no pipes here: a feed is a regular file
}

APIRET PlatformOpenScratch(PlatformFile* file) {
    PlatformDiscard(file);
    // The node gets no name, so no listing shows it; the current directory only says where it is
    // made.
    std::uint32_t node = MemoryCreateUnnamed(Memory.Current);
    Memory.Nodes[node].Mode = 0600;
    file->Native = MemoryOpenNode(node, 1, 1, 0);
    return 0;
}

APIRET PlatformOpenWrite(const char* path, int mode, PlatformFile* file, int* created) {
    PlatformDiscard(file);
    if (created != nullptr) {
        *created = 0;
    }
    MemoryPlace place;
    if (int result = MemoryLocatePath(path, &place)) {
        return static_cast<APIRET>(result);
    }
    // Every mode but CREATE_EXCLUSIVE opens a file that is there and appends to it.
    int append = mode != CREATE_EXCLUSIVE;
    if (place.Node != 0) {
        // Tested before the kind, so an exclusive create answers EEXIST for a directory too.
        if (!append) {
            return EEXIST;
        }
        if (Memory.Nodes[place.Node].Kind == MemoryKind::Directory) {
            return EISDIR;
        }
        // The data stays, and created stays 0, so the caller can tell that the file is not its own
        // new one.
        file->Native = MemoryOpenNode(place.Node, 1, 1, 1);
        return 0;
    }
    // PlatformCreateUnnamed answers this same case with ENOENT.
    if (place.Trailing) {
        return EISDIR;
    }
    // A new file: written only, unless it is to be appended to.
    file->Native = MemoryOpenNode(MemoryCreateFile(place.Directory, place.Name), append, 1, append);
    if (created != nullptr) {
        *created = 1;
    }
    return 0;
}

APIRET PlatformCreateUnnamed(const char* path, PlatformFile* file, int* named) {
    PlatformDiscard(file);
    *named = 1;
    MemoryPlace place;
    if (int result = MemoryLocatePath(path, &place)) {
        return static_cast<APIRET>(result);
    }
    // This looks at the name but does not reserve it; PlatformGiveName has to meet the case that
    // it was taken since.
    if (place.Node != 0) {
        return EEXIST; // the name it is to take is somebody's
    }
    if (place.Trailing) {
        return ENOENT;
    }
    // Made in the directory of its later name, and so on that directory's volume, because a name
    // cannot be given across volumes.
    file->Native = MemoryOpenNode(MemoryCreateUnnamed(place.Directory), 0, 1, 0);
    *named = 0;
    return 0;
}

APIRET PlatformGiveName(PlatformFile* file, const char* path) {
    MemoryOpen* open = MemoryOpenOf(*file);
    if (open == nullptr) {
        return EBADF;
    }
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    // The 0 asks for no replacement: a file that took the name meanwhile keeps it. The handle
    // stays open whether or not the name was given.
    return static_cast<APIRET>(MemoryNameNode(open->Node, native, 0));
}

// One process: nobody else ever has a file open, for writing or at all.
int PlatformWaitNoWriters(const PlatformFile&, unsigned) {
    return 1;
}

int PlatformStillNoWriters(const PlatformFile&) {
    return 1;
}

void PlatformEndNoWriters(const PlatformFile&) {}

Writers PlatformWritersNow(const PlatformFile&, const char*) {
    return Writers::None;
}

Writers PlatformWaitAlone(const PlatformFile&, unsigned) {
    return Writers::None;
}

void PlatformEndAlone(const PlatformFile&) {}

APIRET PlatformReopenForAppend(const PlatformFile& file, PlatformFile* appender) {
    // Closed before file is looked up, so the two must be different objects.
    PlatformDiscard(appender);
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr) {
        return EBADF;
    }
    // A second open of the same node: both see the same data, but each has its own offset.
    appender->Native = MemoryOpenNode(open->Node, 1, 1, 1);
    return 0;
}

namespace {

// The bytes of an open file from offset: what a read gets.
std::size_t ReadFrom(const MemoryOpen& open, std::uint64_t offset, void* buffer, std::size_t size) {
    const std::string& data = Memory.Nodes[open.Node].Data;
    // At or past the end a read gets 0 bytes, which is no error. The test also keeps the
    // subtraction below from wrapping around.
    if (offset >= data.size()) {
        return 0;
    }
    std::size_t count = data.size() - static_cast<std::size_t>(offset);
    // With 10 bytes of data, offset 8 and size 4, the read gets the 2 bytes left.
    count = count < size ? count : size;
    std::memcpy(buffer, data.data() + offset, count);
    return count;
}

} // namespace

APIRET PlatformRead(const PlatformFile& file, void* buffer, std::size_t size, std::size_t* got) {
    *got = 0;
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr || !open->Reading) {
        return EBADF;
    }
    *got = ReadFrom(*open, open->Offset, buffer, size);
    // The next read or plain write through this open goes on from here.
    open->Offset += *got;
    return 0;
}

// Reads at the given offset and leaves the open's own one alone, so it can be mixed with
// PlatformRead.
APIRET PlatformReadAt(const PlatformFile& file, std::uint64_t offset, void* buffer,
                      std::size_t size, std::size_t* got) {
    *got = 0;
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr || !open->Reading) {
        return EBADF;
    }
    *got = ReadFrom(*open, offset, buffer, size);
    return 0;
}

APIRET PlatformWrite(const PlatformFile& file, const void* data, std::size_t size) {
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr || !open->Writing) {
        return EBADF;
    }
    // Writing nothing must not count as a change: it returns before the file is touched or
    // lengthened.
    if (size == 0) {
        return 0;
    }
    std::string& bytes = Memory.Nodes[open->Node].Data;
    if (open->Append) {
        // Set anew before every write, so that bytes added through another open, or a truncation,
        // are taken into account.
        open->Offset = bytes.size();
    }
    // Grows only as far as needed: 3 bytes at offset 10 of a 4-byte file make it 13 long, with
    // zeros in bytes 4 to 9. A write inside the data keeps the length.
    if (bytes.size() < open->Offset + size) {
        bytes.resize(static_cast<std::size_t>(open->Offset + size));
    }
    std::memcpy(&bytes[static_cast<std::size_t>(open->Offset)], data, size);
    open->Offset += size;
    MemoryTouch(open->Node);
    return 0;
}

APIRET PlatformFileSize(const PlatformFile& file, std::uint64_t* size) {
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr) {
        return EBADF;
    }
    *size = Memory.Nodes[open->Node].Data.size();
    return 0;
}

APIRET PlatformTruncate(const PlatformFile& file, std::uint64_t size) {
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr) {
        return EBADF;
    }
    // A file open only for reading gives EINVAL here, where PlatformWrite gives EBADF.
    if (!open->Writing) {
        return EINVAL;
    }
    // A larger size fills up with zeros. Offsets stay as they are, so a plain write after a cut
    // may leave a gap, which PlatformWrite fills with zeros.
    Memory.Nodes[open->Node].Data.resize(static_cast<std::size_t>(size));
    MemoryTouch(open->Node);
    return 0;
}

int PlatformReplacesOpenFiles() {
    // An open refers to its node by number and not by name, so a name can pass to another file
    // while the old one is open.
    return 1;
}

APIRET PlatformRewind(const PlatformFile& file) {
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr) {
        return EBADF;
    }
    // The next read or plain write starts at the beginning; an appending write still goes to the
    // end.
    open->Offset = 0;
    return 0;
}

APIRET PlatformSync(const PlatformFile& file) {
    // The data has no other place to go, so only the handle is checked.
    return MemoryOpenOf(file) != nullptr ? 0 : EBADF;
}

APIRET PlatformClose(PlatformFile* file) {
    MemoryOpen* open = MemoryOpenOf(*file);
    // Cleared even when the close fails, so that file no longer refers to the open.
    file->Native = -1;
    if (open == nullptr) {
        return EBADF;
    }
    // Node 0 stands for no file throughout the layer.
    open->Node = 0;
    return 0;
}

void PlatformDiscard(PlatformFile* file) {
    // A file that is not open is passed over, which lets the opens above call this on a fresh one.
    if (PlatformIsOpen(*file)) {
        (void)PlatformClose(file); // a close in memory cannot fail
    }
}

APIRET PlatformFileIdentity(const PlatformFile& file, PlatformIdentity* identity,
                            std::uint64_t* size) {
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr) {
        return EBADF;
    }
    *identity = MemoryStampOf(open->Node).Identity;
    // The size comes from a second look at the same open, which was found just above.
    return PlatformFileSize(file, size);
}
