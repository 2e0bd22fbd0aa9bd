#include "platform/process.h"

#include "platform/system_console.h"

#include <windows.h>

void PlatformExit(int code) {
    ConsoleFlushBeforeExit();
    // Windows keeps the whole code: -1 is reported as -1 (Wine's host sees 255).
    ExitProcess(static_cast<UINT>(code));
}
