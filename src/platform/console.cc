// The console service: standard output gathered line by line, standard error
// at once, newlines written as the platform's line end.
#include "platform/console.h"

#include "platform/system_console.h"

#include <cstring>

namespace {

ConsoleSink Sink = nullptr;

// Standard output is gathered here and written at each end of line, so a run
// makes one system call per console line.
char Pending[8192];
std::size_t PendingCount = 0;

int LineEndIsNewline() {
    return PlatformLineEnd[0] == '\n' && PlatformLineEnd[1] == 0;
}

void FlushOutput() {
    if (PendingCount > 0) {
        PlatformConsoleWrite(1, Pending, PendingCount);
        PendingCount = 0;
    }
}

void PutRaw(const char* bytes, std::size_t count) {
    if (count > sizeof Pending - PendingCount) {
        FlushOutput();
        if (count > sizeof Pending) {
            PlatformConsoleWrite(1, bytes, count);
            return;
        }
    }
    std::memcpy(Pending + PendingCount, bytes, count);
    PendingCount += count;
}

// Hands text to put, each newline as the platform's line end.
void Translated(const char* text, std::size_t count,
                void (*put)(const char* bytes, std::size_t count)) {
    if (LineEndIsNewline()) {
        put(text, count);
        return;
    }
    while (count > 0) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', count));
        std::size_t plain = newline != nullptr ? static_cast<std::size_t>(newline - text) : count;
        put(text, plain);
        if (newline == nullptr) {
            return;
        }
        put(PlatformLineEnd, std::strlen(PlatformLineEnd));
        text += plain + 1;
        count -= plain + 1;
    }
}

void PutOutput(const char* text, std::size_t count) {
    if (Sink != nullptr) {
        Sink(1, text, count);
        return;
    }
    Translated(text, count, PutRaw);
}

void PutError(const char* bytes, std::size_t count) {
    PlatformConsoleWrite(2, bytes, count);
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
    Translated(text, count, PutError);
}

void ConsoleSetSink(ConsoleSink sink) {
    FlushOutput();
    Sink = sink;
}

void ConsoleFlushBeforeExit() {
    FlushOutput();
}
