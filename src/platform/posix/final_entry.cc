// Where a symbolic link finally leads, told by its name: each link of the
// chain is read in turn, and the directory that holds the last entry is
// resolved by the system.
#include "platform/files.h"
#include "platform/posix/path.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : int { MOST_LINKS = 40 }; // as many as the system follows in one path

// Drops the parts of a path that name nothing ("." and empty ones), as the
// system skips them too; ".." stays, since a link on the way decides where
// it leads.
void DropEmptyParts(char* path) {
    char* out = path;
    const char* in = path;
    if (*in == '/') {
        *out++ = *in++;
    }
    while (*in != 0) {
        while (*in == '/') {
            ++in;
        }
        std::size_t length = std::strcspn(in, "/");
        if (length > 0 && !(length == 1 && in[0] == '.')) {
            if (out > path && out[-1] != '/') {
                *out++ = '/';
            }
            std::memmove(out, in, length);
            out += length;
        }
        in += length;
    }
    if (out == path) {
        *out++ = '.';
    }
    *out = 0;
}

// Replaces the link at path by what it leads to: an absolute target as it
// stands, a relative one from the link's directory.
int ReadLinkInPlace(char* path, std::size_t size) {
    char target[NATIVE_PATH_SIZE];
    ssize_t length = Sys.readlink(path, target, sizeof target - 1);
    if (length < 0) {
        return errno;
    }
    target[length] = 0;
    DropEmptyParts(target);
    const char* slash = std::strrchr(path, '/');
    std::size_t keep =
        target[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    std::size_t taken = std::strlen(target);
    if (keep + taken >= size) {
        return ENAMETOOLONG;
    }
    std::memcpy(path + keep, target, taken + 1);
    return 0;
}

} // namespace

APIRET PlatformFinalEntry(const char* path, PlatformIdentity* directory, char* name,
                          std::size_t size, int* throughLink) {
    *throughLink = 0;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    struct stat status;
    for (int links = 0;; ++links) {
        if (Sys.lstat(native, &status) != 0) {
            return static_cast<APIRET>(errno); // a dangling link leads to nothing
        }
        if (!S_ISLNK(status.st_mode)) {
            if (links == 0) {
                return 0; // no link
            }
            break;
        }
        if (links == MOST_LINKS) {
            return ELOOP;
        }
        if (int result = ReadLinkInPlace(native, sizeof native)) {
            return static_cast<APIRET>(result);
        }
    }
    char* slash = std::strrchr(native, '/');
    const char* last = slash != nullptr ? slash + 1 : native;
    if (std::strlen(last) >= size) {
        return ENAMETOOLONG;
    }
    std::strcpy(name, last);
    const char* holder = ".";
    if (slash == native) {
        holder = "/";
    } else if (slash != nullptr) {
        *slash = 0;
        holder = native;
    }
    struct stat held;
    if (Sys.stat(holder, &held) != 0) {
        return static_cast<APIRET>(errno);
    }
    directory->Device = static_cast<std::uint64_t>(held.st_dev);
    directory->Number = static_cast<std::uint64_t>(held.st_ino);
    *throughLink = 1;
    return 0;
}
