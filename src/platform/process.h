// Ending the process.
#pragma once

// Flushes standard output and ends the process with the given exit code.
// The system reports -1 as 255.
[[noreturn]] void PlatformExit(int code);

// What a failure leaves behind: output that standard output would not take is
// lost; the exit code is given all the same.
