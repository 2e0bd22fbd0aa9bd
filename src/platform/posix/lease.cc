// Telling when no process has a file open for writing any more: a read
// lease, which Linux grants only then and breaks when a writer opens it.
#include "platform/posix/lease.h"

#include "platform/files.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <time.h>

namespace {

int SetLease(int descriptor, int type) {
    // A process that opens the file breaks the lease with SIGIO, which would
    // end this one; the lease's state is read with F_GETLEASE instead.
    static int ignoring = 0;
    if (!ignoring) {
        signal(SIGIO, SIG_IGN);
        ignoring = 1;
    }
    return Sys.fcntl_lease(descriptor, F_SETLEASE, type) == 0 ? 0 : errno;
}

void Pause(long nanoseconds) {
    struct timespec pause = {0, nanoseconds};
    Sys.nanosleep(&pause, nullptr);
}

} // namespace

int SetReadLease(int descriptor) {
    return SetLease(descriptor, F_RDLCK);
}

int SetWriteLease(int descriptor) {
    return SetLease(descriptor, F_WRLCK);
}

int LookAtReadLease(int descriptor, int* held) {
    int lease = Sys.fcntl_lease(descriptor, F_GETLEASE, 0);
    if (lease < 0) {
        return errno;
    }
    *held = lease == F_RDLCK;
    return 0;
}

int HoldsReadLease(int descriptor) {
    int held = 0;
    return LookAtReadLease(descriptor, &held) == 0 && held;
}

void DropLease(int descriptor) {
    Sys.fcntl_lease(descriptor, F_SETLEASE, F_UNLCK);
}

int PlatformWaitNoWriters(const PlatformFile& file, unsigned milliseconds) {
    int descriptor = static_cast<int>(file.Native);
    for (unsigned waited = 0;; ++waited) {
        int result = SetReadLease(descriptor);
        if (result == 0) {
            return 1;
        }
        // EAGAIN: a writer has it open still; anything else (another owner,
        // a file system without leases) will not change by waiting.
        if (result != EAGAIN || waited >= milliseconds) {
            return 0;
        }
        Pause(1000000);
    }
}

int PlatformStillNoWriters(const PlatformFile& file) {
    return HoldsReadLease(static_cast<int>(file.Native));
}

void PlatformEndNoWriters(const PlatformFile& file) {
    DropLease(static_cast<int>(file.Native));
}

Writers PlatformWritersNow(const PlatformFile& file, const char* path) {
    (void)path;
    int descriptor = static_cast<int>(file.Native);
    int result = SetReadLease(descriptor);
    if (result != 0) {
        return result == EAGAIN ? Writers::Present : Writers::Unknown;
    }
    DropLease(descriptor);
    return Writers::None;
}

Writers PlatformWaitAlone(const PlatformFile& file, unsigned milliseconds) {
    int descriptor = static_cast<int>(file.Native);
    // Often tried: another program's moment between two lines is short.
    for (unsigned tries = 0;; ++tries) {
        int result = SetWriteLease(descriptor);
        if (result == 0) {
            return Writers::None;
        }
        if (result != EAGAIN) {
            return Writers::Unknown;
        }
        if (tries >= milliseconds * 10) {
            return Writers::Present;
        }
        Pause(100000);
    }
}

void PlatformEndAlone(const PlatformFile& file) {
    DropLease(static_cast<int>(file.Native));
}
