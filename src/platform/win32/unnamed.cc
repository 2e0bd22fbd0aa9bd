// Files that no kill leaves behind, and what Windows cannot tell.
//
// Windows has no unnamed files: a new file gets a temporary name beside the
// one it is to take and is marked for deletion, which the system carries out
// when the last handle closes, also when the process is killed. Giving it its
// name takes the mark away and renames it.
#include "platform/files.h"

#include "platform/win32/native_file.h"
#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

namespace {

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

wchar_t Wide[WIDE_PATH_SIZE];
wchar_t Directory[WIDE_PATH_SIZE];
wchar_t Temporary[WIDE_PATH_SIZE + 64];

} // namespace

APIRET PlatformCreateUnnamed(const char* path, PlatformFile* file, int* named) {
    PlatformDiscard(file);
    *named = 1;
    if (APIRET result = WidePath(path, Wide, WIDE_PATH_SIZE)) {
        return result;
    }
    if (Sys.GetFileAttributesW(Wide) != INVALID_FILE_ATTRIBUTES) {
        return ERROR_FILE_EXISTS; // the name it is to take is somebody's
    }
    WideDirectoryOf(Wide, Directory, WIDE_PATH_SIZE);
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100; ++attempt) {
        FormTemporaryName(Directory, attempt, Temporary, sizeof Temporary / sizeof Temporary[0]);
        handle = Sys.CreateFileW(Temporary, GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (handle != INVALID_HANDLE_VALUE && MarkForDeletion(handle, TRUE) == 0) {
        file->Native = reinterpret_cast<std::intptr_t>(handle);
        file->State = FILE_AWAITS_NAME; // its temporary name is asked of the system then
        *named = 0;
        return 0;
    }
    // No mark to be had: the file is made under its own name at once.
    if (handle != INVALID_HANDLE_VALUE) {
        Sys.CloseHandle(handle);
        Sys.DeleteFileW(Temporary);
    }
    handle = Sys.CreateFileW(Wide, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    file->Native = reinterpret_cast<std::intptr_t>(handle);
    return 0;
}

APIRET PlatformGiveName(PlatformFile* file, const char* path) {
    HANDLE handle = reinterpret_cast<HANDLE>(file->Native);
    if (!PlatformIsOpen(*file) || (file->State & FILE_AWAITS_NAME) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    if (APIRET result = WidePath(path, Wide, WIDE_PATH_SIZE)) {
        return result;
    }
    // The temporary name the file was made under, as the system has it now.
    DWORD length =
        Sys.GetFinalPathNameByHandleW(handle, Temporary, sizeof Temporary / sizeof Temporary[0], 0);
    if (length == 0 || length >= sizeof Temporary / sizeof Temporary[0]) {
        return length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    }
    if (APIRET result = MarkForDeletion(handle, FALSE)) {
        return result;
    }
    // Never over a file that is there (ERROR_ALREADY_EXISTS: the name is taken).
    if (!Sys.MoveFileExW(Temporary, Wide, 0)) {
        APIRET result = GetLastError();
        (void)MarkForDeletion(handle, TRUE); // it was marked a moment ago
        return result;
    }
    file->State &= ~FILE_AWAITS_NAME;
    return 0;
}

// Windows tells no process when another opens a file for writing: the
// answer is "cannot be told".
int PlatformWaitNoWriters(const PlatformFile& file, unsigned milliseconds) {
    (void)file;
    (void)milliseconds;
    return 0;
}

int PlatformStillNoWriters(const PlatformFile& file) {
    (void)file;
    return 0;
}

void PlatformEndNoWriters(const PlatformFile& file) {
    (void)file;
}

// A file that opens again while refusing writers has none.
Writers PlatformWritersNow(const PlatformFile& file, const char* path) {
    (void)file;
    static wchar_t wide[WIDE_PATH_SIZE];
    if (WidePath(path, wide, WIDE_PATH_SIZE) != 0) {
        return Writers::Unknown;
    }
    HANDLE handle = Sys.CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        Sys.CloseHandle(handle);
        return Writers::None;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? Writers::Present : Writers::Unknown;
}

// A file open to all cannot be made one's own: that cannot be told here.
Writers PlatformWaitAlone(const PlatformFile& file, unsigned milliseconds) {
    (void)file;
    (void)milliseconds;
    return Writers::Unknown;
}

void PlatformEndAlone(const PlatformFile& file) {
    (void)file;
}

// A file left by a kill is deleted by the system already (see above); there
// is no mark to set and nothing to clear.
void PlatformMarkOwn(const PlatformFile& file) {
    (void)file;
}

void PlatformUnmarkOwn(const PlatformFile& file) {
    (void)file;
}

void PlatformClearOwnLeftovers(const char* directory, int (*wanted)(const char*)) {
    (void)directory;
    (void)wanted;
}
