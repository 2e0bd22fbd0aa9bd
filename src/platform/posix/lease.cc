// Telling when no process has a file open for writing any more: a read
// lease, which Linux grants only then and breaks when a writer opens it.
#include "platform/files.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <time.h>

int PlatformWaitNoWriters(PlatformFile file, unsigned milliseconds) {
    // A writer that opens the file breaks the lease with SIGIO, which would
    // end the process; the lease's state is read with F_GETLEASE instead.
    static int ignoring = 0;
    if (!ignoring) {
        signal(SIGIO, SIG_IGN);
        ignoring = 1;
    }
    for (unsigned waited = 0;; ++waited) {
        if (fcntl(static_cast<int>(file.Native), F_SETLEASE, F_RDLCK) == 0) {
            return 1;
        }
        // EAGAIN: a writer has it open still; anything else (another owner,
        // a file system without leases) will not change by waiting.
        if (errno != EAGAIN || waited >= milliseconds) {
            return 0;
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

int PlatformStillNoWriters(PlatformFile file) {
    return fcntl(static_cast<int>(file.Native), F_GETLEASE) == F_RDLCK;
}

void PlatformEndNoWriters(PlatformFile file) {
    fcntl(static_cast<int>(file.Native), F_SETLEASE, F_UNLCK);
}
