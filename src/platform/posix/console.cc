// The console's streams on POSIX: plain writes, lines ending in a newline.
#include "platform/system_console.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

const char PlatformLineEnd[] = "\n";

namespace {

// A reader that went away (a pipe to logger that ended) must not end the
// process by SIGPIPE in the middle of its job: the write fails instead.
void IgnoreBrokenPipe() {
    static int ignored = 0;
    if (!ignored) {
        std::signal(SIGPIPE, SIG_IGN);
        ignored = 1;
    }
}

} // namespace

void PlatformConsoleWrite(int stream, const char* bytes, std::size_t count) {
    IgnoreBrokenPipe();
    while (count > 0) {
        ssize_t written = write(stream, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // a closed console must not stop the run
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}
