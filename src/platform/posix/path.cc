#include "platform/posix/path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The directory that stands for a drive; "" means the system's own root.
const char* DriveRoot(char letter) {
    char name[] = "KVO_DRIVE_X";
    if (letter != 0) {
        name[sizeof name - 2] =
            static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
        const char* drive = std::getenv(name);
        if (drive != nullptr && drive[0] != 0) {
            return drive;
        }
    }
    const char* root = std::getenv("KVO_ROOT");
    return root != nullptr ? root : "";
}

int IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

int TranslatePath(const char* path, char* native, std::size_t size) {
    std::size_t used = 0;
    const char* rest = path;
    int rooted = 0;
    char drive = 0;
    if (IsDriveLetter(path[0]) && path[1] == ':') {
        drive = path[0];
        rest = path + 2;
        rooted = 1;
    } else if (path[0] == '\\' || path[0] == '/') {
        rooted = 1;
    }
    if (rooted) {
        const char* root = DriveRoot(drive);
        std::size_t length = std::strlen(root);
        if (length + 1 >= size) {
            return ENAMETOOLONG;
        }
        std::memcpy(native, root, length);
        used = length;
        // The rest is taken from the drive's root whether or not it starts
        // with a separator (C:\A and C:A name the same file).
        native[used++] = '/';
        while (*rest == '\\' || *rest == '/') {
            ++rest;
        }
    }
    for (; *rest != 0; ++rest) {
        if (used + 1 >= size) {
            return ENAMETOOLONG;
        }
        native[used++] = *rest == '\\' ? '/' : *rest;
    }
    native[used] = 0;
    return 0;
}
