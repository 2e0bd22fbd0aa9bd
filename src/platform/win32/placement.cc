// Telling whether a file was placed already: the same file under another
// name, or a copy with the same bytes and time of writing.
#include "platform/taken_file.h"

#include "platform/win32/native_file.h"
#include "platform/win32/path.h"

#include <cstring>
#include <cwchar>

namespace {

const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

wchar_t One[WIDE_PATH_SIZE];
wchar_t Two[WIDE_PATH_SIZE + 300];
wchar_t Folder[WIDE_PATH_SIZE];

int ReadFully(HANDLE handle, char* buffer, DWORD size) {
    DWORD done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!ReadFile(handle, buffer + done, size - done, &got, nullptr) || got == 0) {
            return 0;
        }
        done += got;
    }
    return 1;
}

HANDLE OpenToCompare(const wchar_t* path) {
    return CreateFileW(path, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Both regular files, one and the same, or a copy of the other: equal bytes
// and the time of writing that a copy carries over. Another file that merely
// holds the same bytes is another mail.
int SameBytes(const wchar_t* first, const wchar_t* second) {
    HANDLE one = OpenToCompare(first);
    if (one == INVALID_HANDLE_VALUE) {
        return 0;
    }
    HANDLE two = OpenToCompare(second);
    FileIdentity a;
    FileIdentity b;
    int same = two != INVALID_HANDLE_VALUE && IsRegularFile(one) && IsRegularFile(two) &&
               IdentityOf(one, &a) == 0 && IdentityOf(two, &b) == 0 && a.Size == b.Size;
    if (same && !SameIdentity(a, b)) {
        same = CompareFileTime(&a.Written, &b.Written) == 0;
        static char left[1 << 16];
        static char right[1 << 16];
        for (ULONGLONG at = 0; same && at < a.Size;) {
            DWORD take = a.Size - at < sizeof left ? static_cast<DWORD>(a.Size - at) : sizeof left;
            same = ReadFully(one, left, take) && ReadFully(two, right, take) &&
                   std::memcmp(left, right, take) == 0;
            at += take;
        }
    }
    CloseHandle(one);
    if (two != INVALID_HANDLE_VALUE) {
        CloseHandle(two);
    }
    return same;
}

} // namespace

// Windows keeps no record on a copy that Wine would not turn into a file of
// its own beside it: a copy is told by its bytes and its time of writing.
int PlatformFindPlacement(const char* directory, const PlatformTaken& taken,
                          int (*wanted)(const char* name, const void* context), const void* context,
                          char* name, std::size_t size) {
    if (WidePath(directory, Folder, WIDE_PATH_SIZE) != 0 ||
        WidePath(taken.Path, One, WIDE_PATH_SIZE) != 0) {
        return 0;
    }
    WIN32_FILE_ATTRIBUTE_DATA original;
    if (!GetFileAttributesExW(One, GetFileExInfoStandard, &original)) {
        return 0;
    }
    std::size_t length = std::wcslen(Folder);
    const wchar_t* joint = length == 0 || Folder[length - 1] == L'\\' ||
                                   Folder[length - 1] == L'/' || Folder[length - 1] == L':'
                               ? L""
                               : L"\\";
    std::swprintf(Two, sizeof Two / sizeof Two[0], L"%ls%ls*", length == 0 ? L"." : Folder,
                  length == 0 ? L"\\" : joint);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(Two, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int found = 0;
    do {
        char narrow[1024];
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            NarrowPath(entry.cFileName, narrow, sizeof narrow) != 0 || !wanted(narrow, context) ||
            std::strlen(narrow) >= size) {
            continue;
        }
        // Only a file of the same size is read at all.
        if (entry.nFileSizeHigh != original.nFileSizeHigh ||
            entry.nFileSizeLow != original.nFileSizeLow) {
            continue;
        }
        std::swprintf(Two, sizeof Two / sizeof Two[0], L"%ls%ls%ls", length == 0 ? L"." : Folder,
                      length == 0 ? L"\\" : joint, entry.cFileName);
        if (SameBytes(One, Two)) {
            std::strcpy(name, narrow);
            found = 1;
        }
    } while (!found && FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}
