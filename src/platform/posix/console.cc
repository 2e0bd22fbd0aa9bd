#include "platform/console.h"
#include "platform/posix/console_flush.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

ConsoleSink Sink = nullptr;

// Standard output is gathered here and written at each end of line, so a run
// makes one system call per console line.
char Pending[8192];
std::size_t PendingCount = 0;

// A reader that went away (a pipe to logger that ended) must not end the
// process by SIGPIPE in the middle of its job: the write fails instead.
void IgnoreBrokenPipe() {
    static int ignored = 0;
    if (!ignored) {
        std::signal(SIGPIPE, SIG_IGN);
        ignored = 1;
    }
}

void WriteDescriptor(int descriptor, const char* bytes, std::size_t count) {
    IgnoreBrokenPipe();
    while (count > 0) {
        ssize_t written = write(descriptor, bytes, count);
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

void FlushOutput() {
    if (PendingCount > 0) {
        WriteDescriptor(1, Pending, PendingCount);
        PendingCount = 0;
    }
}

void PutOutput(const char* bytes, std::size_t count) {
    if (Sink != nullptr) {
        Sink(1, bytes, count);
        return;
    }
    if (count > sizeof Pending - PendingCount) {
        FlushOutput();
        if (count > sizeof Pending) {
            WriteDescriptor(1, bytes, count);
            return;
        }
    }
    std::memcpy(Pending + PendingCount, bytes, count);
    PendingCount += count;
}

} // namespace

void ConsoleText(const char* text) {
    PutOutput(text, std::strlen(text));
}

void ConsoleDecimal(unsigned long long value) {
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    PutOutput(digits + at, sizeof digits - at);
}

void ConsoleEndLine() {
    PutOutput("\n", 1);
    FlushOutput();
}

void ConsoleErrorText(const char* text) {
    if (Sink != nullptr) {
        Sink(2, text, std::strlen(text));
        return;
    }
    FlushOutput();
    WriteDescriptor(2, text, std::strlen(text));
}

void ConsoleSetSink(ConsoleSink sink) {
    FlushOutput();
    Sink = sink;
}

void ConsoleFlushBeforeExit() {
    FlushOutput();
}
