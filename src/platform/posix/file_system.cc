/*
 * Answers questions about directories and turns program paths into absolute system paths. Each
 * path first goes through TranslatePath, and a relative result is then taken from the current
 * directory. Nothing is created or changed here, so an answer holds only for the moment of the
 * call.
 */
#include "platform/file_system.h"

#include "platform/posix/path.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

APIRET PlatformCurrentDirectory(char* path, std::size_t size) {
    if (Sys.getcwd(path, size) == nullptr) {
        return static_cast<APIRET>(errno == ERANGE ? ENAMETOOLONG : errno);
    }
    return 0;
}

// Links and ".." are not resolved; the text is only joined. On failure fileSystemPath may already
// hold the current directory.
APIRET PlatformFileSystemPath(const char* path, char* fileSystemPath, std::size_t size) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    std::size_t used = 0;
    if (native[0] != '/') {
        if (APIRET result = PlatformCurrentDirectory(fileSystemPath, size)) {
            return result;
        }
        used = std::strlen(fileSystemPath);
        // In the root directory the path already ends in a slash, and no second one is added.
        if (used == 0 || fileSystemPath[used - 1] != '/') {
            if (used + 1 >= size) {
                return ENAMETOOLONG;
            }
            fileSystemPath[used++] = '/';
        }
    }
    std::size_t length = std::strlen(native);
    // Room for the terminator is counted: with size 8, "/a/b/" and "xy" make 7 characters and fit,
    // while "xyz" makes 8 and is refused.
    if (used + length >= size) {
        return ENAMETOOLONG;
    }
    std::memcpy(fileSystemPath + used, native, length + 1);
    return 0;
}

namespace {

// 1 when a directory lies under the path, with its system path in native.
int NativeDirectory(const char* path, char* native, std::size_t size) {
    // Every failure counts as no directory, also a stat refused for want of search rights on the
    // way.
    if (TranslatePath(path, native, size) != 0) {
        return 0;
    }
    if (native[0] == 0) {
        native[0] = '.';
        native[1] = 0;
    }
    struct stat status;
    return Sys.stat(native, &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

int PlatformDirectoryExists(const char* path) {
    char native[NATIVE_PATH_SIZE];
    return NativeDirectory(path, native, sizeof native);
}

int PlatformDirectoryState(const char* path) {
    char native[NATIVE_PATH_SIZE];
    // native is filled by this call and used again for the access check below, which goes by the
    // effective user and group.
    if (!NativeDirectory(path, native, sizeof native)) {
        return DIRECTORY_MISSING;
    }
    // Making a file takes the right to write and to search the directory.
    return Sys.faccessat(AT_FDCWD, native, W_OK | X_OK, AT_EACCESS) == 0 ? DIRECTORY_WRITABLE
                                                                         : DIRECTORY_NOT_WRITABLE;
}
