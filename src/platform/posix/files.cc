#include "platform/files.h"

#include "platform/posix/native_file.h"
#include "platform/posix/path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int DescriptorOf(PlatformFile file) {
    return static_cast<int>(file.Native);
}

} // namespace

int PlatformIsOpen(PlatformFile file) {
    return file.Native >= 0;
}

APIRET PlatformOpenRead(const char* path, PlatformFile* file) {
    file->Native = -1;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    int descriptor = OpenNative(native, O_RDONLY);
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        int result = S_ISDIR(status.st_mode) ? EISDIR : errno;
        close(descriptor);
        return static_cast<APIRET>(result);
    }
    file->Native = descriptor;
    return 0;
}

APIRET PlatformOpenWrite(const char* path, int mode, PlatformFile* file) {
    file->Native = -1;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    int descriptor;
    if (mode == CREATE_EXCLUSIVE) {
        descriptor = OpenNative(native, O_WRONLY | O_CREAT | O_EXCL, 0666);
    } else {
        // Read access too, so that the text rules can look at the last byte;
        // a file that may only be written is still appended to.
        descriptor = OpenNative(native, O_RDWR | O_CREAT | O_APPEND, 0666);
        if (descriptor < 0 && errno == EACCES) {
            descriptor = OpenNative(native, O_WRONLY | O_CREAT | O_APPEND, 0666);
        }
    }
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    file->Native = descriptor;
    return 0;
}

APIRET PlatformRead(PlatformFile file, void* buffer, std::size_t size, std::size_t* got) {
    ssize_t count;
    do {
        count = read(DescriptorOf(file), buffer, size);
    } while (count < 0 && errno == EINTR);
    *got = count < 0 ? 0 : static_cast<std::size_t>(count);
    return count < 0 ? static_cast<APIRET>(errno) : 0;
}

APIRET PlatformReadAt(PlatformFile file, std::uint64_t offset, void* buffer, std::size_t size,
                      std::size_t* got) {
    ssize_t count;
    do {
        count = pread(DescriptorOf(file), buffer, size, static_cast<off_t>(offset));
    } while (count < 0 && errno == EINTR);
    *got = count < 0 ? 0 : static_cast<std::size_t>(count);
    return count < 0 ? static_cast<APIRET>(errno) : 0;
}

APIRET PlatformWrite(PlatformFile file, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(DescriptorOf(file), bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return static_cast<APIRET>(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

APIRET PlatformFileSize(PlatformFile file, std::uint64_t* size) {
    struct stat status;
    if (fstat(DescriptorOf(file), &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    *size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

APIRET PlatformTruncate(PlatformFile file, std::uint64_t size) {
    return ftruncate(DescriptorOf(file), static_cast<off_t>(size)) == 0
               ? 0
               : static_cast<APIRET>(errno);
}

APIRET PlatformSync(PlatformFile file) {
    return fsync(DescriptorOf(file)) == 0 ? 0 : static_cast<APIRET>(errno);
}

APIRET PlatformClose(PlatformFile* file) {
    if (file->Native < 0) {
        return EBADF;
    }
    int result = close(DescriptorOf(*file)) == 0 ? 0 : errno;
    file->Native = -1;
    // Linux has closed the descriptor even when close reports EINTR.
    return result == EINTR ? 0 : static_cast<APIRET>(result);
}

APIRET DosDelete(const char* path) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    return unlink(native) == 0 ? 0 : static_cast<APIRET>(errno);
}

int PlatformPathOccupied(const char* path) {
    char native[NATIVE_PATH_SIZE];
    if (TranslatePath(path, native, sizeof native) != 0) {
        return 1;
    }
    struct stat status;
    if (lstat(native, &status) == 0) {
        return 1;
    }
    // Only these prove the name free; any other failure (no search right in a
    // directory, a loop) leaves it unknown, and unknown is taken.
    return errno == ENOENT || errno == ENOTDIR ? 0 : 1;
}

int PlatformSameFile(const char* first, const char* second) {
    char one[NATIVE_PATH_SIZE];
    char two[NATIVE_PATH_SIZE];
    if (TranslatePath(first, one, sizeof one) != 0 || TranslatePath(second, two, sizeof two) != 0) {
        return 0;
    }
    struct stat a;
    struct stat b;
    return stat(one, &a) == 0 && stat(two, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

APIRET PlatformEntryIdentity(const char* path, PlatformIdentity* identity) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    struct stat status;
    if (lstat(native, &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    identity->Device = static_cast<std::uint64_t>(status.st_dev);
    identity->Number = static_cast<std::uint64_t>(status.st_ino);
    return 0;
}

APIRET PlatformCode(PlatformCondition condition) {
    switch (condition) {
    case CONDITION_MISSING:
        return ENOENT;
    case CONDITION_NAME_TAKEN:
        return EEXIST;
    case CONDITION_IS_DIRECTORY:
        return EISDIR;
    }
    return EINVAL;
}

int PlatformIsMissing(APIRET code) {
    return code == ENOENT;
}

int PlatformIsNameTaken(APIRET code) {
    return code == EEXIST;
}

const char* PlatformErrorText(APIRET code) {
    return std::strerror(static_cast<int>(code));
}
