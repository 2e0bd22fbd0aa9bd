// Between the console service (platform/console.cc) and each platform layer:
// the layer writes bytes to its system's streams and names its line end; the
// service buffers and translates.
#pragma once

#include <cstddef>

// The platform's console line end: "\n", or "\r\n" on Windows.
extern const char PlatformLineEnd[];

// Writes all of bytes to standard output (1) or standard error (2); a console
// that has gone away is ignored, so that a run never stops for its log.
void PlatformConsoleWrite(int stream, const char* bytes, std::size_t count);

// Writes whatever standard output still holds; the process exit calls it.
void ConsoleFlushBeforeExit();

// What a failure leaves behind: bytes that a stream would not take are
// dropped; nothing else is touched.
