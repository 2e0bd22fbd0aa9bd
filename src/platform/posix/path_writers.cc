// The look for other writers walks a path as the system resolves it, part
// by part, so that every directory in which a name is looked up is seen,
// those of a link's target too.
#include "platform/path_writers.h"
#include "platform/posix/system_calls.h"

#include "platform/posix/path.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : int { MOST_LINKS = 40 }; // as many as the system follows in one path

// What may write the entry, for a user who is not to share it with others.
OtherWriter WriterOf(const struct stat& status, const PlatformUser& user, int named) {
    // A sticky bit keeps others from renaming or deleting what they do not
    // own; in what the path names, they could still make a name that is free.
    int guarded = !named && (status.st_mode & S_ISVTX) != 0;
    if ((status.st_mode & S_IWOTH) != 0 && !guarded) {
        return OtherWriter::Everyone;
    }
    if (status.st_uid != user.Id && status.st_uid != 0) {
        return OtherWriter::Owner;
    }
    if ((status.st_mode & S_IWGRP) != 0 && !guarded &&
        (user.Id == 0 || status.st_gid != user.Group)) {
        return OtherWriter::Group;
    }
    return OtherWriter::None;
}

int Found(const char* path, const struct stat& status, const PlatformUser& user, int named,
          PlatformWriters* found) {
    OtherWriter kind = WriterOf(status, user, named);
    if (kind == OtherWriter::None) {
        return 0;
    }
    found->Kind = kind;
    std::strncpy(found->Path, path[0] != 0 ? path : "/", sizeof found->Path - 1);
    found->Path[sizeof found->Path - 1] = 0;
    found->Owner = static_cast<std::uint32_t>(status.st_uid);
    found->Group = static_cast<std::uint32_t>(status.st_gid);
    found->Mode = static_cast<unsigned>(status.st_mode & 07777);
    return 1;
}

// Takes the next part off the front of rest into part; 0 when none is left.
int NextPart(char* rest, char* part, std::size_t size) {
    char* at = rest;
    while (*at == '/') {
        ++at;
    }
    std::size_t length = std::strcspn(at, "/");
    if (length == 0 || length >= size) {
        return 0;
    }
    std::memcpy(part, at, length);
    part[length] = 0;
    std::memmove(rest, at + length, std::strlen(at + length) + 1);
    return 1;
}

int NothingLeft(const char* rest) {
    return rest[std::strspn(rest, "/")] == 0;
}

// The directory reached ("" for the root) counts for a name that is not
// there, or that lies below a file.
APIRET FoundInDirectory(const char* current, const PlatformUser& user, PlatformWriters* found) {
    struct stat here;
    if (Sys.stat(current[0] != 0 ? current : "/", &here) != 0) {
        return static_cast<APIRET>(errno);
    }
    Found(current, here, user, 1, found);
    return 0;
}

// Puts the parts of the link at next in front of what is left to walk; an
// absolute target starts again at the root, which is looked at already.
int FollowLink(const char* next, char* rest, std::size_t size, char* current, int* links) {
    char target[NATIVE_PATH_SIZE];
    ssize_t length = Sys.readlink(next, target, sizeof target - 1);
    if (length < 0) {
        return errno;
    }
    target[length] = 0;
    if (++*links > MOST_LINKS) {
        return ELOOP;
    }
    std::size_t taken = static_cast<std::size_t>(length);
    if (taken + 1 + std::strlen(rest) >= size) {
        return ENAMETOOLONG;
    }
    std::memmove(rest + taken + 1, rest, std::strlen(rest) + 1);
    std::memcpy(rest, target, taken);
    rest[taken] = '/';
    if (target[0] == '/') {
        current[0] = 0;
    }
    return 0;
}

} // namespace

APIRET PlatformFindOtherWriters(const char* path, const PlatformUser& user,
                                PlatformWriters* found) {
    found->Kind = OtherWriter::None;
    found->Path[0] = 0;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    // What is left to walk, from the system's root.
    static char rest[2 * NATIVE_PATH_SIZE];
    if (native[0] == '/') {
        std::strcpy(rest, native);
    } else if (Sys.getcwd(rest, NATIVE_PATH_SIZE) == nullptr) {
        return static_cast<APIRET>(errno);
    } else {
        std::strcat(rest, "/");
        std::strcat(rest, native);
    }
    static char current[NATIVE_PATH_SIZE]; // the directory reached, "" for the root
    current[0] = 0;
    struct stat status;
    if (Sys.stat("/", &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    if (Found(current, status, user, NothingLeft(rest), found)) {
        return 0;
    }
    char part[NATIVE_PATH_SIZE];
    int links = 0;
    while (NextPart(rest, part, sizeof part)) {
        if (std::strcmp(part, ".") == 0) {
            continue;
        }
        if (std::strcmp(part, "..") == 0) {
            char* slash = std::strrchr(current, '/');
            if (slash != nullptr) {
                *slash = 0;
            }
            continue;
        }
        char next[NATIVE_PATH_SIZE];
        if (std::strlen(current) + 1 + std::strlen(part) >= sizeof next) {
            return ENAMETOOLONG;
        }
        std::strcpy(next, current);
        std::strcat(next, "/");
        std::strcat(next, part);
        if (Sys.lstat(next, &status) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                return static_cast<APIRET>(errno);
            }
            // Not there: the directory where it would be made counts instead.
            return FoundInDirectory(current, user, found);
        }
        if (S_ISLNK(status.st_mode)) {
            if (int result = FollowLink(next, rest, sizeof rest, current, &links)) {
                return static_cast<APIRET>(result);
            }
            continue;
        }
        int named = NothingLeft(rest);
        if (!S_ISDIR(status.st_mode) && !named) {
            // A file on the way: nothing lies below it.
            return FoundInDirectory(current, user, found);
        }
        std::strcpy(current, next);
        if (Found(current, status, user, named, found)) {
            return 0;
        }
    }
    return 0;
}
