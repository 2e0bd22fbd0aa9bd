#include "platform/posix/native_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int OpenNative(const char* path, int flags, unsigned mode) {
    int descriptor;
    do {
        descriptor = open(path, flags | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

int RegularStatus(int descriptor, struct stat* status) {
    if (fstat(descriptor, status) != 0) {
        return errno;
    }
    if (!S_ISREG(status->st_mode)) {
        return S_ISDIR(status->st_mode) ? EISDIR : EINVAL;
    }
    return 0;
}

void CloseQuietly(int descriptor) {
    int saved = errno;
    close(descriptor);
    errno = saved;
}

void DirectoryOf(const char* path, char* directory, std::size_t size) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strncpy(directory, ".", size);
        return;
    }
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
    int result = fsync(descriptor) == 0 ? 0 : errno;
    close(descriptor);
    return result;
}
