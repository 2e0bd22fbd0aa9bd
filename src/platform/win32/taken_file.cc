// Taking a file to place it elsewhere, and deleting a name only while it is
// still the file that was placed. A taken file is open with a share mode
// that refuses writers: while it is taken, no other program can write it, nor
// replace its name (a rename over an open file fails).
#include "platform/taken_file.h"

#include "platform/win32/copy.h"
#include "platform/win32/native_file.h"
#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

namespace {

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const DWORD RefuseWriters = FILE_SHARE_READ | FILE_SHARE_DELETE;

wchar_t Wide[WIDE_PATH_SIZE];
wchar_t Source[WIDE_PATH_SIZE];

DWORD StampOf(HANDLE handle, PlatformStamp* stamp) {
    FileIdentity identity;
    if (DWORD result = IdentityOf(handle, &identity)) {
        return result;
    }
    stamp->Identity.Device = identity.Volume;
    stamp->Identity.Number = identity.Index;
    stamp->Size = identity.Size;
    stamp->Written = TimeOf(identity.Written);
    FILE_BASIC_INFO basic;
    if (!Sys.GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return GetLastError();
    }
    stamp->Changed = static_cast<std::int64_t>(basic.ChangeTime.QuadPart);
    return 0;
}

int SameIdentity(const PlatformIdentity& a, const PlatformIdentity& b) {
    return a.Device == b.Device && a.Number == b.Number;
}

int SameStamp(const PlatformStamp& a, const PlatformStamp& b) {
    return SameIdentity(a.Identity, b.Identity) && a.Size == b.Size && a.Written == b.Written &&
           a.Changed == b.Changed;
}

int NothingThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

HANDLE OpenToTake(const wchar_t* path, DWORD share, int followLink) {
    return Sys.CreateFileW(
        path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
        FILE_FLAG_SEQUENTIAL_SCAN | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

} // namespace

TakeOutcome PlatformTake(const char* path, int followLink, PlatformTaken* taken, APIRET* code) {
    PlatformReleaseTaken(taken);
    taken->Guarded = 0;
    taken->Path = path;
    *code = 0;
    if (APIRET result = WidePath(path, Wide, WIDE_PATH_SIZE)) {
        *code = result;
        return TakeOutcome::Failed;
    }
    HANDLE handle = OpenToTake(Wide, RefuseWriters, followLink);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (NothingThere(error)) {
            return TakeOutcome::Missing;
        }
        if (error == ERROR_SHARING_VIOLATION) {
            // Open while sharing writing: somebody has it open to write it.
            HANDLE shared = OpenToTake(Wide, ShareAll, followLink);
            if (shared != INVALID_HANDLE_VALUE) {
                Sys.CloseHandle(shared);
                return TakeOutcome::BeingWritten;
            }
        }
        // A directory does not open without backup semantics: it is no file.
        DWORD attributes = Sys.GetFileAttributesW(Wide);
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return TakeOutcome::Missing;
        }
        *code = error;
        return TakeOutcome::Failed;
    }
    // Only a regular file counts, and without following a link only itself;
    // what cannot be told is a failure.
    BY_HANDLE_FILE_INFORMATION information;
    DWORD notRegular = RegularFileFacts(handle, &information);
    int link = notRegular == 0 && !followLink &&
               (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (notRegular == ERROR_INVALID_PARAMETER || link) {
        Sys.CloseHandle(handle);
        return TakeOutcome::Missing;
    }
    if (notRegular != 0) {
        Sys.CloseHandle(handle);
        *code = notRegular;
        return TakeOutcome::Failed;
    }
    if (DWORD result = StampOf(handle, &taken->Stamp)) {
        Sys.CloseHandle(handle);
        *code = result;
        return TakeOutcome::Failed;
    }
    taken->File.Native = reinterpret_cast<std::intptr_t>(handle);
    taken->Guarded = 1;
    return TakeOutcome::Taken;
}

PlaceOutcome PlatformPlaceTaken(PlatformTaken* taken, const char* target, int flags,
                                PlatformPlaced* placed, APIRET* code) {
    *code = 0;
    int replace = (flags & PLACE_REPLACE) != 0;
    int flushDirectory = (flags & PLACE_FLUSH_DIRECTORY) != 0;
    HANDLE in = reinterpret_cast<HANDLE>(taken->File.Native);
    FileIdentity identity;
    DWORD result = WidePath(target, Wide, WIDE_PATH_SIZE);
    if (result == 0) {
        result = IdentityOf(in, &identity);
    }
    if (result == 0) {
        result = CheckTarget(identity, Wide, replace);
        // Without replace, whatever holds the name takes it, a directory too.
        if (!replace && result == ERROR_ACCESS_DENIED &&
            Sys.GetFileAttributesW(Wide) != INVALID_FILE_ATTRIBUTES) {
            result = ERROR_FILE_EXISTS;
        }
    }
    // Within one volume the placement is the taken file itself under a second
    // name; the name that leads to it cannot change while it is taken.
    if (result == 0 && !(flags & PLACE_COPY)) {
        result = WidePath(taken->Path, Source, WIDE_PATH_SIZE);
        if (result == 0) {
            result = LinkIntoPlace(Source, Wide, replace, flushDirectory);
        }
        if (result == 0) {
            placed->Linked = 1;
            placed->Stamp = taken->Stamp;
            return PlaceOutcome::Placed;
        }
        if (result == ERROR_NOT_SAME_DEVICE || result == ERROR_NOT_SUPPORTED ||
            result == ERROR_INVALID_FUNCTION || result == ERROR_ACCESS_DENIED) {
            // No second name to be had here: a copy. A second name made and
            // dropped again on the way changed the file's change time, and
            // nothing else: writers stay refused while it is taken.
            result = StampOf(in, &taken->Stamp);
        }
    }
    LARGE_INTEGER start = {};
    if (result == 0 && !Sys.SetFilePointerEx(in, start, nullptr, FILE_BEGIN)) {
        result = GetLastError();
    }
    FileIdentity made;
    if (result == 0) {
        result = CopyHandleIntoNewFile(in, identity, Wide, replace, flushDirectory, &made);
    }
    if (result != 0) {
        *code = result;
        return PlaceOutcome::Failed;
    }
    placed->Linked = 0;
    placed->Stamp.Identity.Device = made.Volume;
    placed->Stamp.Identity.Number = made.Index;
    placed->Stamp.Size = made.Size;
    placed->Stamp.Written = TimeOf(made.Written);
    placed->Stamp.Changed = placed->Stamp.Written;
    return PlaceOutcome::Placed;
}

APIRET PlatformEntryStamp(const char* path, PlatformStamp* stamp) {
    if (APIRET result = WidePath(path, Wide, WIDE_PATH_SIZE)) {
        return result;
    }
    HANDLE handle =
        Sys.CreateFileW(Wide, FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    DWORD result = StampOf(handle, stamp);
    Sys.CloseHandle(handle);
    return result;
}

APIRET PlatformFileStamp(const PlatformFile& file, PlatformStamp* stamp) {
    return StampOf(reinterpret_cast<HANDLE>(file.Native), stamp);
}

void PlatformReleaseTaken(PlatformTaken* taken) {
    if (!PlatformIsOpen(taken->File)) {
        return;
    }
    PlatformDiscard(&taken->File);
    taken->Guarded = 0;
}

StampedDelete PlatformDeleteStamped(const char* path, const PlatformStamp& stamp, int identityOnly,
                                    APIRET* code) {
    *code = 0;
    if (APIRET result = WidePath(path, Wide, WIDE_PATH_SIZE)) {
        *code = result;
        return StampedDelete::Failed;
    }
    // The file is looked at and deleted through one handle: no other file
    // can take the name in between.
    HANDLE handle = Sys.CreateFileW(Wide, DELETE | FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (NothingThere(error)) {
            return StampedDelete::Gone;
        }
        *code = error;
        return StampedDelete::Failed;
    }
    PlatformStamp now;
    StampedDelete outcome = StampedDelete::Deleted;
    if (DWORD result = StampOf(handle, &now)) {
        *code = result;
        outcome = StampedDelete::Failed;
    } else if (!SameIdentity(now.Identity, stamp.Identity)) {
        outcome = StampedDelete::Replaced;
    } else if (!identityOnly && !SameStamp(now, stamp)) {
        outcome = StampedDelete::Changed;
    } else if (DWORD marked = MarkForDeletion(handle, TRUE)) {
        *code = marked;
        outcome = StampedDelete::Failed;
    }
    Sys.CloseHandle(handle);
    return outcome;
}

StampedDelete PlatformDeleteTaken(PlatformTaken* taken, int identityOnly, APIRET* code) {
    // While taken, the file refuses writers and its name cannot be replaced:
    // it is looked at and deleted through a second handle, and goes with the
    // last one.
    StampedDelete outcome = PlatformDeleteStamped(taken->Path, taken->Stamp, identityOnly, code);
    PlatformReleaseTaken(taken);
    return outcome;
}
