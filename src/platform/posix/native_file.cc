/*
 * Wraps system calls on files and directories, mostly handing errno back as a returned error
 * number. To name an open file, NameDescriptor links it through /proc/self/fd; where the name is
 * taken and may be replaced, it links the file under a temporary name in the target's directory
 * and renames that over the target.
 */
#include "platform/posix/native_file.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int OpenNative(const char* path, int flags, unsigned mode) {
    int descriptor;
    do {
        // A program started by exec does not inherit the descriptor, and opening a terminal does
        // not make it the controlling one.
        descriptor = Sys.open(path, flags | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int RegularStatus(int descriptor, struct stat* status) {
    if (Sys.fstat(descriptor, status) != 0) {
        return errno;
    }
    if (!S_ISREG(status->st_mode)) {
        return S_ISDIR(status->st_mode) ? EISDIR : EINVAL;
    }
    return 0;
}

void CloseQuietly(int descriptor) {
    int saved = errno;
    Sys.close(descriptor);
    errno = saved;
}

void DirectoryOf(const char* path, char* directory, std::size_t size) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strncpy(directory, ".", size);
        return;
    }
    // The root keeps its slash: "/f" gives "/", while "a/b/f" keeps 3 characters, "a/b".
    std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (length >= size) {
        length = size - 1;
    }
    std::memcpy(directory, path, length);
    directory[length] = 0;
}

int SyncDirectory(const char* directory) {
    int descriptor = OpenNative(directory, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) {
        return errno;
    }
    // The error is taken before close, which may change errno.
    int result = Sys.fsync(descriptor) == 0 ? 0 : errno;
    Sys.close(descriptor);
    return result;
}

void FormTemporaryName(const char* directory, int attempt, char* name, std::size_t size) {
    static unsigned serial = 0;
    // The process number keeps running processes apart, and the serial grows with each call, so a
    // retry gets a new name even for the same attempt.
    std::snprintf(name, size, "%s/.kvo-%ld-%u-%d.tmp", directory, static_cast<long>(Sys.getpid()),
                  ++serial, attempt);
}

int DescriptorsCanBeNamed() {
    static const int visible = Sys.access("/proc/self/fd", X_OK) == 0;
    return visible;
}

namespace {

int LinkDescriptor(int descriptor, const char* target) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor);
    // The entry in /proc is itself a symbolic link; without AT_SYMLINK_FOLLOW the call would try
    // to link that entry, not the open file.
    return Sys.linkat(AT_FDCWD, self, AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

} // namespace

int NameDescriptor(int descriptor, const char* target, int replace) {
    int result = LinkDescriptor(descriptor, target);
    if (result != EEXIST || !replace) {
        return result;
    }
    char directory[4096];
    DirectoryOf(target, directory, sizeof directory);
    char temporary[4096 + 64];
    // Only a taken temporary name is worth another try; any other error ends the loop and is
    // returned.
    for (int attempt = 0; attempt < 100 && result == EEXIST; ++attempt) {
        FormTemporaryName(directory, attempt, temporary, sizeof temporary);
        result = LinkDescriptor(descriptor, temporary);
    }
    if (result != 0) {
        return result;
    }
    if (Sys.rename(temporary, target) != 0) {
        result = errno;
        Sys.unlink(temporary);
    }
    return result;
}

int SameEntry(const struct stat& a, const struct stat& b) {
    // Inode numbers are unique only within one device, so both must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void RemoveNameOf(const char* path, const struct stat& file) {
    RemoveNameOf(path, static_cast<std::uint64_t>(file.st_dev),
                 static_cast<std::uint64_t>(file.st_ino));
}

void RemoveNameOf(const char* path, std::uint64_t device, std::uint64_t number) {
    struct stat named;
    // lstat looks at the name itself, so a symbolic link that leads to the file does not match and
    // stays.
    if (Sys.lstat(path, &named) == 0 && static_cast<std::uint64_t>(named.st_dev) == device &&
        static_cast<std::uint64_t>(named.st_ino) == number) {
        Sys.unlink(path);
    }
}
