// What the file system holds under the program's paths, for reports that tell
// a sysop where a path really leads.
#pragma once

#include "platform/types.h"

#include <cstddef>

enum : std::size_t { FILE_SYSTEM_PATH_SIZE = 4096 };

// Writes the file-system path that a program path reaches, from the system's
// root: a relative path is joined to the current directory. Returns 0, or the
// system's error number (ENAMETOOLONG when it does not fit).
APIRET PlatformFileSystemPath(const char* path, char* fileSystemPath, std::size_t size);

// Writes the file-system path of the current directory; 0 or the error number.
APIRET PlatformCurrentDirectory(char* path, std::size_t size);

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
int PlatformDirectoryState(const char* path);
