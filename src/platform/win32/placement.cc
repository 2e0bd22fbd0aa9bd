// Telling whether a file was placed already: the same file under another
// name, or a copy. Windows keeps no record on a copy that Wine would not turn
// into a file of its own beside it: a copy is told by the rule for one
// without a record (copy_rule.h), its bytes, its time of writing and its
// creation time.
#include "platform/taken_file.h"

#include "platform/copy_rule.h"
#include "platform/win32/native_file.h"
#include "platform/win32/path.h"
#include "platform/win32/system_calls.h"

namespace {

wchar_t Wide[WIDE_PATH_SIZE];

FileBirth BirthOf(HANDLE handle) {
    FILETIME created;
    if (!Sys.GetFileTime(handle, &created, nullptr, nullptr)) {
        return {0, 0};
    }
    return {TimeOf(created), 1};
}

// 1 when the file at path is the taken file itself or a copy of it. Under
// Wine two file systems may share a volume serial, so an equal identity does
// not prove the file itself: the taken file under a second name passes the
// rule for a copy all the same.
int IsPlacementOf(const wchar_t* path, const PlatformTaken& taken) {
    HANDLE other =
        Sys.CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return 0;
    }
    PlatformFile file; // closes the handle
    file.Native = reinterpret_cast<std::intptr_t>(other);
    FileIdentity there;
    int found = NotRegularFile(other) == 0 && IdentityOf(other, &there) == 0 &&
                there.Size == taken.Stamp.Size && TimeOf(there.Written) == taken.Stamp.Written;
    return found &&
           IsCopyOfTaken(taken, file, SourceRecordMatch::None,
                         BirthOf(reinterpret_cast<HANDLE>(taken.File.Native)), BirthOf(other));
}

} // namespace

int PlatformIsPlacement(const char* path, const PlatformTaken& taken) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (WidePath(path, Wide, WIDE_PATH_SIZE) != 0 ||
        !Sys.GetFileAttributesExW(Wide, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return 0;
    }
    // Only a file of the taken file's size is opened at all.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow) ==
               taken.Stamp.Size &&
           IsPlacementOf(Wide, taken);
}
