/*
 * Ends the process after a console flush.
 */
#include "platform/process.h"

#include "platform/system_console.h"

#include <cstdlib>

void PlatformExit(int code) {
    ConsoleFlushBeforeExit();
    // Keeps the low byte: 256 becomes 0, -1 becomes 255.
    std::exit(code & 0xFF);
}
