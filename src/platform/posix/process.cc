#include "platform/process.h"

#include "platform/posix/console_flush.h"

#include <cstdlib>

void PlatformExit(int code) {
    ConsoleFlushBeforeExit();
    std::exit(code & 0xFF);
}
