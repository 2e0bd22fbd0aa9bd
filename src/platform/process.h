// Ending the process.
#pragma once

// Flushes standard output and ends the process with the given exit code.
// The system reports -1 as 255.
[[noreturn]] void PlatformExit(int code);
