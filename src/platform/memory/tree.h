// The file system of the memory platform layer: directories and regular
// files in one table, the open files in another, and the clock that stamps
// them. Paths are native ones, as the POSIX path translation forms them;
// failures are POSIX error numbers, so that the program meets the outcomes
// it meets on Linux. One process: no other program ever has a file open.
#pragma once

#include "platform/files.h"
#include "platform/taken_file.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

enum class MemoryKind : unsigned char { Directory, Regular };

// The order of the names in a directory: by length, then byte by byte. A
// loop of its own, not memcmp, which a fuzzer's hooks would watch.
struct MemoryNameOrder {
    using is_transparent = void;
    bool operator()(std::string_view first, std::string_view second) const {
        if (first.size() != second.size()) {
            return first.size() < second.size();
        }
        for (std::size_t at = 0; at < first.size(); ++at) {
            if (first[at] != second[at]) {
                return static_cast<unsigned char>(first[at]) <
                       static_cast<unsigned char>(second[at]);
            }
        }
        return false;
    }
};

// A file; its number is its place in the table.
struct MemoryNode {
    MemoryKind Kind;
    std::uint64_t Device; // the volume that holds it
    std::uint32_t Parent; // a directory's parent (the root's is itself)
    unsigned Links;       // its names in directories
    int Linkable;         // made unnamed and not named yet: it may still get a name
    unsigned Mode;        // permission bits
    std::int64_t Written; // the last write of its data, in nanoseconds since 1970
    std::int64_t Changed; // the last change of its data or attributes
    std::int64_t Born;    // when it was made
    int OwnMark;          // the program's mark on its own scratch
    std::string Source;   // the record of the file a copy was made of ("" when none)
    std::string Data;     // a regular file's bytes
    std::map<std::string, std::uint32_t, MemoryNameOrder> Entries; // a directory's names
};

// An open file; Node 0 is a free slot.
struct MemoryOpen {
    std::uint32_t Node;
    std::uint64_t Offset;
    int Reading;
    int Writing;
    int Append;
};

struct MemoryState {
    std::vector<MemoryNode> Nodes; // by number: 0 unused, 1 the root
    std::vector<MemoryOpen> Open;  // by the PlatformFile's number
    std::uint32_t Current;         // the current directory
    std::string CurrentPath;       // its path from the root
    std::uint64_t Volumes;         // the volumes made so far
    std::int64_t Now;              // the clock
};

extern MemoryState Memory;

enum : std::uint32_t { MEMORY_ROOT = 1 };

// What a native path leads to.
struct MemoryPlace {
    std::uint32_t Directory; // the directory that holds the last name
    std::string Name;        // that name; "" when the path names a directory itself (/, ., ..)
    std::uint32_t Node;      // the file under the name, 0 when there is none
    int Trailing;            // the path ends in a separator
};

// Follows a native path: 0, or ENOENT (a directory on the way is missing, or
// the path is empty), ENOTDIR (a file stands where a directory should),
// ENAMETOOLONG (a name of more than 255 bytes).
int MemoryLocate(const char* native, MemoryPlace* place);
// The same for a program path, translated first.
int MemoryLocatePath(const char* path, MemoryPlace* place);

// The walk of a lookup through the directories of its path, kept for the
// next lookups through them (most of an input's go to a few directories):
// the length of the kept walk's path that the native path begins with and
// goes on from, and the directory it leads to; 0 when none is kept for it.
std::size_t MemoryKnownWalk(const char* native, std::uint32_t* directory);
// Keeps the walk through the path's first length bytes, which end before its last name.
void MemoryKeepWalk(const char* native, std::size_t length, std::uint32_t directory);
// The walks kept no longer hold: called on every change of a directory's
// names or parent, and of the current directory.
void MemoryForgetWalks();

// The file or directory under a program path: 0 with its node; else as
// MemoryLocatePath, ENOENT for nothing under the name.
int MemoryEntryAt(const char* path, std::uint32_t* node);
// The regular file under a program path, as an open for reading finds it:
// as MemoryEntryAt, EISDIR for a directory.
int MemoryFileAt(const char* path, std::uint32_t* node);
// 1 when a result of MemoryFileAt says that nothing counts as a file there
// (nothing at all, or a directory).
int MemoryNoFile(int result);

// The directory under a program path, the current one for "": 0 with its
// node, ENOTDIR for anything else, or as MemoryLocatePath.
int MemoryDirectoryAt(const char* path, std::uint32_t* directory);

// Advances the clock by a microsecond and returns it: every change has a time of its own.
std::int64_t MemoryTick();

// A new file, unnamed and unopened, on the device.
std::uint32_t MemoryNewNode(MemoryKind kind, std::uint64_t device);

// A new regular file under a free name of the directory.
std::uint32_t MemoryCreateFile(std::uint32_t directory, const std::string& name);
// A new regular file without a name, on the directory's volume, that may get one later.
std::uint32_t MemoryCreateUnnamed(std::uint32_t directory);

// Gives the node a name in the directory: 0, EEXIST, EXDEV (another volume),
// or ENOENT (a file that lost its last name and was not made unnamed).
int MemoryLink(std::uint32_t directory, const std::string& name, std::uint32_t node);
// Takes a name away.
void MemoryUnlink(std::uint32_t directory, const std::string& name);
// Gives the node the native path's name; an existing file there is replaced
// only with replace (as a rename would: never a directory). 0 or the error.
int MemoryNameNode(std::uint32_t node, const char* native, int replace);
// Moves a name as rename(2) does, for regular files. 0 or the error.
int MemoryRename(const MemoryPlace& from, const MemoryPlace& to);

// Exchanges two names in one step, as renameat2(2) with RENAME_EXCHANGE
// does, and the two places' nodes with them: 0, ENOENT when either has
// nothing under it, EXDEV across volumes.
int MemoryExchange(MemoryPlace* one, MemoryPlace* other);

// The stamp of a node as it is now.
PlatformStamp MemoryStampOf(std::uint32_t node);
// The data of a node changed now.
void MemoryTouch(std::uint32_t node);

// Opens a node: the file's number for a PlatformFile.
std::intptr_t MemoryOpenNode(std::uint32_t node, int reading, int writing, int append);
// The open file behind a PlatformFile; null when it is not open.
MemoryOpen* MemoryOpenOf(const PlatformFile& file);

// The directory's first name after *name ("" for its first one): 1 with the
// name and its node, 0 at the end. Names may be added or taken away between
// the steps.
int MemoryNextEntry(std::uint32_t directory, std::string* name, std::uint32_t* node);
