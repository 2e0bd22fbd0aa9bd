// The console on Windows: lines end in CR LF, the platform's convention.
#include "platform/console.h"
#include "platform/win32/console_flush.h"

#include <windows.h>

#include <cstring>

namespace {

ConsoleSink Sink = nullptr;

// Standard output is gathered here and written at each end of line, so a run
// makes one system call per console line.
char Pending[8192];
std::size_t PendingCount = 0;

void WriteHandle(DWORD which, const char* bytes, std::size_t count) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    while (count > 0) {
        DWORD written = 0;
        DWORD chunk = count > 1u << 20 ? 1u << 20 : static_cast<DWORD>(count);
        if (!WriteFile(handle, bytes, chunk, &written, nullptr) || written == 0) {
            return; // a closed console must not stop the run
        }
        bytes += written;
        count -= written;
    }
}

void FlushOutput() {
    if (PendingCount > 0) {
        WriteHandle(STD_OUTPUT_HANDLE, Pending, PendingCount);
        PendingCount = 0;
    }
}

void PutRaw(const char* bytes, std::size_t count) {
    if (count > sizeof Pending - PendingCount) {
        FlushOutput();
        if (count > sizeof Pending) {
            WriteHandle(STD_OUTPUT_HANDLE, bytes, count);
            return;
        }
    }
    std::memcpy(Pending + PendingCount, bytes, count);
    PendingCount += count;
}

// Every newline of the text reaches the console as CR LF.
void PutOutput(const char* text, std::size_t count) {
    if (Sink != nullptr) {
        Sink(1, text, count);
        return;
    }
    while (count > 0) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', count));
        std::size_t plain = newline != nullptr ? static_cast<std::size_t>(newline - text) : count;
        PutRaw(text, plain);
        if (newline == nullptr) {
            return;
        }
        PutRaw("\r\n", 2);
        text += plain + 1;
        count -= plain + 1;
    }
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
    std::size_t count = std::strlen(text);
    if (Sink != nullptr) {
        Sink(2, text, count);
        return;
    }
    FlushOutput();
    // Unbuffered: written at once, line ends as CR LF.
    while (count > 0) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', count));
        std::size_t plain = newline != nullptr ? static_cast<std::size_t>(newline - text) : count;
        WriteHandle(STD_ERROR_HANDLE, text, plain);
        if (newline == nullptr) {
            return;
        }
        WriteHandle(STD_ERROR_HANDLE, "\r\n", 2);
        text += plain + 1;
        count -= plain + 1;
    }
}

void ConsoleSetSink(ConsoleSink sink) {
    FlushOutput();
    Sink = sink;
}

void ConsoleFlushBeforeExit() {
    FlushOutput();
}
