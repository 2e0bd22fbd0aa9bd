/*
 * Walks one directory and hands the entry names to a callback, which can end the walk early.
 */
#include "platform/listing.h"

#include "platform/posix/path.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

APIRET PlatformListNames(const char* directory, int (*each)(const char* name, void* context),
                         void* context) {
    char folder[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(directory, folder, sizeof folder)) {
        return static_cast<APIRET>(result);
    }
    // An empty directory name translates to an empty path, which opendir would refuse, so the
    // current directory is listed.
    DIR* listing = Sys.opendir(folder[0] != 0 ? folder : ".");
    if (listing == nullptr) {
        return static_cast<APIRET>(errno);
    }
    APIRET result = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        dirent* entry = Sys.readdir(listing);
        if (entry == nullptr) {
            result = static_cast<APIRET>(errno); // 0 at the end, else a read error
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        // A callback that returns 0 stops the walk, which still counts as success.
        if (!each(entry->d_name, context)) {
            break;
        }
    }
    Sys.closedir(listing);
    return result;
}

int PlatformListingShowsEveryName() {
    return 1;
}
