// Holds the single-instance lock as a copy of KVO would, so that the lock
// tests can keep it held for as long as they need, on every platform: it
// creates the semaphore owned and writes "created N" (N the result code).
// Then, line by line from standard input: "release" gives the lock back,
// closes it and ends with 0; "exit" ends with -1 still owning it, as a run
// that meets a fatal error does. The end of input ends it like "exit"; so
// does a kill.
#include "platform/semaphores.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
    HMTX handle = 0;
    APIRET created = DosCreateMutexSem("\\SEM32\\KVO.SEM", &handle, 0, 1);
    std::printf("created %u\n", static_cast<unsigned>(created));
    std::fflush(stdout);
    char line[64];
    while (created == DOS_NO_ERROR && std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strncmp(line, "release", 7) == 0) {
            APIRET released = DosReleaseMutexSem(handle);
            APIRET closed = DosCloseMutexSem(handle);
            if (released != DOS_NO_ERROR || closed != DOS_NO_ERROR) {
                std::printf("release failed: %u %u\n", static_cast<unsigned>(released),
                            static_cast<unsigned>(closed));
            }
            std::printf("released\n");
            std::fflush(stdout);
            return 0;
        }
        if (std::strncmp(line, "exit", 4) == 0) {
            break;
        }
    }
    std::exit(created == DOS_NO_ERROR ? -1 : 1);
}
