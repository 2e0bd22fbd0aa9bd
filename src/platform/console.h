// The console: the log on standard output and the few lines on standard error.
//
// Standard output is buffered and flushed at every end of line. Standard error
// is unbuffered, and standard output is flushed before anything goes to it, so
// one pipe that carries both shows every byte in the order it was written.
#pragma once

#include <cstddef>

// Writes text to standard output without flushing it.
void ConsoleText(const char* text);

// Writes a number in decimal to standard output without flushing it.
void ConsoleDecimal(unsigned long long value);

// Ends a line: writes a newline and flushes standard output.
void ConsoleEndLine();

// Flushes standard output, then writes text to standard error at once.
void ConsoleErrorText(const char* text);

// Tests may route both streams into one sink instead of the real console.
// The sink gets 1 for standard output and 2 for standard error, in write order.
typedef void (*ConsoleSink)(int stream, const char* bytes, std::size_t count);
void ConsoleSetSink(ConsoleSink sink);

// What a failure leaves behind: nothing that stops a run. A console that has
// gone away (a closed pipe, a full disk under a redirection) takes no more
// bytes; the run goes on and its exit code still tells how it ended.
