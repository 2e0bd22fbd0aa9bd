// A file replaced only while its name still holds the file that was looked
// at: the names are exchanged in one step, so that a file that another
// program put under the name meanwhile is never lost under the replacement.
#include "platform/files.h"
#include "platform/posix/native_file.h"
#include "platform/posix/path.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Exchange(const char* one, const char* other) {
    return Sys.renameat2(AT_FDCWD, one, AT_FDCWD, other, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int IsUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// After an exchange that displaced another program's file, or one that
// cannot be told (looked: the error of that look): it gets its name back,
// while the name still holds source's file, ours (a file that another
// program renamed over it since is that program's newer one, and stays).
// Should the exchange back fail, source's file stands under the name and the
// other file keeps source's name, unmarked.
ReplaceOutcome GiveBack(const char* from, const char* to, const struct stat& ours, int looked,
                        APIRET* code) {
    struct stat now;
    if (Sys.lstat(to, &now) == 0 && !SameEntry(now, ours)) {
        return ReplaceOutcome::TargetChanged;
    }
    if (Exchange(from, to) != 0) {
        return ReplaceOutcome::Replaced;
    }
    if (looked != 0 && looked != ENOENT) {
        *code = static_cast<APIRET>(looked);
        return ReplaceOutcome::Unknown;
    }
    return ReplaceOutcome::TargetChanged;
}

} // namespace

ReplaceOutcome PlatformReplaceIfStill(const char* source, const char* target,
                                      const PlatformFile& still, APIRET* code) {
    *code = 0;
    char from[NATIVE_PATH_SIZE];
    char to[NATIVE_PATH_SIZE];
    struct stat expected;
    if (int result = TranslatePath(source, from, sizeof from)) {
        *code = static_cast<APIRET>(result);
        return ReplaceOutcome::Failed;
    }
    if (int result = TranslatePath(target, to, sizeof to)) {
        *code = static_cast<APIRET>(result);
        return ReplaceOutcome::Failed;
    }
    struct stat ours;
    if (Sys.fstat(static_cast<int>(still.Native), &expected) != 0 || Sys.lstat(from, &ours) != 0) {
        *code = static_cast<APIRET>(errno);
        return ReplaceOutcome::Failed;
    }
    // Marked first: a kill right after the exchange leaves the old file under
    // source's name, where the next run clears it as its own scratch.
    PlatformMarkOwn(still);
    if (int result = Exchange(from, to)) {
        PlatformUnmarkOwn(still);
        if (result == ENOENT) {
            return ReplaceOutcome::TargetChanged; // deleted meanwhile
        }
        if (IsUnsupported(result)) {
            return ReplaceOutcome::Unsupported;
        }
        *code = static_cast<APIRET>(result);
        return ReplaceOutcome::Failed;
    }
    struct stat displaced;
    int looked = Sys.lstat(from, &displaced) == 0 ? 0 : errno;
    if (looked == 0 && SameEntry(displaced, expected)) {
        // Where the delete fails, the mark lets the next run clear it.
        if (Sys.unlink(from) != 0) {
            *code = static_cast<APIRET>(errno);
        }
        return ReplaceOutcome::Replaced;
    }
    PlatformUnmarkOwn(still);
    return GiveBack(from, to, ours, looked, code);
}
