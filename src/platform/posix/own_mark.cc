// KVO's mark on the new lists it writes, so that one a kill left can be told
// from a stranger's file of that name.
#include "platform/files.h"

#include "platform/posix/path.h"
#include "platform/posix/system_calls.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const char OwnMark[] = "user.kvo";
const char OwnValue[] = "temporary list";

} // namespace

void PlatformMarkOwn(const PlatformFile& file) {
    // Where the file system keeps no such attribute, a leftover stays unproven.
    Sys.fsetxattr(static_cast<int>(file.Native), OwnMark, OwnValue, sizeof OwnValue, 0);
}

void PlatformUnmarkOwn(const PlatformFile& file) {
    Sys.fremovexattr(static_cast<int>(file.Native), OwnMark);
}

void PlatformClearOwnLeftovers(const char* directory, int (*wanted)(const char*)) {
    char folder[NATIVE_PATH_SIZE];
    if (TranslatePath(directory, folder, sizeof folder) != 0) {
        return;
    }
    DIR* listing = Sys.opendir(folder[0] != 0 ? folder : ".");
    if (listing == nullptr) {
        return;
    }
    while (dirent* entry = Sys.readdir(listing)) {
        if (!wanted(entry->d_name)) {
            continue;
        }
        char path[NATIVE_PATH_SIZE + 256];
        std::snprintf(path, sizeof path, "%s/%s", folder[0] != 0 ? folder : ".", entry->d_name);
        char value[sizeof OwnValue];
        if (Sys.lgetxattr(path, OwnMark, value, sizeof value) ==
                static_cast<ssize_t>(sizeof OwnValue) &&
            std::memcmp(value, OwnValue, sizeof OwnValue) == 0) {
            Sys.unlink(path);
        }
    }
    Sys.closedir(listing);
}
