// Finding a mail placed already: the file itself under another name, or a
// copy of KVO's, which carries a record of the file it was made of.
#include "platform/taken_file.h"

#include "platform/posix/native_file.h"
#include "platform/posix/path.h"
#include "platform/posix/source_record.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

const char SourceRecordName[] = "user.kvo.source";

void FormatSourceRecord(const PlatformStamp& source, char* text) {
    std::snprintf(text, SOURCE_RECORD_SIZE, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64,
                  source.Identity.Device, source.Identity.Number, source.Size, source.Written);
}

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

int ReadFully(int descriptor, off_t at, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = pread(descriptor, buffer + done, size - done, at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0;
        }
        done += static_cast<std::size_t>(got);
    }
    return 1;
}

// 1 when the two open files hold the same bytes.
int SameBytes(int one, int two, off_t size) {
    static char left[1 << 16];
    static char right[1 << 16];
    for (off_t at = 0; at < size;) {
        std::size_t take = static_cast<std::size_t>(
            size - at < static_cast<off_t>(sizeof left) ? size - at : sizeof left);
        if (!ReadFully(one, at, left, take) || !ReadFully(two, at, right, take) ||
            std::memcmp(left, right, take) != 0) {
            return 0;
        }
        at += static_cast<off_t>(take);
    }
    return 1;
}

// 1 when the file at path, of the taken file's size and time, is a copy of
// it: its record says so; where the file system keeps no records, its bytes
// are the same.
int IsCopyOf(const char* path, const PlatformTaken& taken) {
    char expected[SOURCE_RECORD_SIZE];
    FormatSourceRecord(taken.Stamp, expected);
    char value[SOURCE_RECORD_SIZE];
    ssize_t length = lgetxattr(path, SourceRecordName, value, sizeof value - 1);
    if (length >= 0) {
        value[length] = 0;
        return std::strcmp(value, expected) == 0;
    }
    if (errno != ENOTSUP) {
        return 0; // no record: another file, whatever its bytes
    }
    int other = OpenNative(path, O_RDONLY | O_NONBLOCK);
    if (other < 0) {
        return 0;
    }
    int same =
        SameBytes(static_cast<int>(taken.File.Native), other, static_cast<off_t>(taken.Stamp.Size));
    close(other);
    return same;
}

} // namespace

int PlatformFindPlacement(const char* directory, const PlatformTaken& taken,
                          int (*wanted)(const char* name, const void* context), const void* context,
                          char* name, std::size_t size) {
    char folder[NATIVE_PATH_SIZE];
    if (TranslatePath(directory, folder, sizeof folder) != 0) {
        return 0;
    }
    DIR* listing = opendir(folder[0] != 0 ? folder : ".");
    if (listing == nullptr) {
        return 0;
    }
    int found = 0;
    while (!found) {
        dirent* entry = readdir(listing);
        if (entry == nullptr) {
            break;
        }
        if (!wanted(entry->d_name, context) || std::strlen(entry->d_name) >= size) {
            continue;
        }
        char path[NATIVE_PATH_SIZE + 256];
        std::snprintf(path, sizeof path, "%s/%s", folder[0] != 0 ? folder : ".", entry->d_name);
        struct stat status;
        if (lstat(path, &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        int itself = static_cast<std::uint64_t>(status.st_dev) == taken.Stamp.Identity.Device &&
                     static_cast<std::uint64_t>(status.st_ino) == taken.Stamp.Identity.Number;
        // A copy keeps the size and the time of the file it was made of.
        int likeIt = static_cast<std::uint64_t>(status.st_size) == taken.Stamp.Size &&
                     Nanoseconds(status.st_mtim) == taken.Stamp.Written;
        if (itself || (likeIt && IsCopyOf(path, taken))) {
            std::strcpy(name, entry->d_name);
            found = 1;
        }
    }
    closedir(listing);
    return found;
}
