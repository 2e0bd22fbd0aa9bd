#include "platform/posix/path.h"

#include "platform/dot_parts.h"
#include "platform/files.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

enum : int { DRIVE_COUNT = 26 };

// The roots from the environment, read once: the current drive's (KVO_ROOT,
// "" for the system's own root), and each drive's (KVO_DRIVE_A to _Z, null
// when unset or empty).
const char* CurrentRoot = "";
const char* DriveRoots[DRIVE_COUNT];
int RootsRead = 0;

// The directory that stands for a drive; "" means the system's own root.
const char* DriveRoot(char letter) {
    if (!RootsRead) {
        PlatformReadRoots();
    }
    if (letter != 0) {
        int index = (letter >= 'a' && letter <= 'z' ? letter - 'a' : letter - 'A');
        if (DriveRoots[index] != nullptr) {
            return DriveRoots[index];
        }
    }
    return CurrentRoot;
}

int IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// How many directories the current one lies below the current drive's root,
// so that a relative path goes up no further than that root; unbounded when
// it does not lie below it (nothing tells where the root is then).
std::size_t DepthBelowRoot() {
    const char* root = DriveRoot(0);
    char real[PATH_MAX];
    char here[PATH_MAX];
    if (Sys.realpath(root[0] != 0 ? root : "/", real) == nullptr ||
        Sys.getcwd(here, sizeof here) == nullptr) {
        return DOTS_UNBOUNDED;
    }
    std::size_t length = std::strcmp(real, "/") == 0 ? 0 : std::strlen(real);
    if (std::strncmp(here, real, length) != 0 || (here[length] != 0 && here[length] != '/')) {
        return DOTS_UNBOUNDED;
    }
    std::size_t depth = 0;
    for (const char* at = here + length; *at != 0; ++at) {
        depth += at[0] == '/' && at[1] != '/' && at[1] != 0;
    }
    return depth;
}

} // namespace

void PlatformReadRoots() {
    const char* root = std::getenv("KVO_ROOT");
    CurrentRoot = root != nullptr ? root : "";
    char name[] = "KVO_DRIVE_X";
    for (int index = 0; index < DRIVE_COUNT; ++index) {
        name[sizeof name - 2] = static_cast<char>('A' + index);
        const char* drive = std::getenv(name);
        DriveRoots[index] = drive != nullptr && drive[0] != 0 ? drive : nullptr;
    }
    RootsRead = 1;
}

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
    // A ".." at a drive's root stays there: no path reaches above the
    // directory that stands for the root by its text.
    std::size_t above = !HasParentPart(rest) ? DOTS_UNBOUNDED : rooted ? 0 : DepthBelowRoot();
    if (above != DOTS_UNBOUNDED) {
        if (!ResolveDotParts(rest, above, '/', native + used, size - used)) {
            return ENAMETOOLONG;
        }
        if (used == 0 && native[0] == 0) {
            native[0] = '.'; // a relative path that came back to where it started
            native[1] = 0;
        }
        return 0;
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
