#include "platform/file_system.h"

#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {

wchar_t Wide[WIDE_PATH_SIZE];
wchar_t Full[WIDE_PATH_SIZE];

} // namespace

APIRET PlatformCurrentDirectory(char* path, std::size_t size) {
    DWORD length = Sys.GetCurrentDirectoryW(WIDE_PATH_SIZE, Full);
    if (length == 0 || length >= WIDE_PATH_SIZE) {
        return length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    }
    return NarrowPath(Full, path, size);
}

APIRET PlatformFileSystemPath(const char* path, char* fileSystemPath, std::size_t size) {
    if (APIRET result = WidePath(path, Wide, WIDE_PATH_SIZE)) {
        return result;
    }
    // The system's own completion: the current directory, or the current
    // directory of the drive named (C:A).
    DWORD length = Sys.GetFullPathNameW(Wide[0] != 0 ? Wide : L".", WIDE_PATH_SIZE, Full, nullptr);
    if (length == 0 || length >= WIDE_PATH_SIZE) {
        return length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    }
    return NarrowPath(Full, fileSystemPath, size);
}

namespace {

// 1 when a directory lies under the path, with its wide path in Wide.
int WideDirectory(const char* path) {
    if (WidePath(path, Wide, WIDE_PATH_SIZE) != 0) {
        return 0;
    }
    if (Wide[0] == 0) {
        std::wcscpy(Wide, L".");
    }
    DWORD attributes = Sys.GetFileAttributesW(Wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

int PlatformDirectoryExists(const char* path) {
    return WideDirectory(path);
}

int PlatformDirectoryState(const char* path) {
    if (!WideDirectory(path)) {
        return DIRECTORY_MISSING;
    }
    // Rights on Windows come from access lists; a file made there and gone
    // again when closed answers for all of them.
    std::size_t length = std::wcslen(Wide);
    const wchar_t* joint = Wide[length - 1] == L'\\' || Wide[length - 1] == L'/' ? L"" : L"\\";
    std::swprintf(Full, WIDE_PATH_SIZE, L"%ls%ls.kvo-check-%lu.tmp", Wide, joint,
                  static_cast<unsigned long>(Sys.GetCurrentProcessId()));
    HANDLE probe = Sys.CreateFileW(Full, GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_EXISTS ? DIRECTORY_WRITABLE : DIRECTORY_NOT_WRITABLE;
    }
    Sys.CloseHandle(probe);
    return DIRECTORY_WRITABLE;
}
