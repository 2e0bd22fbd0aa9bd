// Small helpers shared by the Win32 file operations.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Opens a path for looking at it only (attributes, identity), a directory too;
// other processes keep every access. INVALID_HANDLE_VALUE on failure.
[[nodiscard]] HANDLE OpenForQuery(const wchar_t* path);

// 0 when the handle is a regular file: on disk, not a directory, with its
// facts in *information; ERROR_INVALID_PARAMETER when it is no such file; the
// system's error when that cannot be told.
[[nodiscard]] DWORD RegularFileFacts(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information);
[[nodiscard]] DWORD NotRegularFile(HANDLE handle);

// Which file a handle reaches: volume serial and file index. Under Wine two
// file systems may share a serial, so equal identities may still be two files.
struct FileIdentity {
    DWORD Volume;
    ULONGLONG Index;
    ULONGLONG Size;
    FILETIME Written;
    DWORD Attributes;
};
[[nodiscard]] DWORD IdentityOf(HANDLE handle, FileIdentity* identity);

// A file time as one number: 100 ns units since 1601.
std::int64_t TimeOf(const FILETIME& time);
[[nodiscard]] int SameIdentity(const FileIdentity& a, const FileIdentity& b);

// Puts a directory's entries on stable storage, where the system lets a
// directory be flushed.
[[nodiscard]] DWORD FlushDirectory(const wchar_t* directory);

// A fresh name beside the target for a file that takes the target's name at
// the end; the counter keeps the names of one process apart.
void FormTemporaryName(const wchar_t* directory, int attempt, wchar_t* name, std::size_t count);

// What the layer keeps of an open file (PlatformFile::State).
enum : unsigned {
    FILE_APPENDS = 1,     // every write goes to the file's end, whoever else appends
    FILE_AWAITS_NAME = 2, // made unnamed: a temporary name, marked for deletion, until named
};

// Marks or unmarks an open file's name for deletion at its last close (which
// the system carries out also when the process is killed): a temporary name
// that no kill leaves behind. 0 or the error number.
[[nodiscard]] DWORD MarkForDeletion(HANDLE handle, BOOL deleted);

// Gives the file that handle holds open under temporary (marked for deletion)
// the name target, replacing what is there only with replace, written
// through, then the attributes (when not 0); the handle is closed. On failure
// nothing is left under temporary.
[[nodiscard]] DWORD RenameOverAndClose(HANDLE handle, const wchar_t* temporary,
                                       const wchar_t* target, DWORD attributes, int replace = 1);
