/*
 * Reads facts from open handles and carries a temporary file to its final name. Facts come from
 * the handle, not the path, so they belong to the file that was opened even if its name has since
 * moved. For a new file, FormTemporaryName gives the name, MarkForDeletion lets it vanish at the
 * last close, and RenameOverAndClose takes the mark off, moves the file and closes it.
 */
#include "platform/win32/native_file.h"
#include "platform/win32/system_calls.h"

#include <cwchar>

// Backup semantics is what lets a directory open. Without the reparse point flag a link is
// followed, so the handle is its target's.
HANDLE OpenForQuery(const wchar_t* path) {
    return Sys.CreateFileW(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

DWORD RegularFileFacts(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information) {
    DWORD type = Sys.GetFileType(handle);
    // An unknown type is also a valid answer: only the last error tells a failed call from it.
    // Without an error it falls to the next test and counts as no regular file.
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return GetLastError();
    }
    if (type != FILE_TYPE_DISK) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!Sys.GetFileInformationByHandle(handle, information)) {
        return GetLastError();
    }
    return information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? ERROR_INVALID_PARAMETER : 0;
}

DWORD NotRegularFile(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    return RegularFileFacts(handle, &information);
}

DWORD IdentityOf(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!Sys.GetFileInformationByHandle(handle, &information)) {
        return GetLastError();
    }
    identity->Volume = information.dwVolumeSerialNumber;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 5 give 4294967301.
    identity->Index =
        (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity->Size =
        (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    identity->Written = information.ftLastWriteTime;
    identity->Attributes = information.dwFileAttributes;
    return 0;
}

std::int64_t TimeOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

// Size and time of writing are left out, so a file still matches itself after it was written to.
int SameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.Volume == b.Volume && a.Index == b.Index;
}

DWORD FlushDirectory(const wchar_t* directory) {
    // FlushFileBuffers needs a handle with write access.
    HANDLE handle = Sys.CreateFileW(directory, GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    DWORD result = Sys.FlushFileBuffers(handle) ? 0 : GetLastError();
    Sys.CloseHandle(handle);
    return result;
}

void FormTemporaryName(const wchar_t* directory, int attempt, wchar_t* name, std::size_t count) {
    static unsigned serial = 0;
    std::size_t length = std::wcslen(directory);
    const wchar_t* joint =
        length > 0 && (directory[length - 1] == L'\\' || directory[length - 1] == L'/' ||
                       directory[length - 1] == L':')
            ? L""
            : L"\\";
    // The serial runs on across calls, so a repeated attempt number still gives a new name:
    // process 42's first call for C:\data with attempt 0 gives C:\data\.kvo-42-1-0.tmp.
    std::swprintf(name, count, L"%ls%ls.kvo-%lu-%u-%d.tmp", directory, joint,
                  static_cast<unsigned long>(Sys.GetCurrentProcessId()), ++serial, attempt);
}

DWORD MarkForDeletion(HANDLE handle, BOOL deleted) {
    // The system accepts this only on a handle opened with DELETE access.
    FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(deleted)};
    return Sys.SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                          sizeof disposition)
               ? 0
               : GetLastError();
}

DWORD RenameOverAndClose(HANDLE handle, const wchar_t* temporary, const wchar_t* target,
                         DWORD attributes, int replace) {
    // The mark comes off first, since MoveFileExW opens the file by name and a name marked for
    // deletion cannot be opened.
    DWORD result = MarkForDeletion(handle, FALSE);
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (result == 0 && !Sys.MoveFileExW(temporary, target, flags)) {
        // Saved before the mark is set again, as that call may change the last error.
        result = GetLastError();
        (void)MarkForDeletion(handle, TRUE); // it was marked a moment ago
    }
    // The attributes (read-only, hidden) hold none of the file's data: a file
    // that has its name and its bytes is placed even where they cannot be
    // set, rather than taken back under a name that may no longer be its own.
    if (result == 0 && attributes != 0) {
        // Times left at zero are not changed, so only the attributes are set.
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = attributes;
        (void)Sys.SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    Sys.CloseHandle(handle);
    if (result != 0) {
        Sys.DeleteFileW(temporary); // where the mark could not be had
    }
    return result;
}
