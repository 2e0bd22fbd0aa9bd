// Where program paths lead, and the facts of regular files, for reports.
#include "platform/file_system.h"

#include "platform/listing.h"
#include "platform/memory/tree.h"
#include "platform/posix/path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

void TakeFacts(const MemoryNode& file, PlatformFileFacts* facts) {
    facts->Size = file.Data.size();
    // Written counts nanoseconds on the layer's clock and the report wants whole seconds, so the
    // rest is cut off: 1999999999 becomes 1.
    facts->Modified = file.Written / 1000000000;
}

APIRET CopyOut(const std::string& text, char* out, std::size_t size) {
    // The terminator needs a byte of its own: a text of 4 characters fits a buffer of 5, not one
    // of 4. Text that does not fit is refused whole, and out stays as it was.
    if (text.size() >= size) {
        return ENAMETOOLONG;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

} // namespace

APIRET PlatformCurrentDirectory(char* path, std::size_t size) {
    return CopyOut(Memory.CurrentPath, path, size);
}

APIRET PlatformFileSystemPath(const char* path, char* fileSystemPath, std::size_t size) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    if (native[0] == '/') {
        return CopyOut(native, fileSystemPath, size);
    }
    const std::string& current = Memory.CurrentPath;
    // Only the root ends in a separator already: "/" and "a" give "/a", while "/Morlo" and "Nodes"
    // give "/Morlo/Nodes". Nothing checks here that the result exists.
    return CopyOut(current + (current.back() == '/' ? "" : "/") + native, fileSystemPath, size);
}

int PlatformDirectoryExists(const char* path) {
    std::uint32_t directory = 0;
    // Any error counts as no directory; the reason is lost here.
    return MemoryDirectoryAt(path, &directory) == 0;
}

int PlatformDirectoryState(const char* path) {
    // Nothing is refused to the one user there is.
    return PlatformDirectoryExists(path) ? DIRECTORY_WRITABLE : DIRECTORY_MISSING;
}

APIRET PlatformListFiles(const char* directory, PlatformEachFile each, void* context) {
    std::uint32_t folder = 0;
    if (int result = MemoryDirectoryAt(directory, &folder)) {
        return static_cast<APIRET>(result);
    }
    PlatformFileFacts facts;
    std::string name;
    std::uint32_t node = 0;
    while (MemoryNextEntry(folder, &name, &node)) {
        const MemoryNode& file = Memory.Nodes[node];
        // A name too long for the record is left out rather than cut, since a cut name would lead
        // to no file or to another one.
        if (file.Kind != MemoryKind::Regular || name.size() >= sizeof facts.Name) {
            continue;
        }
        std::memcpy(facts.Name, name.c_str(), name.size() + 1);
        TakeFacts(file, &facts);
        // The same record is filled again for the next file, so each must copy whatever it wants
        // to keep.
        each(facts, context);
    }
    return 0;
}

APIRET PlatformFileFactsOf(const char* path, PlatformFileFacts* facts) {
    // The name is left empty on success too: the caller already has the path. After an error, size
    // and time are not set.
    facts->Name[0] = 0;
    std::uint32_t node = 0;
    int result = MemoryFileAt(path, &node);
    if (MemoryNoFile(result)) {
        return ENOENT; // a file where a directory should be, or a directory: no file
    }
    if (result != 0) {
        return static_cast<APIRET>(result);
    }
    TakeFacts(Memory.Nodes[node], facts);
    return 0;
}

std::int64_t PlatformTimeNow() {
    // In the same unit and on the same clock as the Modified of a file's facts, so the two can be
    // subtracted.
    return Memory.Now / 1000000000;
}

const char* PlatformSetting(const char* name) {
    return std::getenv(name);
}

APIRET PlatformListNames(const char* directory, int (*each)(const char* name, void* context),
                         void* context) {
    std::uint32_t folder = 0;
    if (int result = MemoryDirectoryAt(directory, &folder)) {
        return static_cast<APIRET>(result);
    }
    std::string name;
    std::uint32_t node = 0;
    // The order matters: each runs only once an entry was found. A stop asked for by each is no
    // error and returns 0 as well.
    while (MemoryNextEntry(folder, &name, &node) && each(name.c_str(), context)) {
    }
    return 0;
}

int PlatformListingShowsEveryName() {
    // PlatformListNames hands on entries of every kind, directories too.
    return 1;
}
