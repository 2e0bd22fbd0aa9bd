// Files that no kill leaves behind, and what Windows cannot tell.
//
// Windows has no unnamed files: a new file gets a temporary name beside the
// one it is to take and is marked for deletion, which the system carries out
// when the last handle closes, also when the process is killed. Giving it its
// name takes the mark away and renames it.
#include "platform/files.h"

#include "platform/win32/native_file.h"
#include "platform/win32/path.h"

namespace {

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The temporary names of the files not yet named, by handle.
struct Pending {
    HANDLE Handle;
    wchar_t Name[WIDE_PATH_SIZE + 64];
};
Pending Waiting[4] = {};

wchar_t Wide[WIDE_PATH_SIZE];
wchar_t Directory[WIDE_PATH_SIZE];

} // namespace

APIRET PlatformCreateUnnamed(const char* path, PlatformFile* file, int* named) {
    file->Native = -1; // closed
    *named = 1;
    if (APIRET result = WidePath(path, Wide, WIDE_PATH_SIZE)) {
        return result;
    }
    if (GetFileAttributesW(Wide) != INVALID_FILE_ATTRIBUTES) {
        return ERROR_FILE_EXISTS; // the name it is to take is somebody's
    }
    Pending* slot = nullptr;
    for (Pending& each : Waiting) {
        if (each.Handle == nullptr) {
            slot = &each;
            break;
        }
    }
    WideDirectoryOf(Wide, Directory, WIDE_PATH_SIZE);
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; slot != nullptr && attempt < 100; ++attempt) {
        FormTemporaryName(Directory, attempt, slot->Name, sizeof slot->Name / sizeof slot->Name[0]);
        handle = CreateFileW(slot->Name, GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (slot != nullptr && handle != INVALID_HANDLE_VALUE && MarkForDeletion(handle, TRUE) == 0) {
        slot->Handle = handle;
        file->Native = reinterpret_cast<std::intptr_t>(handle);
        *named = 0;
        return 0;
    }
    // No mark to be had: the file is made under its own name at once.
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        DeleteFileW(slot->Name);
    }
    handle = CreateFileW(Wide, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    file->Native = reinterpret_cast<std::intptr_t>(handle);
    return 0;
}

APIRET PlatformGiveName(PlatformFile file, const char* path) {
    HANDLE handle = reinterpret_cast<HANDLE>(file.Native);
    Pending* slot = nullptr;
    for (Pending& each : Waiting) {
        if (each.Handle == handle) {
            slot = &each;
        }
    }
    if (slot == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (APIRET result = WidePath(path, Wide, WIDE_PATH_SIZE)) {
        return result;
    }
    if (APIRET result = MarkForDeletion(handle, FALSE)) {
        return result;
    }
    // Never over a file that is there (ERROR_ALREADY_EXISTS: the name is taken).
    if (!MoveFileExW(slot->Name, Wide, 0)) {
        APIRET result = GetLastError();
        MarkForDeletion(handle, TRUE);
        return result;
    }
    slot->Handle = nullptr;
    return 0;
}

// Windows tells no process when another opens a file for writing: the
// answer is "cannot be told".
int PlatformWaitNoWriters(PlatformFile file, unsigned milliseconds) {
    (void)file;
    (void)milliseconds;
    return 0;
}

int PlatformStillNoWriters(PlatformFile file) {
    (void)file;
    return 0;
}

void PlatformEndNoWriters(PlatformFile file) {
    (void)file;
}

// A file that opens again while refusing writers has none.
Writers PlatformWritersNow(PlatformFile file, const char* path) {
    (void)file;
    static wchar_t wide[WIDE_PATH_SIZE];
    if (WidePath(path, wide, WIDE_PATH_SIZE) != 0) {
        return Writers::Unknown;
    }
    HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return Writers::None;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? Writers::Present : Writers::Unknown;
}

// A file open to all cannot be made one's own: that cannot be told here.
Writers PlatformWaitAlone(PlatformFile file, unsigned milliseconds) {
    (void)file;
    (void)milliseconds;
    return Writers::Unknown;
}

void PlatformEndAlone(PlatformFile file) {
    (void)file;
}

// A file left by a kill is deleted by the system already (see above); there
// is no mark to set and nothing to clear.
void PlatformMarkOwn(PlatformFile file) {
    (void)file;
}

void PlatformUnmarkOwn(PlatformFile file) {
    (void)file;
}

void PlatformClearOwnLeftovers(const char* directory, int (*wanted)(const char*)) {
    (void)directory;
    (void)wanted;
}

void ForgetPending(HANDLE handle) {
    for (Pending& each : Waiting) {
        if (each.Handle == handle) {
            each.Handle = nullptr;
        }
    }
}
