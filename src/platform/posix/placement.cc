// Finding a mail placed already: the file itself under another name, or a
// copy of KVO's, which carries a record of the file it was made of.
#include "platform/taken_file.h"

#include "platform/copy_rule.h"
#include "platform/posix/native_file.h"
#include "platform/posix/path.h"
#include "platform/posix/source_record.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

const char SourceRecordName[] = "user.kvo.source";

void FormatSourceRecord(const PlatformStamp& source, FileBirth born, char* text) {
    int length =
        std::snprintf(text, SOURCE_RECORD_SIZE, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64,
                      source.Identity.Device, source.Identity.Number, source.Size, source.Written);
    if (born.Known && length > 0 && static_cast<std::size_t>(length) < SOURCE_RECORD_SIZE) {
        std::snprintf(text + length, SOURCE_RECORD_SIZE - static_cast<std::size_t>(length),
                      " %" PRId64, born.Time);
    }
}

FileBirth BirthOf(int descriptor) {
    struct statx facts;
    if (Sys.statx(descriptor, "", AT_EMPTY_PATH, STATX_BTIME, &facts) != 0 ||
        !(facts.stx_mask & STATX_BTIME)) {
        return {0, 0};
    }
    return {static_cast<std::int64_t>(facts.stx_btime.tv_sec) * 1000000000 +
                facts.stx_btime.tv_nsec,
            1};
}

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A copy keeps the size and the time of writing of the file it was made of.
int LikeTaken(const struct stat& status, const PlatformStamp& stamp) {
    return static_cast<std::uint64_t>(status.st_size) == stamp.Size &&
           Nanoseconds(status.st_mtim) == stamp.Written;
}

// What the record of the open file says of the taken file, born at born. A
// record of an earlier KVO's, or one made where the system told no birth
// time, names the number alone.
SourceRecordMatch MatchSourceRecord(int descriptor, const PlatformStamp& stamp, FileBirth born) {
    char value[SOURCE_RECORD_SIZE];
    ssize_t length = Sys.fgetxattr(descriptor, SourceRecordName, value, sizeof value - 1);
    if (length < 0) {
        return errno == ENODATA || errno == ENOTSUP ? SourceRecordMatch::None
                                                    : SourceRecordMatch::Other;
    }
    value[length] = 0;
    char expected[SOURCE_RECORD_SIZE];
    FormatSourceRecord(stamp, {0, 0}, expected);
    std::size_t number = std::strlen(expected);
    if (std::strncmp(value, expected, number) != 0) {
        return SourceRecordMatch::Other;
    }
    if (value[number] == 0) {
        return SourceRecordMatch::NumberOnly;
    }
    if (!born.Known) {
        return value[number] == ' ' ? SourceRecordMatch::NumberOnly : SourceRecordMatch::Other;
    }
    FormatSourceRecord(stamp, born, expected);
    return std::strcmp(value, expected) == 0 ? SourceRecordMatch::Full : SourceRecordMatch::Other;
}

// 1 when the regular file at path is a copy of the taken file.
int IsCopyOf(const char* path, const PlatformTaken& taken) {
    int other = OpenNative(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (other < 0) {
        return 0;
    }
    PlatformFile file; // closes the descriptor
    file.Native = other;
    struct stat opened;
    if (RegularStatus(other, &opened) != 0 || !LikeTaken(opened, taken.Stamp)) {
        return 0;
    }
    FileBirth born = BirthOf(static_cast<int>(taken.File.Native));
    return IsCopyOfTaken(taken, file, MatchSourceRecord(other, taken.Stamp, born), born,
                         BirthOf(other));
}

} // namespace

int PlatformIsPlacement(const char* path, const PlatformTaken& taken) {
    char native[NATIVE_PATH_SIZE];
    struct stat status;
    if (TranslatePath(path, native, sizeof native) != 0 || Sys.lstat(native, &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return 0;
    }
    int itself = static_cast<std::uint64_t>(status.st_dev) == taken.Stamp.Identity.Device &&
                 static_cast<std::uint64_t>(status.st_ino) == taken.Stamp.Identity.Number;
    // Only a file of the taken file's size and time is opened at all.
    return itself || (LikeTaken(status, taken.Stamp) && IsCopyOf(native, taken));
}
