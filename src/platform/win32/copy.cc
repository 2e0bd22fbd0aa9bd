// The copy that stands for DosCopy, the move by rename and the second name.
//
// A copy writes a new file beside the target (CREATE_NEW), flushes it and
// renames it over the target with MoveFileExW and write-through: an existing
// target stays as it was until the whole copy is on disk, and a link at the
// target is replaced, never written through. ReplaceFileW (two renames, the
// target briefly missing) and CopyFileExW (writes through a link) are not used.
#include "platform/win32/copy.h"

#include "platform/files.h"
#include "platform/win32/native_file.h"
#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

namespace {

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const DWORD KeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

wchar_t From[WIDE_PATH_SIZE];
wchar_t To[WIDE_PATH_SIZE];
wchar_t Directory[WIDE_PATH_SIZE];
wchar_t Temporary[WIDE_PATH_SIZE + 64];

DWORD CopyData(HANDLE in, HANDLE out) {
    static char buffer[1 << 18];
    for (;;) {
        DWORD got = 0;
        if (!Sys.ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
            return GetLastError();
        }
        if (got == 0) {
            return 0;
        }
        for (DWORD done = 0; done < got;) {
            DWORD written = 0;
            if (!Sys.WriteFile(out, buffer + done, got - done, &written, nullptr)) {
                return GetLastError();
            }
            done += written;
        }
    }
}

HANDLE CreateTemporary(const wchar_t* directory) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        FormTemporaryName(directory, attempt, Temporary, sizeof Temporary / sizeof Temporary[0]);
        HANDLE out = Sys.CreateFileW(Temporary, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES | DELETE,
                                     ShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            // Until it takes the target's name, a kill leaves nothing of it.
            if (MarkForDeletion(out, TRUE) != 0) {
                DWORD error = GetLastError();
                Sys.CloseHandle(out);
                Sys.DeleteFileW(Temporary);
                SetLastError(error);
                break;
            }
            return out;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    Temporary[0] = 0;
    return INVALID_HANDLE_VALUE;
}

} // namespace

// What stands at the target: 0 when nothing, else the refusal's code. The
// source itself is refused by volume and index alone: under Wine two files
// may share both, and a wrong refusal only keeps a file where it is.
DWORD CheckTarget(const FileIdentity& source, const wchar_t* target, int replace) {
    HANDLE existing = OpenForQuery(target);
    if (existing == INVALID_HANDLE_VALUE) {
        return 0;
    }
    FileIdentity there;
    DWORD result = IdentityOf(existing, &there);
    Sys.CloseHandle(existing);
    if (result != 0) {
        return result;
    }
    if (SameIdentity(source, there)) {
        return ERROR_INVALID_PARAMETER; // the target is the source itself
    }
    if (there.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERROR_ACCESS_DENIED;
    }
    return replace ? 0 : ERROR_FILE_EXISTS;
}

DWORD CopyHandleIntoNewFile(HANDLE in, const FileIdentity& source, const wchar_t* target,
                            int replace, int flushDirectory, FileIdentity* made) {
    WideDirectoryOf(target, Directory, WIDE_PATH_SIZE);
    HANDLE out = CreateTemporary(Directory);
    if (out == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    DWORD result = CopyData(in, out);
    FILETIME created;
    FILETIME accessed;
    if (result == 0 && Sys.GetFileTime(in, &created, &accessed, nullptr) &&
        !Sys.SetFileTime(out, &created, &accessed, &source.Written)) {
        result = GetLastError();
    }
    if (result == 0 && !Sys.FlushFileBuffers(out)) {
        result = GetLastError();
    }
    if (result == 0 && made != nullptr) {
        result = IdentityOf(out, made);
    }
    if (result != 0) {
        Sys.CloseHandle(out); // marked for deletion: gone with the handle
        return result;
    }
    // The attributes come once the name is the target's: a read-only file
    // marked for deletion could not be deleted.
    if (DWORD renamed = RenameOverAndClose(out, Temporary, target,
                                           source.Attributes & KeptAttributes, replace)) {
        return renamed;
    }
    // The rename is written through; a directory flush adds what the file
    // system allows (Wine's rename does not reach the disk without it).
    if (flushDirectory) {
        (void)FlushDirectory(Directory); // where the system allows it
    }
    return 0;
}

namespace {

// Translates both paths for a change of names that stands for a copy: the
// source must be a regular file, and the target neither the source itself
// nor a directory.
DWORD CheckNameChange(const char* source, const char* target) {
    if (DWORD result = WidePath(source, From, WIDE_PATH_SIZE)) {
        return result;
    }
    if (DWORD result = WidePath(target, To, WIDE_PATH_SIZE)) {
        return result;
    }
    HANDLE in = OpenForQuery(From);
    if (in == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    FileIdentity identity;
    DWORD result = IdentityOf(in, &identity);
    if (result == 0) {
        result = NotRegularFile(in);
    }
    Sys.CloseHandle(in);
    return result == 0 ? CheckTarget(identity, To, 1) : result;
}

} // namespace

APIRET DosCopy(const char* source, const char* target, APIULONG option) {
    if (APIRET result = WidePath(source, From, WIDE_PATH_SIZE)) {
        return result;
    }
    if (APIRET result = WidePath(target, To, WIDE_PATH_SIZE)) {
        return result;
    }
    HANDLE in = Sys.CreateFileW(From, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    FileIdentity identity;
    DWORD result = IdentityOf(in, &identity);
    if (result == 0) {
        result = NotRegularFile(in); // only a regular file's data is copied
    }
    if (result == 0) {
        result = CheckTarget(identity, To, option & DCPY_EXISTING);
    }
    if (result == 0) {
        result = CopyHandleIntoNewFile(in, identity, To, 1, 1, nullptr);
    }
    Sys.CloseHandle(in);
    return result;
}

DWORD LinkIntoPlace(const wchar_t* source, const wchar_t* target, int replace, int flushDirectory) {
    WideDirectoryOf(target, Directory, WIDE_PATH_SIZE);
    DWORD result = ERROR_ALREADY_EXISTS;
    for (int attempt = 0;
         attempt < 100 && (result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS);
         ++attempt) {
        FormTemporaryName(Directory, attempt, Temporary, sizeof Temporary / sizeof Temporary[0]);
        result = Sys.CreateHardLinkW(Temporary, source, nullptr) ? 0 : GetLastError();
    }
    if (result != 0) {
        return result; // ERROR_NOT_SAME_DEVICE: a copy is needed instead
    }
    // The second name is held for deletion until it takes the target's, so
    // that a kill leaves no stray name behind.
    HANDLE link = Sys.CreateFileW(Temporary, DELETE, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (link == INVALID_HANDLE_VALUE || MarkForDeletion(link, TRUE) != 0) {
        result = GetLastError();
        if (link != INVALID_HANDLE_VALUE) {
            Sys.CloseHandle(link);
        }
        Sys.DeleteFileW(Temporary);
        return result;
    }
    if (DWORD renamed = RenameOverAndClose(link, Temporary, target, 0, replace)) {
        return renamed;
    }
    if (flushDirectory) {
        (void)FlushDirectory(Directory); // the rename itself was written through
    }
    return 0;
}

APIRET PlatformMoveByRename(const char* source, const char* target) {
    if (APIRET refused = CheckNameChange(source, target)) {
        return refused;
    }
    // No MOVEFILE_COPY_ALLOWED: across volumes this fails (17), and the
    // caller copies durably instead.
    return Sys.MoveFileExW(From, To, MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
}

APIRET PlatformFlushDirectoryOf(const char* path) {
    if (APIRET result = WidePath(path, To, WIDE_PATH_SIZE)) {
        return result;
    }
    WideDirectoryOf(To, Directory, WIDE_PATH_SIZE);
    return FlushDirectory(Directory);
}

// Windows renames no two names in one step: the caller renames as it would.
ReplaceOutcome PlatformReplaceIfStill(const char* source, const char* target,
                                      const PlatformFile& still, APIRET* code) {
    (void)source;
    (void)target;
    (void)still;
    *code = 0;
    return ReplaceOutcome::Unsupported;
}
