// What the file system holds under the program's paths, for reports that tell
// a sysop where a path really leads.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>

enum : std::size_t { FILE_SYSTEM_PATH_SIZE = 4096 };

// Writes the file-system path that a program path reaches, from the system's
// root: a relative path is joined to the current directory. Returns 0, or the
// system's error number (ENAMETOOLONG when it does not fit).
[[nodiscard]] APIRET PlatformFileSystemPath(const char* path, char* fileSystemPath,
                                            std::size_t size);

// Writes the file-system path of the current directory; 0 or the error number.
[[nodiscard]] APIRET PlatformCurrentDirectory(char* path, std::size_t size);

// Where the root of the current drive comes from, as a short text for a report
// (the setting that names it, or that it is unset).
const char* PlatformRootSource();

enum : int {
    DIRECTORY_MISSING = 0,      // nothing, or something that is not a directory
    DIRECTORY_NOT_WRITABLE = 1, // a directory in which this process cannot make files
    DIRECTORY_WRITABLE = 2,
};

// Whether a directory lies under the path, and whether this process may make
// files in it.
[[nodiscard]] int PlatformDirectoryState(const char* path);

// 1 when a directory lies under the path; looks only, on every platform.
[[nodiscard]] int PlatformDirectoryExists(const char* path);

enum : std::size_t { FILE_NAME_SIZE = 1024 }; // a file name of any file system, in UTF-8

// What a report tells of one regular file.
struct PlatformFileFacts {
    char Name[FILE_NAME_SIZE]; // the name in its directory (listings only)
    std::uint64_t Size;        // in bytes
    std::int64_t Modified;     // the last change of its data, in seconds since 1970 (UTC)
};

// Hands every regular file of the directory to each, in no particular order:
// a link counts as the file it leads to; directories, devices and dangling
// links are left out. Reads only, and changes no time of what it lists.
// Returns 0 once every entry was seen, else the system's error number (the
// directory cannot be opened or read, or an entry cannot be looked at).
typedef void (*PlatformEachFile)(const PlatformFileFacts& file, void* context);
[[nodiscard]] APIRET PlatformListFiles(const char* directory, PlatformEachFile each, void* context);

// The facts of one regular file (its Name left empty). Returns 0, or the
// system's error number; anything else under the path counts as missing.
[[nodiscard]] APIRET PlatformFileFactsOf(const char* path, PlatformFileFacts* facts);

// The time now, in the seconds of PlatformFileFacts::Modified.
std::int64_t PlatformTimeNow();

// A setting of the environment, for a report; nullptr when it is unset.
const char* PlatformSetting(const char* name);

// What a failure leaves behind: nothing; these only look. A listing that fails
// part way may have handed some files on already: its code says the rest is
// unknown, never none.
