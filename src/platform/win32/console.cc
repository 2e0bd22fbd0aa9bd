// The console's streams on Windows: lines end in CR LF, the platform's
// convention.
#include "platform/system_console.h"

#include <windows.h>

const char PlatformLineEnd[] = "\r\n";

void PlatformConsoleWrite(int stream, const char* bytes, std::size_t count) {
    HANDLE handle = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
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
