// Regular files with their sizes and times, for reports.
#include "platform/file_system.h"

#include "platform/win32/native_file.h"
#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {

// Shared by all calls, so no two may run at once; a callback must not start another listing, since
// Pattern still supplies the directory for later links.
wchar_t Pattern[WIDE_PATH_SIZE];
wchar_t Entry[WIDE_PATH_SIZE];

// Windows counts in 100 ns from 1601; the facts count seconds from 1970.
std::int64_t UnixSeconds(FILETIME time) {
    // 116444736010000000 units make 11644473601 seconds, less the 11644473600 between the two
    // epochs: 1.
    return TimeOf(time) / 10000000 - 11644473600LL;
}

std::uint64_t Size(DWORD high, DWORD low) {
    // Widened before the shift, which a 32-bit value could not take: high 1 and low 5 give
    // 4294967301.
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

APIRET PlatformListFiles(const char* directory, PlatformEachFile each, void* context) {
    // Two places are kept back for the separator and the star added below.
    if (APIRET result = WidePath(directory, Pattern, WIDE_PATH_SIZE - 2)) {
        return result;
    }
    std::size_t length = std::wcslen(Pattern);
    // mail becomes mail\*. After a colon nothing is added: C:* lists the drive's current
    // directory, C:\* would list its root. length ends up counting the separator but not the star,
    // so it also cuts the prefix for Entry.
    if (length > 0 && Pattern[length - 1] != L'\\' && Pattern[length - 1] != L'/' &&
        Pattern[length - 1] != L':') {
        Pattern[length++] = L'\\';
    }
    Pattern[length] = L'*';
    Pattern[length + 1] = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = Sys.FindFirstFileW(Pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root lists no "." either: nothing matched, an empty listing.
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    APIRET failed = 0;
    PlatformFileFacts facts;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        }
        facts.Size = Size(found.nFileSizeHigh, found.nFileSizeLow);
        facts.Modified = UnixSeconds(found.ftLastWriteTime);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link: the facts of the file it leads to.
            std::swprintf(Entry, WIDE_PATH_SIZE, L"%.*ls%ls", static_cast<int>(length), Pattern,
                          found.cFileName);
            WIN32_FILE_ATTRIBUTE_DATA target;
            if (!Sys.GetFileAttributesExW(Entry, GetFileExInfoStandard, &target)) {
                DWORD error = GetLastError();
                // A link whose target is gone is passed over; of other errors the first is kept
                // and the listing goes on, so a failed result can follow entries already handed
                // over.
                if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && failed == 0) {
                    failed = error;
                }
                continue;
            }
            if (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                continue;
            }
            facts.Size = Size(target.nFileSizeHigh, target.nFileSizeLow);
            facts.Modified = UnixSeconds(target.ftLastWriteTime);
        }
        if (NarrowPath(found.cFileName, facts.Name, sizeof facts.Name) != 0) {
            continue;
        }
        each(facts, context);
    } while (Sys.FindNextFileW(search, &found));
    // Read before FindClose, which may change the last error.
    DWORD error = GetLastError();
    Sys.FindClose(search);
    if (error != ERROR_NO_MORE_FILES && failed == 0) {
        failed = error;
    }
    return failed;
}

APIRET PlatformFileFactsOf(const char* path, PlatformFileFacts* facts) {
    if (APIRET result = WidePath(path, Entry, WIDE_PATH_SIZE)) {
        return result;
    }
    facts->Name[0] = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // An empty path asks about the current directory, which then counts as not found, like any
    // directory.
    if (!Sys.GetFileAttributesExW(Entry[0] != 0 ? Entry : L".", GetFileExInfoStandard, &data)) {
        return GetLastError();
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return ERROR_FILE_NOT_FOUND;
    }
    facts->Size = Size(data.nFileSizeHigh, data.nFileSizeLow);
    facts->Modified = UnixSeconds(data.ftLastWriteTime);
    return 0;
}

std::int64_t PlatformTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return UnixSeconds(now);
}

const char* PlatformSetting(const char* name) {
    // Null when the variable is not set; the text belongs to the C runtime, so callers must not
    // change or free it.
    return std::getenv(name);
}
