#include "platform/files.h"

#include "platform/win32/native_file.h"
#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

#include <cstring>
#include <cwchar>

namespace {

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(const PlatformFile& file) {
    return reinterpret_cast<HANDLE>(file.Native);
}

APIRET Opened(HANDLE handle, PlatformFile* file) {
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    file->Native = reinterpret_cast<std::intptr_t>(handle);
    return 0;
}

// What an open that follows no final link returns for one (Windows'
// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers lack).
const APIRET STOPPED_ON_LINK = 681;

// STOPPED_ON_LINK when an open handle is a reparse point itself: a link not
// followed; the system's error when that cannot be told.
APIRET ReparsePoint(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!Sys.GetFileInformationByHandle(handle, &information)) {
        return GetLastError();
    }
    return information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? STOPPED_ON_LINK : 0;
}

// INVALID_HANDLE_VALUE, which is what a closed file holds everywhere ({-1}).
const std::intptr_t Closed = -1;

} // namespace

void PlatformDiscard(PlatformFile* file) {
    if (file->Native != Closed) {
        Sys.CloseHandle(HandleOf(*file));
        file->Native = Closed;
        file->State = 0;
    }
}

// Keeps an opened handle only when it is a regular file (a pipe, a FIFO or a
// device is not).
static APIRET KeepRegular(HANDLE handle, PlatformFile* file) {
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    if (DWORD result = NotRegularFile(handle)) {
        Sys.CloseHandle(handle);
        return result;
    }
    file->Native = reinterpret_cast<std::intptr_t>(handle);
    return 0;
}

// STOPPED_ON_LINK, with the handle closed, when it holds a reparse point: a
// link that was not followed; so too the error when that cannot be told.
static APIRET RefusedLink(HANDLE handle) {
    APIRET refused = handle != INVALID_HANDLE_VALUE ? ReparsePoint(handle) : 0;
    if (refused != 0) {
        Sys.CloseHandle(handle);
    }
    return refused;
}

static APIRET OpenReading(const char* path, DWORD flags, PlatformFile* file) {
    PlatformDiscard(file);
    static wchar_t wide[WIDE_PATH_SIZE];
    if (APIRET result = WidePath(path, wide, WIDE_PATH_SIZE)) {
        return result;
    }
    // Without backup semantics a directory does not open (5): it counts as missing.
    HANDLE handle = Sys.CreateFileW(wide, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (APIRET refused = flags & FILE_FLAG_OPEN_REPARSE_POINT ? RefusedLink(handle) : 0) {
        return refused;
    }
    return KeepRegular(handle, file);
}

APIRET PlatformOpenRead(const char* path, PlatformFile* file) {
    return OpenReading(path, 0, file);
}

APIRET PlatformOpenReadNoFollow(const char* path, PlatformFile* file) {
    return OpenReading(path, FILE_FLAG_OPEN_REPARSE_POINT, file);
}

Existence PlatformExistence(const char* path, APIRET* code, PlatformIdentity* identity) {
    *code = 0;
    PlatformFile file;
    APIRET result = PlatformOpenRead(path, &file);
    if (result == 0) {
        std::uint64_t size = 0;
        if (identity != nullptr && PlatformFileIdentity(file, identity, &size) != 0) {
            *identity = {0, 0};
        }
        PlatformDiscard(&file); // only looked at
        return Existence::There;
    }
    if (PlatformIsMissing(result) || result == ERROR_INVALID_PARAMETER) {
        return Existence::Gone; // nothing there, or no regular file
    }
    // A directory does not open without backup semantics: it is no file.
    static wchar_t wide[WIDE_PATH_SIZE];
    DWORD attributes = WidePath(path, wide, WIDE_PATH_SIZE) == 0 ? Sys.GetFileAttributesW(wide)
                                                                 : INVALID_FILE_ATTRIBUTES;
    if (result == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Existence::Gone;
    }
    *code = result;
    return Existence::Unknown;
}

APIRET PlatformOpenFeed(const char* path, PlatformFile* file) {
    PlatformDiscard(file);
    static wchar_t wide[WIDE_PATH_SIZE];
    if (APIRET result = WidePath(path, wide, WIDE_PATH_SIZE)) {
        return result;
    }
    return Opened(Sys.CreateFileW(wide, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr),
                  file);
}

APIRET PlatformOpenScratch(PlatformFile* file) {
    PlatformDiscard(file);
    static unsigned serial = 0;
    wchar_t name[64];
    // Deleted by the system once closed, also when the process is killed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::swprintf(name, sizeof name / sizeof name[0], L".kvo-scratch-%lu-%u.tmp",
                      static_cast<unsigned long>(Sys.GetCurrentProcessId()), ++serial);
        HANDLE handle = Sys.CreateFileW(
            name, GENERIC_READ | GENERIC_WRITE | DELETE, ShareAll, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return Opened(handle, file);
        }
    }
    return ERROR_FILE_EXISTS;
}

APIRET PlatformOpenWrite(const char* path, int mode, PlatformFile* file, int* created) {
    if (created != nullptr) {
        *created = 0;
    }
    PlatformDiscard(file);
    static wchar_t wide[WIDE_PATH_SIZE];
    if (APIRET result = WidePath(path, wide, WIDE_PATH_SIZE)) {
        return result;
    }
    if (mode == CREATE_EXCLUSIVE) {
        APIRET result = KeepRegular(Sys.CreateFileW(wide, GENERIC_WRITE, ShareAll, nullptr,
                                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                                    file);
        if (result == 0 && created != nullptr) {
            *created = 1;
        }
        return result;
    }
    // Read access too, so that the text rules can look at the last byte; a
    // file that may only be written is still appended to. A link is never
    // written through.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = Sys.CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                    OPEN_ALWAYS, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        handle =
            Sys.CreateFileW(wide, GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS, flags, nullptr);
    }
    int made = handle != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
    if (APIRET refused = RefusedLink(handle)) {
        return refused;
    }
    APIRET result = KeepRegular(handle, file);
    if (result == 0) {
        file->State |= FILE_APPENDS;
    }
    if (result == 0 && created != nullptr) {
        *created = made;
    }
    return result;
}

// Access on Windows lies in the directory's inherited rights: nothing to copy.
APIRET PlatformCopyAccess(const PlatformFile& model, const PlatformFile& file) {
    (void)model;
    (void)file;
    return 0;
}

APIRET PlatformReopenForAppend(const PlatformFile& file, PlatformFile* appender) {
    PlatformDiscard(appender);
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (!Sys.DuplicateHandle(GetCurrentProcess(), HandleOf(file), GetCurrentProcess(), &handle, 0,
                             FALSE, DUPLICATE_SAME_ACCESS)) {
        return GetLastError();
    }
    appender->Native = reinterpret_cast<std::intptr_t>(handle);
    appender->State = FILE_APPENDS;
    return 0;
}

APIRET PlatformRead(const PlatformFile& file, void* buffer, std::size_t size, std::size_t* got) {
    DWORD count = 0;
    DWORD want = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
    BOOL done = Sys.ReadFile(HandleOf(file), buffer, want, &count, nullptr);
    *got = done ? count : 0;
    if (!done && GetLastError() == ERROR_BROKEN_PIPE) {
        return 0; // the writer of a pipe has gone: the end of the stream
    }
    return done ? 0 : GetLastError();
}

APIRET PlatformReadAt(const PlatformFile& file, std::uint64_t offset, void* buffer,
                      std::size_t size, std::size_t* got) {
    // A read at an offset moves a synchronous handle's position: it is put back.
    LARGE_INTEGER zero = {};
    LARGE_INTEGER position;
    if (!Sys.SetFilePointerEx(HandleOf(file), zero, &position, FILE_CURRENT)) {
        *got = 0;
        return GetLastError();
    }
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    DWORD want = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
    BOOL done = Sys.ReadFile(HandleOf(file), buffer, want, &count, &at);
    APIRET result = done || GetLastError() == ERROR_HANDLE_EOF ? 0 : GetLastError();
    *got = done ? count : 0;
    Sys.SetFilePointerEx(HandleOf(file), position, nullptr, FILE_BEGIN);
    return result;
}

APIRET PlatformWrite(const PlatformFile& file, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
        DWORD written = 0;
        // All ones as the offset: each write of an append lands at the end,
        // whoever else appends meanwhile.
        OVERLAPPED end = {};
        end.Offset = 0xFFFFFFFFu;
        end.OffsetHigh = 0xFFFFFFFFu;
        if (!Sys.WriteFile(HandleOf(file), bytes, chunk, &written,
                           (file.State & FILE_APPENDS) != 0 ? &end : nullptr)) {
            return GetLastError();
        }
        bytes += written;
        size -= written;
    }
    return 0;
}

int PlatformReplacesOpenFiles() {
    return 0; // a rename over an open file fails, whatever its sharing
}

APIRET PlatformRewind(const PlatformFile& file) {
    LARGE_INTEGER start = {};
    return Sys.SetFilePointerEx(HandleOf(file), start, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

APIRET PlatformFileSize(const PlatformFile& file, std::uint64_t* size) {
    LARGE_INTEGER length;
    if (!Sys.GetFileSizeEx(HandleOf(file), &length)) {
        return GetLastError();
    }
    *size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
}

APIRET PlatformTruncate(const PlatformFile& file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return Sys.SetFileInformationByHandle(HandleOf(file), FileEndOfFileInfo, &end, sizeof end)
               ? 0
               : GetLastError();
}

APIRET PlatformSync(const PlatformFile& file) {
    return Sys.FlushFileBuffers(HandleOf(file)) ? 0 : GetLastError();
}

APIRET PlatformClose(PlatformFile* file) {
    if (file->Native == Closed) {
        return ERROR_INVALID_HANDLE;
    }
    APIRET result = Sys.CloseHandle(HandleOf(*file)) ? 0 : GetLastError();
    file->Native = Closed;
    file->State = 0;
    return result;
}

APIRET PlatformFlushFile(const char* path) {
    static wchar_t wide[WIDE_PATH_SIZE];
    if (APIRET result = WidePath(path, wide, WIDE_PATH_SIZE)) {
        return result;
    }
    // Flushing asks for write access; nothing is created.
    HANDLE handle = Sys.CreateFileW(wide, GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    if (APIRET refused = RefusedLink(handle)) {
        return refused;
    }
    APIRET result = NotRegularFile(handle);
    if (result == 0 && !Sys.FlushFileBuffers(handle)) {
        result = GetLastError();
    }
    Sys.CloseHandle(handle);
    return result;
}

APIRET DosDelete(const char* path) {
    static wchar_t wide[WIDE_PATH_SIZE];
    if (APIRET result = WidePath(path, wide, WIDE_PATH_SIZE)) {
        return result;
    }
    return Sys.DeleteFileW(wide) ? 0 : GetLastError();
}

Existence PlatformNameExistence(const char* path, APIRET* code) {
    static wchar_t wide[WIDE_PATH_SIZE];
    *code = WidePath(path, wide, WIDE_PATH_SIZE);
    if (*code != 0) {
        return Existence::Unknown;
    }
    if (Sys.GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) {
        return Existence::There;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        *code = error;
        return Existence::Unknown;
    }
    // A link that leads nowhere shows no attributes but still holds its name
    // (Wine shows no links at all). A new file under the name tells: it cannot
    // be made where any entry is, and it goes again when closed.
    HANDLE probe =
        Sys.CreateFileW(wide, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        Sys.CloseHandle(probe);
        return Existence::Gone;
    }
    error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        return Existence::Gone;
    }
    // Denied where the attributes showed no entry: no right to make one here,
    // which tells nothing of the name.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        return Existence::There;
    }
    *code = error;
    return Existence::Unknown;
}

int PlatformOnOneFileSystem(const char* first, const char* second) {
    static wchar_t one[WIDE_PATH_SIZE];
    static wchar_t two[WIDE_PATH_SIZE];
    static wchar_t oneVolume[WIDE_PATH_SIZE];
    static wchar_t twoVolume[WIDE_PATH_SIZE];
    if (WidePath(first, one, WIDE_PATH_SIZE) != 0 || WidePath(second, two, WIDE_PATH_SIZE) != 0 ||
        !Sys.GetVolumePathNameW(one, oneVolume, WIDE_PATH_SIZE) ||
        !Sys.GetVolumePathNameW(two, twoVolume, WIDE_PATH_SIZE)) {
        return 0;
    }
    return CompareStringOrdinal(oneVolume, -1, twoVolume, -1, TRUE) == CSTR_EQUAL;
}

int PlatformFoldsLetterCase() {
    return 1;
}

int PlatformSameFile(const char* first, const char* second) {
    static wchar_t one[WIDE_PATH_SIZE];
    static wchar_t two[WIDE_PATH_SIZE];
    if (WidePath(first, one, WIDE_PATH_SIZE) != 0 || WidePath(second, two, WIDE_PATH_SIZE) != 0) {
        return 0;
    }
    HANDLE a = OpenForQuery(one);
    HANDLE b = a == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE : OpenForQuery(two);
    FileIdentity x;
    FileIdentity y;
    // A yes here lets the caller count a file as brought in, so it must be
    // certain: volume and index alone may match two files under Wine (two file
    // systems with one serial), and size and time of writing must agree too.
    int same = b != INVALID_HANDLE_VALUE && IdentityOf(a, &x) == 0 && IdentityOf(b, &y) == 0 &&
               SameIdentity(x, y) && x.Size == y.Size &&
               CompareFileTime(&x.Written, &y.Written) == 0;
    if (b != INVALID_HANDLE_VALUE) {
        Sys.CloseHandle(b);
    }
    if (a != INVALID_HANDLE_VALUE) {
        Sys.CloseHandle(a);
    }
    return same;
}

namespace {

APIRET IdentityOfHandle(HANDLE handle, PlatformIdentity* identity) {
    FileIdentity found;
    if (APIRET result = IdentityOf(handle, &found)) {
        return result;
    }
    identity->Device = found.Volume;
    identity->Number = found.Index;
    return 0;
}

// Which file a name is: the link itself where the system shows links (Wine
// does not), or with follow the file it leads to.
APIRET IdentityOfName(const char* path, int follow, PlatformIdentity* identity) {
    static wchar_t wide[WIDE_PATH_SIZE];
    if (APIRET result = WidePath(path, wide, WIDE_PATH_SIZE)) {
        return result;
    }
    HANDLE handle = Sys.CreateFileW(
        wide, FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    APIRET result = IdentityOfHandle(handle, identity);
    Sys.CloseHandle(handle);
    return result;
}

} // namespace

APIRET PlatformEntryIdentity(const char* path, PlatformIdentity* identity) {
    return IdentityOfName(path, 0, identity);
}

// The look at an entry tells nothing of its kind here: every later look at
// the file is one of its own.
APIRET PlatformEntryLook(const char* path, PlatformIdentity* identity, int* plain) {
    *plain = 0;
    return IdentityOfName(path, 0, identity);
}

Existence PlatformStillReadable(const char* path, APIRET* code) {
    return PlatformExistence(path, code);
}

APIRET PlatformTargetIdentity(const char* path, PlatformIdentity* identity) {
    return IdentityOfName(path, 1, identity);
}

// Links are not followed to their last name here: on Windows they take a
// right that KVO's users seldom hold, and a link's file is still told by
// what it is.
APIRET PlatformFinalEntry(const char*, PlatformIdentity*, char*, std::size_t, int* throughLink) {
    *throughLink = 0;
    return 0;
}

APIRET PlatformFileIdentity(const PlatformFile& file, PlatformIdentity* identity,
                            std::uint64_t* size) {
    APIRET result = IdentityOfHandle(HandleOf(file), identity);
    return result != 0 ? result : PlatformFileSize(file, size);
}

APIRET PlatformCode(PlatformCondition condition) {
    switch (condition) {
    case CONDITION_MISSING:
        return ERROR_FILE_NOT_FOUND;
    case CONDITION_NAME_TAKEN:
        return ERROR_FILE_EXISTS;
    case CONDITION_IS_DIRECTORY:
        return ERROR_ACCESS_DENIED; // a directory does not open as a file
    case CONDITION_BEING_WRITTEN:
        return ERROR_SHARING_VIOLATION;
    case CONDITION_LINK:
        return STOPPED_ON_LINK;
    }
    return ERROR_INVALID_PARAMETER;
}

int PlatformIsMissing(APIRET code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

int PlatformIsNameTaken(APIRET code) {
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

int PlatformIsBeingWritten(APIRET code) {
    return code == ERROR_SHARING_VIOLATION;
}

int PlatformIsLink(APIRET code) {
    return code == STOPPED_ON_LINK;
}

const char* PlatformErrorText(APIRET code) {
    static char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        --length;
    }
    if (length == 0) {
        std::strcpy(text, "Unknown error");
        return text;
    }
    text[length] = 0;
    return text;
}
