// What the system's error numbers tell, for every layer that has POSIX's
// numbers: the POSIX layer, and the memory layer that follows it.
#include "platform/files.h"

#include <cerrno>
#include <cstring>

APIRET PlatformCode(PlatformCondition condition) {
    switch (condition) {
    case CONDITION_MISSING:
        return ENOENT;
    case CONDITION_NAME_TAKEN:
        return EEXIST;
    case CONDITION_IS_DIRECTORY:
        return EISDIR;
    case CONDITION_BEING_WRITTEN:
        return EAGAIN;
    case CONDITION_LINK:
        return ELOOP;
    }
    return EINVAL;
}

int PlatformIsMissing(APIRET code) {
    return code == ENOENT;
}

int PlatformIsNameTaken(APIRET code) {
    return code == EEXIST;
}

int PlatformIsBeingWritten(APIRET code) {
    return code == EAGAIN;
}

int PlatformIsLink(APIRET code) {
    return code == ELOOP; // what an open that follows no final link meets there (never in memory)
}

const char* PlatformErrorText(APIRET code) {
    return std::strerror(static_cast<int>(code));
}
