#include "platform/win32/path.h"

#include "platform/dot_parts.h"
#include "platform/files.h"
#include "platform/win32/system_calls.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

int IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int IsSeparator(char c) {
    return c == '\\' || c == '/';
}

enum : int { DRIVE_COUNT = 26 };

// The roots from the environment, read once (copied: a later change of the
// environment may move its strings); null when unset or empty.
char Roots[DRIVE_COUNT + 1][1024];
const char* CurrentRoot = nullptr;
const char* DriveRoots[DRIVE_COUNT];
int RootsRead = 0;

const char* Setting(const char* name, char* copy) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == 0 || std::strlen(value) >= sizeof Roots[0]) {
        return nullptr;
    }
    return std::strcpy(copy, value);
}

// The directory that stands in for a drive's root, or null for the real one.
const char* StandIn(char letter) {
    if (!RootsRead) {
        PlatformReadRoots();
    }
    if (letter != 0) {
        int index = letter >= 'a' && letter <= 'z' ? letter - 'a' : letter - 'A';
        if (DriveRoots[index] != nullptr) {
            return DriveRoots[index];
        }
    }
    return CurrentRoot;
}

// Joins the stand-in root and the rest of the path with one backslash.
int Join(const char* root, const char* rest, char* joined, std::size_t size) {
    while (IsSeparator(*rest)) {
        ++rest;
    }
    std::size_t length = std::strlen(root);
    while (length > 0 && IsSeparator(root[length - 1])) {
        --length;
    }
    if (length + 1 + std::strlen(rest) + 1 > size) {
        return 0;
    }
    std::memcpy(joined, root, length);
    joined[length] = '\\';
    std::strcpy(joined + length + 1, rest);
    return 1;
}

unsigned long Widen(const char* text, wchar_t* wide, std::size_t count) {
    if (text[0] == 0) {
        wide[0] = 0;
        return 0;
    }
    int limit = static_cast<int>(count);
    int made = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, limit);
    if (made == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION) {
        made = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, limit);
    }
    if (made == 0) {
        unsigned long error = GetLastError();
        return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : error;
    }
    return 0;
}

// How many directories the current one lies below the stand-in root, so that
// a relative path goes up no further than that root; unbounded when it does
// not lie below it.
std::size_t DepthBelow(const char* root) {
    static wchar_t wide[WIDE_PATH_SIZE];
    static wchar_t full[WIDE_PATH_SIZE];
    static wchar_t here[WIDE_PATH_SIZE];
    if (Widen(root, wide, WIDE_PATH_SIZE) != 0) {
        return DOTS_UNBOUNDED;
    }
    DWORD length = Sys.GetFullPathNameW(wide, WIDE_PATH_SIZE, full, nullptr);
    DWORD current = Sys.GetCurrentDirectoryW(WIDE_PATH_SIZE, here);
    if (length == 0 || length >= WIDE_PATH_SIZE || current == 0 || current >= WIDE_PATH_SIZE) {
        return DOTS_UNBOUNDED;
    }
    while (length > 0 && (full[length - 1] == L'\\' || full[length - 1] == L'/')) {
        --length;
    }
    // Letter case is folded by the file system, as in the names compared here.
    if (_wcsnicmp(here, full, length) != 0 ||
        (here[length] != 0 && here[length] != L'\\' && here[length] != L'/')) {
        return DOTS_UNBOUNDED;
    }
    std::size_t depth = 0;
    for (const wchar_t* at = here + length; *at != 0; ++at) {
        depth += (at[0] == L'\\' || at[0] == L'/') && at[1] != 0 && at[1] != L'\\' && at[1] != L'/';
    }
    return depth;
}

} // namespace

void PlatformReadRoots() {
    CurrentRoot = Setting("KVO_ROOT", Roots[DRIVE_COUNT]);
    char name[] = "KVO_DRIVE_X";
    for (int index = 0; index < DRIVE_COUNT; ++index) {
        name[sizeof name - 2] = static_cast<char>('A' + index);
        DriveRoots[index] = Setting(name, Roots[index]);
    }
    RootsRead = 1;
}

unsigned long WidePath(const char* path, wchar_t* wide, std::size_t count) {
    static char joined[WIDE_PATH_SIZE];
    const char* chosen = path;
    const char* root = nullptr;
    const char* rest = path;
    if (IsDriveLetter(path[0]) && path[1] == ':') {
        root = StandIn(path[0]);
        rest = path + 2;
    } else if (IsSeparator(path[0])) {
        // With KVO_ROOT set every path from the root starts there, doubled
        // separators too, as on the other systems; without it, \\server\share
        // is the network path it names.
        root = StandIn(0);
    }
    // A ".." at a stand-in root stays there, as Windows keeps it at a real
    // drive's root; a relative path goes up no further than the stand-in of
    // the current drive.
    static char resolved[WIDE_PATH_SIZE];
    if (root != nullptr) {
        if (HasParentPart(rest)) {
            if (!ResolveDotParts(rest, 0, '\\', resolved, sizeof resolved)) {
                return ERROR_FILENAME_EXCED_RANGE;
            }
            rest = resolved;
        }
        if (!Join(root, rest, joined, sizeof joined)) {
            return ERROR_FILENAME_EXCED_RANGE;
        }
        chosen = joined;
    } else if (!IsSeparator(path[0]) && StandIn(0) != nullptr && HasParentPart(path)) {
        std::size_t above = DepthBelow(StandIn(0));
        if (above != DOTS_UNBOUNDED) {
            if (!ResolveDotParts(path, above, '\\', joined, sizeof joined)) {
                return ERROR_FILENAME_EXCED_RANGE;
            }
            chosen = joined[0] != 0 ? joined : ".";
        }
    }
    return Widen(chosen, wide, count);
}

void WideDirectoryOf(const wchar_t* path, wchar_t* directory, std::size_t count) {
    const wchar_t* last = nullptr;
    for (const wchar_t* at = path; *at != 0; ++at) {
        if (*at == L'\\' || *at == L'/' || (at == path + 1 && *at == L':')) {
            last = at;
        }
    }
    if (last == nullptr) {
        std::wcsncpy(directory, L".", count);
        return;
    }
    // Keep the separator of a root ("C:\", "\") and the colon of "C:".
    std::size_t length = static_cast<std::size_t>(last - path);
    if (length == 0 || *last == L':' || (length == 2 && path[1] == L':')) {
        ++length;
    }
    if (length >= count) {
        length = count - 1;
    }
    std::wmemcpy(directory, path, length);
    directory[length] = 0;
}

unsigned long NarrowPath(const wchar_t* wide, char* path, std::size_t size) {
    int made =
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, static_cast<int>(size), nullptr, nullptr);
    if (made == 0) {
        unsigned long error = GetLastError();
        return error == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : error;
    }
    return 0;
}
