/*
 * Fills the table Sys with the system's own functions or with wrappers around them. A wrapper
 * passes its arguments on unchanged and returns the system's result, after a call to
 * ConsoleSendGathered that CreateFileSaid alone makes conditional. The wrappers reach the system
 * through :: and not through Sys, so replacing an entry also drops the sending its wrapper did.
 */
#include "platform/win32/system_calls.h"

#include "platform/console.h"

namespace {

// The calls that change a file or wait send the console's gathered lines
// first, so that the log is never behind what the run did.
HANDLE WINAPI CreateFileSaid(LPCWSTR name, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE model) {
    // OPEN_EXISTING neither creates nor empties a file, so a plain open leaves the lines gathered.
    // Any other disposition sends them, even OPEN_ALWAYS on a file that is already there.
    if (disposition != OPEN_EXISTING) {
        ConsoleSendGathered();
    }
    // The system's call comes last, so that GetLastError, which callers read after a failure,
    // still holds its error and not one left by the sending.
    return ::CreateFileW(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI WriteFileSaid(HANDLE file, LPCVOID data, DWORD count, LPDWORD written,
                          LPOVERLAPPED overlapped) {
    ConsoleSendGathered();
    return ::WriteFile(file, data, count, written, overlapped);
}

BOOL WINAPI FlushFileBuffersSaid(HANDLE file) {
    ConsoleSendGathered();
    return ::FlushFileBuffers(file);
}

BOOL WINAPI DeleteFileSaid(LPCWSTR name) {
    ConsoleSendGathered();
    return ::DeleteFileW(name);
}

BOOL WINAPI MoveFileSaid(LPCWSTR from, LPCWSTR to, DWORD flags) {
    ConsoleSendGathered();
    return ::MoveFileExW(from, to, flags);
}

BOOL WINAPI CreateHardLinkSaid(LPCWSTR name, LPCWSTR existing, LPSECURITY_ATTRIBUTES security) {
    ConsoleSendGathered();
    return ::CreateHardLinkW(name, existing, security);
}

// The kind is not looked at: marking a file for deletion through its handle sends the lines just
// as DeleteFileSaid does.
BOOL WINAPI SetFileInformationSaid(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID facts,
                                   DWORD size) {
    ConsoleSendGathered();
    return ::SetFileInformationByHandle(file, kind, facts, size);
}

BOOL WINAPI SetFileTimeSaid(HANDLE file, const FILETIME* created, const FILETIME* read,
                            const FILETIME* written) {
    ConsoleSendGathered();
    return ::SetFileTime(file, created, read, written);
}

// Sent before blocking, since an INFINITE wait may never return; a wait of 0 milliseconds sends
// them too.
DWORD WINAPI WaitSaid(HANDLE object, DWORD milliseconds) {
    ConsoleSendGathered();
    return ::WaitForSingleObject(object, milliseconds);
}

VOID WINAPI SleepSaid(DWORD milliseconds) {
    ConsoleSendGathered();
    ::Sleep(milliseconds);
}

} // namespace

// Designated initializers must keep the order in which Win32Calls declares its members.
Win32Calls Sys = {
    .CreateFileW = CreateFileSaid,
    .ReadFile = ::ReadFile,
    .WriteFile = WriteFileSaid,
    .FlushFileBuffers = FlushFileBuffersSaid,
    .CloseHandle = ::CloseHandle,
    .DeleteFileW = DeleteFileSaid,
    .MoveFileExW = MoveFileSaid,
    .CreateHardLinkW = CreateHardLinkSaid,
    .SetFileInformationByHandle = SetFileInformationSaid,
    .GetFileInformationByHandle = ::GetFileInformationByHandle,
    .GetFileInformationByHandleEx = ::GetFileInformationByHandleEx,
    .GetFileType = ::GetFileType,
    .GetFileAttributesW = ::GetFileAttributesW,
    .GetFileAttributesExW = ::GetFileAttributesExW,
    .GetFileSizeEx = ::GetFileSizeEx,
    .SetFilePointerEx = ::SetFilePointerEx,
    .GetFileTime = ::GetFileTime,
    .SetFileTime = SetFileTimeSaid,
    .DuplicateHandle = ::DuplicateHandle,
    .GetFinalPathNameByHandleW = ::GetFinalPathNameByHandleW,
    .GetVolumePathNameW = ::GetVolumePathNameW,
    .FindFirstFileW = ::FindFirstFileW,
    .FindNextFileW = ::FindNextFileW,
    .FindClose = ::FindClose,
    .GetCurrentDirectoryW = ::GetCurrentDirectoryW,
    .GetFullPathNameW = ::GetFullPathNameW,
    .CreateMutexW = ::CreateMutexW,
    .OpenMutexW = ::OpenMutexW,
    .WaitForSingleObject = WaitSaid,
    .ReleaseMutex = ::ReleaseMutex,
    .NtQueryObject = ::NtQueryObject,
    .Sleep = SleepSaid,
    .GetCurrentProcessId = ::GetCurrentProcessId,
};
