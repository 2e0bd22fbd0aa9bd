// Regular files with their sizes and times, for reports.
#include "platform/file_system.h"

#include "platform/posix/path.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Modified is in whole seconds; the fraction is dropped.
void TakeFacts(const struct stat& status, PlatformFileFacts* facts) {
    facts->Size = static_cast<std::uint64_t>(status.st_size);
    facts->Modified = static_cast<std::int64_t>(status.st_mtim.tv_sec);
}

} // namespace

// One entry that cannot be looked at does not end the listing: the first error is kept and
// returned after the rest has been reported. A nonzero result can therefore follow calls of each
// that were already made.
APIRET PlatformListFiles(const char* directory, PlatformEachFile each, void* context) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(directory, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    // An empty translated path stands for the current directory, which open accepts only as ".".
    int descriptor = Sys.open(native[0] != 0 ? native : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    DIR* listing = Sys.fdopendir(descriptor);
    if (listing == nullptr) {
        // errno is saved before close can change it. The descriptor is closed here only because
        // fdopendir failed; after a success it belongs to the listing, and closedir closes it.
        APIRET result = static_cast<APIRET>(errno);
        Sys.close(descriptor);
        return result;
    }
    APIRET failed = 0;
    PlatformFileFacts facts;
    for (;;) {
        // Cleared on every round, since the calls of the round before, the callback's included,
        // may have left a value that would pass for a read error.
        errno = 0;
        dirent* entry = Sys.readdir(listing);
        if (entry == nullptr) {
            // The end of the listing leaves errno as it was; a read error sets it.
            if (errno != 0 && failed == 0) {
                failed = static_cast<APIRET>(errno);
            }
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat status;
        // Flags of 0 follow symbolic links: a link to a regular file is reported under the link's
        // name with the target's size and time.
        if (Sys.fstatat(dirfd(listing), entry->d_name, &status, 0) != 0) {
            // Gone since it was listed, or a link that leads nowhere: no file.
            if (errno != ENOENT && failed == 0) {
                failed = static_cast<APIRET>(errno);
            }
            continue;
        }
        // A name that would not fit with its terminator is skipped without an error, which keeps
        // the strcpy below within facts.Name.
        if (!S_ISREG(status.st_mode) || std::strlen(entry->d_name) >= sizeof facts.Name) {
            continue;
        }
        std::strcpy(facts.Name, entry->d_name);
        TakeFacts(status, &facts);
        // The same facts object is filled again for the next file, so a callback must copy what it
        // wants to keep.
        each(facts, context);
    }
    Sys.closedir(listing);
    return failed;
}

APIRET PlatformFileFactsOf(const char* path, PlatformFileFacts* facts) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    facts->Name[0] = 0;
    struct stat status;
    if (Sys.stat(native, &status) != 0) {
        // A file where a directory of the path should be: nothing is there.
        return static_cast<APIRET>(errno == ENOTDIR ? ENOENT : errno);
    }
    // A directory or special file is answered like a missing one.
    if (!S_ISREG(status.st_mode)) {
        return ENOENT;
    }
    TakeFacts(status, facts);
    return 0;
}

std::int64_t PlatformTimeNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Null when the variable is not set; the text belongs to the environment and is not the caller's
// to free.
const char* PlatformSetting(const char* name) {
    return std::getenv(name);
}
