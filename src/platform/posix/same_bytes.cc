// Telling whether a file was placed already: the same file under another
// name, or a copy with the same bytes.
#include "platform/files.h"

#include "platform/posix/native_file.h"
#include "platform/posix/path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

int ReadFully(int descriptor, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(descriptor, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0;
        }
        done += static_cast<std::size_t>(got);
    }
    return 1;
}

int SameTime(const struct timespec& one, const struct timespec& two) {
    return one.tv_sec == two.tv_sec && one.tv_nsec == two.tv_nsec;
}

// Both regular files, one and the same, or a copy of the other: equal bytes and
// the modification time that a copy carries over. Another file that merely
// holds the same bytes (two empty packets, say) is another mail.
// The second is opened first: callers try many names for it that do not exist.
int SameBytes(const char* first, const char* second) {
    int two = OpenNative(second, O_RDONLY | O_NONBLOCK);
    if (two < 0) {
        return 0;
    }
    int one = OpenNative(first, O_RDONLY | O_NONBLOCK);
    struct stat a;
    struct stat b;
    int same = one >= 0 && fstat(one, &a) == 0 && fstat(two, &b) == 0 && S_ISREG(a.st_mode) &&
               S_ISREG(b.st_mode) && a.st_size == b.st_size;
    int oneFile = same && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (same && !oneFile) {
        same = SameTime(a.st_mtim, b.st_mtim);
        static char left[1 << 16];
        static char right[1 << 16];
        for (off_t at = 0; same && at < a.st_size;) {
            std::size_t take = static_cast<std::size_t>(
                a.st_size - at < static_cast<off_t>(sizeof left) ? a.st_size - at : sizeof left);
            same = ReadFully(one, left, take) && ReadFully(two, right, take) &&
                   std::memcmp(left, right, take) == 0;
            at += static_cast<off_t>(take);
        }
    }
    close(two);
    if (one >= 0) {
        close(one);
    }
    return same;
}

} // namespace

int PlatformSameBytes(const char* first, const char* second) {
    char one[NATIVE_PATH_SIZE];
    char two[NATIVE_PATH_SIZE];
    if (TranslatePath(first, one, sizeof one) != 0 || TranslatePath(second, two, sizeof two) != 0) {
        return 0;
    }
    return SameBytes(one, two);
}

int PlatformFindSameBytes(const char* directory, const char* source,
                          int (*wanted)(const char* name, const void* context), const void* context,
                          char* name, std::size_t size) {
    char folder[NATIVE_PATH_SIZE];
    char from[NATIVE_PATH_SIZE];
    if (TranslatePath(directory, folder, sizeof folder) != 0 ||
        TranslatePath(source, from, sizeof from) != 0) {
        return 0;
    }
    struct stat original;
    if (stat(from, &original) != 0) {
        return 0;
    }
    DIR* listing = opendir(folder[0] != 0 ? folder : ".");
    if (listing == nullptr) {
        return 0;
    }
    int found = 0;
    while (!found) {
        dirent* entry = readdir(listing);
        if (entry == nullptr) {
            break;
        }
        if (!wanted(entry->d_name, context) || std::strlen(entry->d_name) >= size) {
            continue;
        }
        char path[NATIVE_PATH_SIZE + 256];
        std::strcpy(path, folder[0] != 0 ? folder : ".");
        std::strcat(path, "/");
        std::strcat(path, entry->d_name);
        struct stat status;
        // Only a file of the same size and time is read at all.
        if (lstat(path, &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_size == original.st_size && SameTime(status.st_mtim, original.st_mtim) &&
            SameBytes(from, path)) {
            std::strcpy(name, entry->d_name);
            found = 1;
        }
    }
    closedir(listing);
    return found;
}

namespace {

const char OwnMark[] = "user.kvo";
const char OwnValue[] = "temporary list";

} // namespace

void PlatformMarkOwn(PlatformFile file) {
    // Where the file system keeps no such attribute, a leftover stays unproven.
    fsetxattr(static_cast<int>(file.Native), OwnMark, OwnValue, sizeof OwnValue, 0);
}

void PlatformUnmarkOwn(PlatformFile file) {
    fremovexattr(static_cast<int>(file.Native), OwnMark);
}

void PlatformClearOwnLeftovers(const char* directory, int (*wanted)(const char*)) {
    char folder[NATIVE_PATH_SIZE];
    if (TranslatePath(directory, folder, sizeof folder) != 0) {
        return;
    }
    DIR* listing = opendir(folder[0] != 0 ? folder : ".");
    if (listing == nullptr) {
        return;
    }
    while (dirent* entry = readdir(listing)) {
        if (!wanted(entry->d_name)) {
            continue;
        }
        char path[NATIVE_PATH_SIZE + 256];
        std::snprintf(path, sizeof path, "%s/%s", folder[0] != 0 ? folder : ".", entry->d_name);
        char value[sizeof OwnValue];
        if (lgetxattr(path, OwnMark, value, sizeof value) ==
                static_cast<ssize_t>(sizeof OwnValue) &&
            std::memcmp(value, OwnValue, sizeof OwnValue) == 0) {
            unlink(path);
        }
    }
    closedir(listing);
}
