// The system calls of the Win32 layer, reached through one table that a test
// may replace entry by entry (to count calls, or to make one fail), as
// SQLite's overridable system calls are. The layer calls nothing of the
// system's but through Sys; the entries hold the system's own functions.
//
// Left out, with seams of their own or nothing to fail: the console's writes
// (ConsoleSetSink), the process's end, the clock service's date and counter
// (ClockSetSource), the time now of a report, the error code's own calls
// (GetLastError, SetLastError), the process's pseudo handle and the
// conversions and comparisons of texts.
#pragma once

#include <windows.h>
#include <winternl.h>

struct Win32Calls {
    decltype(&::CreateFileW) CreateFileW;
    decltype(&::ReadFile) ReadFile;
    decltype(&::WriteFile) WriteFile;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::DeleteFileW) DeleteFileW;
    decltype(&::MoveFileExW) MoveFileExW;
    decltype(&::CreateHardLinkW) CreateHardLinkW;
    decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
    decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
    decltype(&::GetFileInformationByHandleEx) GetFileInformationByHandleEx;
    decltype(&::GetFileType) GetFileType;
    decltype(&::GetFileAttributesW) GetFileAttributesW;
    decltype(&::GetFileAttributesExW) GetFileAttributesExW;
    decltype(&::GetFileSizeEx) GetFileSizeEx;
    decltype(&::SetFilePointerEx) SetFilePointerEx;
    decltype(&::GetFileTime) GetFileTime;
    decltype(&::SetFileTime) SetFileTime;
    decltype(&::DuplicateHandle) DuplicateHandle;
    decltype(&::GetFinalPathNameByHandleW) GetFinalPathNameByHandleW;
    decltype(&::GetVolumePathNameW) GetVolumePathNameW;
    decltype(&::FindFirstFileW) FindFirstFileW;
    decltype(&::FindNextFileW) FindNextFileW;
    decltype(&::FindClose) FindClose;
    decltype(&::GetCurrentDirectoryW) GetCurrentDirectoryW;
    decltype(&::GetFullPathNameW) GetFullPathNameW;
    decltype(&::CreateMutexW) CreateMutexW;
    decltype(&::OpenMutexW) OpenMutexW;
    decltype(&::WaitForSingleObject) WaitForSingleObject;
    decltype(&::ReleaseMutex) ReleaseMutex;
    decltype(&::NtQueryObject) NtQueryObject;
    decltype(&::Sleep) Sleep;
    decltype(&::GetCurrentProcessId) GetCurrentProcessId;
};

// A test keeps a copy to call the system's own functions and to restore
// the table with.
extern Win32Calls Sys;
