/*
 * Hands the names in one directory to a callback, one at a time, leaving out the entries for the
 * directory itself and its parent. The path is widened into Folder, joined with a star in Pattern,
 * and each name found is narrowed before the callback sees it. Both buffers are shared by every
 * call but read only until the search opens.
 */
#include "platform/listing.h"

#include "platform/win32/native_file.h"
#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

#include <cstring>
#include <cwchar>

namespace {

wchar_t Folder[WIDE_PATH_SIZE];
// Room beyond a full Folder for the joint and the star.
wchar_t Pattern[WIDE_PATH_SIZE + 4];

} // namespace

APIRET PlatformListNames(const char* directory, int (*each)(const char* name, void* context),
                         void* context) {
    if (APIRET result = WidePath(directory, Folder, WIDE_PATH_SIZE)) {
        return result;
    }
    std::size_t length = std::wcslen(Folder);
    // A bare drive gets no backslash: C: gives C:*, that drive's current directory, where C:\*
    // would be its root.
    const wchar_t* joint = length == 0 || Folder[length - 1] == L'\\' ||
                                   Folder[length - 1] == L'/' || Folder[length - 1] == L':'
                               ? L""
                               : L"\\";
    std::swprintf(Pattern, sizeof Pattern / sizeof Pattern[0], L"%ls%ls*",
                  length == 0 ? L"." : Folder, length == 0 ? L"\\" : joint);
    WIN32_FIND_DATAW entry;
    HANDLE search = Sys.FindFirstFileW(Pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : error; // a drive's root with nothing in it
    }
    // Stays 0 too when the callback ends the listing by returning 0.
    APIRET result = 0;
    for (;;) {
        char narrow[1024];
        // Every name that converts is handed on; one that does not is no
        // name the program forms.
        if (std::wcscmp(entry.cFileName, L".") != 0 && std::wcscmp(entry.cFileName, L"..") != 0 &&
            NarrowPath(entry.cFileName, narrow, sizeof narrow) == 0 && !each(narrow, context)) {
            break;
        }
        if (!Sys.FindNextFileW(search, &entry)) {
            DWORD error = GetLastError();
            result = error == ERROR_NO_MORE_FILES ? 0 : error;
            break;
        }
    }
    Sys.FindClose(search);
    return result;
}

int PlatformListingShowsEveryName() {
    return 0;
}
