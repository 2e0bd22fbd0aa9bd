#include "platform/files.h"

#include "platform/posix/native_file.h"
#include "platform/posix/path.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int DescriptorOf(const PlatformFile& file) {
    return static_cast<int>(file.Native);
}

// O_TMPFILE takes the mode as given; an ordinary create applies the umask,
// which the program never changes: it is read once.
mode_t CurrentUmask() {
    static const mode_t mask = [] {
        mode_t current = Sys.umask(0);
        Sys.umask(current);
        return current;
    }();
    return mask;
}

// Keeps an opened descriptor only when it is a regular file; the open itself
// did not wait (O_NONBLOCK). The flag stays: Linux reads and writes a regular
// file alike with it or without.
int KeepRegular(int descriptor, PlatformFile* file) {
    struct stat status;
    if (int result = RegularStatus(descriptor, &status)) {
        Sys.close(descriptor);
        return result;
    }
    file->Native = descriptor;
    return 0;
}

// Opens for appending (a new file with create), never through a final
// symbolic link; read access too where it is granted, so that the text rules
// can look at the last byte.
int OpenForAppend(const char* native, int create) {
    int flags = O_APPEND | O_NONBLOCK | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0);
    int descriptor = OpenNative(native, O_RDWR | flags, 0666);
    if (descriptor < 0 && errno == EACCES) {
        descriptor = OpenNative(native, O_WRONLY | flags, 0666);
    }
    return descriptor;
}

// Opens an existing regular file for reading, without waiting.
APIRET OpenReading(const char* path, int flags, PlatformFile* file) {
    PlatformDiscard(file);
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    int descriptor = OpenNative(native, O_RDONLY | O_NONBLOCK | flags);
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    return static_cast<APIRET>(KeepRegular(descriptor, file));
}

} // namespace

void PlatformDiscard(PlatformFile* file) {
    if (file->Native != -1) {
        Sys.close(static_cast<int>(file->Native));
        file->Native = -1;
        file->State = 0;
    }
}

APIRET PlatformOpenRead(const char* path, PlatformFile* file) {
    return OpenReading(path, 0, file);
}

APIRET PlatformOpenReadNoFollow(const char* path, PlatformFile* file) {
    return OpenReading(path, O_NOFOLLOW, file);
}

Existence PlatformExistence(const char* path, APIRET* code, PlatformIdentity* identity) {
    *code = 0;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        *code = static_cast<APIRET>(result);
        return Existence::Unknown;
    }
    // Nothing is read: the descriptor may stay non-blocking.
    int descriptor = OpenNative(native, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Existence::Gone;
        }
        *code = static_cast<APIRET>(errno);
        return Existence::Unknown;
    }
    struct stat status;
    int result = RegularStatus(descriptor, &status);
    Sys.close(descriptor);
    if (result == 0) {
        if (identity != nullptr) {
            identity->Device = static_cast<std::uint64_t>(status.st_dev);
            identity->Number = static_cast<std::uint64_t>(status.st_ino);
        }
        return Existence::There;
    }
    if (result == EISDIR || result == EINVAL) {
        return Existence::Gone; // only a regular file counts as a file
    }
    *code = static_cast<APIRET>(result);
    return Existence::Unknown;
}

APIRET PlatformOpenFeed(const char* path, PlatformFile* file) {
    PlatformDiscard(file);
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    int descriptor = OpenNative(native, O_RDONLY);
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    struct stat status;
    if (Sys.fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        int result = S_ISDIR(status.st_mode) ? EISDIR : errno;
        Sys.close(descriptor);
        return static_cast<APIRET>(result);
    }
    file->Native = descriptor;
    return 0;
}

APIRET PlatformOpenScratch(PlatformFile* file) {
    PlatformDiscard(file);
    file->Native = OpenNative(".", O_TMPFILE | O_RDWR, 0600);
    if (file->Native >= 0) {
        return 0;
    }
    // Without unnamed files: a name for the moment between create and unlink.
    char name[64];
    std::snprintf(name, sizeof name, ".kvo-scratch-%ld.tmp", static_cast<long>(Sys.getpid()));
    file->Native = OpenNative(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (file->Native < 0) {
        return static_cast<APIRET>(errno);
    }
    Sys.unlink(name);
    return 0;
}

APIRET PlatformOpenWrite(const char* path, int mode, PlatformFile* file, int* created) {
    PlatformDiscard(file);
    if (created != nullptr) {
        *created = 0;
    }
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    int descriptor = -1;
    int made = 0;
    if (mode == CREATE_EXCLUSIVE) {
        descriptor = OpenNative(native, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK, 0666);
        made = 1;
    } else {
        // Open what is there, else create it; a file made meanwhile by another
        // program is opened on the second round.
        for (int round = 0; round < 2 && descriptor < 0; ++round) {
            descriptor = OpenForAppend(native, 0);
            if (descriptor < 0 && errno == ENOENT) {
                descriptor = OpenForAppend(native, 1);
                made = descriptor >= 0;
            }
            if (descriptor < 0 && errno != EEXIST) {
                break;
            }
        }
    }
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    if (created != nullptr) {
        *created = made;
    }
    return static_cast<APIRET>(KeepRegular(descriptor, file));
}

APIRET PlatformCreateUnnamed(const char* path, PlatformFile* file, int* named) {
    PlatformDiscard(file);
    *named = 1;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    struct stat existing;
    if (Sys.lstat(native, &existing) == 0) {
        return EEXIST; // the name it is to take is somebody's
    }
    char directory[NATIVE_PATH_SIZE];
    DirectoryOf(native, directory, sizeof directory);
    // An unnamed file is of use only where it can be given its name.
    int descriptor = DescriptorsCanBeNamed()
                         ? OpenNative(directory, O_TMPFILE | O_WRONLY, 0666 & ~CurrentUmask())
                         : -1;
    int unnamed = descriptor >= 0;
    if (!unnamed &&
        (!DescriptorsCanBeNamed() || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        descriptor = OpenNative(native, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK, 0666);
    }
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    *named = !unnamed;
    file->Native = descriptor;
    return 0;
}

APIRET PlatformGiveName(PlatformFile* file, const char* path) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    return static_cast<APIRET>(NameDescriptor(DescriptorOf(*file), native, 0));
}

APIRET PlatformCopyAccess(const PlatformFile& model, const PlatformFile& file) {
    struct stat status;
    if (Sys.fstat(DescriptorOf(model), &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    // What the file has already it is not given again; a file that cannot be
    // looked at is given all.
    struct stat has;
    int known = Sys.fstat(DescriptorOf(file), &has) == 0;
    int group = !known || has.st_gid != status.st_gid;
    // The group first: a change of group may clear the set-group-ID bit.
    if (group && Sys.fchown(DescriptorOf(file), static_cast<uid_t>(-1), status.st_gid) != 0 &&
        errno != EPERM) {
        return static_cast<APIRET>(errno);
    }
    if (!group && (has.st_mode & 07777) == (status.st_mode & 07777)) {
        return 0;
    }
    return Sys.fchmod(DescriptorOf(file), status.st_mode & 07777) == 0 ? 0
                                                                       : static_cast<APIRET>(errno);
}

APIRET PlatformReopenForAppend(const PlatformFile& file, PlatformFile* appender) {
    PlatformDiscard(appender);
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", DescriptorOf(file));
    int descriptor = OpenNative(self, O_RDWR | O_APPEND | O_NONBLOCK);
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    return static_cast<APIRET>(KeepRegular(descriptor, appender));
}

APIRET PlatformRead(const PlatformFile& file, void* buffer, std::size_t size, std::size_t* got) {
    ssize_t count;
    do {
        count = Sys.read(DescriptorOf(file), buffer, size);
    } while (count < 0 && errno == EINTR);
    *got = count < 0 ? 0 : static_cast<std::size_t>(count);
    return count < 0 ? static_cast<APIRET>(errno) : 0;
}

APIRET PlatformReadAt(const PlatformFile& file, std::uint64_t offset, void* buffer,
                      std::size_t size, std::size_t* got) {
    ssize_t count;
    do {
        count = Sys.pread(DescriptorOf(file), buffer, size, static_cast<off_t>(offset));
    } while (count < 0 && errno == EINTR);
    *got = count < 0 ? 0 : static_cast<std::size_t>(count);
    return count < 0 ? static_cast<APIRET>(errno) : 0;
}

APIRET PlatformWrite(const PlatformFile& file, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = Sys.write(DescriptorOf(file), bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return static_cast<APIRET>(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

APIRET PlatformFileSize(const PlatformFile& file, std::uint64_t* size) {
    struct stat status;
    if (Sys.fstat(DescriptorOf(file), &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    *size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

APIRET PlatformTruncate(const PlatformFile& file, std::uint64_t size) {
    return Sys.ftruncate(DescriptorOf(file), static_cast<off_t>(size)) == 0
               ? 0
               : static_cast<APIRET>(errno);
}

int PlatformReplacesOpenFiles() {
    return 1;
}

APIRET PlatformRewind(const PlatformFile& file) {
    return Sys.lseek(DescriptorOf(file), 0, SEEK_SET) == 0 ? 0 : static_cast<APIRET>(errno);
}

APIRET PlatformSync(const PlatformFile& file) {
    return Sys.fsync(DescriptorOf(file)) == 0 ? 0 : static_cast<APIRET>(errno);
}

APIRET PlatformClose(PlatformFile* file) {
    if (file->Native < 0) {
        return EBADF;
    }
    int result = Sys.close(DescriptorOf(*file)) == 0 ? 0 : errno;
    file->Native = -1;
    file->State = 0;
    // Linux has closed the descriptor even when close reports EINTR.
    return result == EINTR ? 0 : static_cast<APIRET>(result);
}

APIRET PlatformFlushFile(const char* path) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    // A list may be open to writing only; either access serves the flush.
    int descriptor = OpenNative(native, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (descriptor < 0 && errno == EACCES) {
        descriptor = OpenNative(native, O_WRONLY | O_NONBLOCK | O_NOFOLLOW);
    }
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    PlatformFile file;
    if (int result = KeepRegular(descriptor, &file)) {
        return static_cast<APIRET>(result);
    }
    APIRET result = PlatformSync(file);
    APIRET closed = PlatformClose(&file);
    return result != 0 ? result : closed;
}

APIRET DosDelete(const char* path) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    return Sys.unlink(native) == 0 ? 0 : static_cast<APIRET>(errno);
}

Existence PlatformNameExistence(const char* path, APIRET* code) {
    *code = 0;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        *code = static_cast<APIRET>(result);
        return Existence::Unknown;
    }
    struct stat status;
    if (Sys.lstat(native, &status) == 0) {
        return Existence::There;
    }
    // Only these prove the name free; any other failure (no search right in a
    // directory, a loop) leaves it unknown.
    if (errno == ENOENT || errno == ENOTDIR) {
        return Existence::Gone;
    }
    *code = static_cast<APIRET>(errno);
    return Existence::Unknown;
}

int PlatformOnOneFileSystem(const char* first, const char* second) {
    char one[NATIVE_PATH_SIZE];
    char two[NATIVE_PATH_SIZE];
    if (TranslatePath(first, one, sizeof one) != 0 || TranslatePath(second, two, sizeof two) != 0) {
        return 0;
    }
    char directory[NATIVE_PATH_SIZE];
    struct stat a;
    struct stat b;
    DirectoryOf(one, directory, sizeof directory);
    if (Sys.stat(directory, &a) != 0) {
        return 0;
    }
    DirectoryOf(two, directory, sizeof directory);
    return Sys.stat(directory, &b) == 0 && a.st_dev == b.st_dev;
}

int PlatformFoldsLetterCase() {
    return 0;
}

int PlatformSameFile(const char* first, const char* second) {
    char one[NATIVE_PATH_SIZE];
    char two[NATIVE_PATH_SIZE];
    if (TranslatePath(first, one, sizeof one) != 0 || TranslatePath(second, two, sizeof two) != 0) {
        return 0;
    }
    struct stat a;
    struct stat b;
    return Sys.stat(one, &a) == 0 && Sys.stat(two, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

namespace {

void TakeIdentity(const struct stat& status, PlatformIdentity* identity) {
    identity->Device = static_cast<std::uint64_t>(status.st_dev);
    identity->Number = static_cast<std::uint64_t>(status.st_ino);
}

// Which file a name is: the link itself, or with follow the file it leads to;
// *plain, when given, whether that is a regular file.
APIRET IdentityOfName(const char* path, int follow, PlatformIdentity* identity,
                      int* plain = nullptr) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    struct stat status;
    if ((follow ? Sys.stat(native, &status) : Sys.lstat(native, &status)) != 0) {
        return static_cast<APIRET>(errno);
    }
    TakeIdentity(status, identity);
    if (plain != nullptr) {
        // For the file's owner the owner's bits decide, whatever else grants
        // or denies: an open for reading needs nothing more to be told.
        static const uid_t process = Sys.geteuid();
        int readable = status.st_uid == process && (status.st_mode & S_IRUSR) != 0;
        *plain = !S_ISREG(status.st_mode) ? 0 : readable ? ENTRY_READABLE : ENTRY_PLAIN;
    }
    return 0;
}

} // namespace

APIRET PlatformEntryIdentity(const char* path, PlatformIdentity* identity) {
    return IdentityOfName(path, 0, identity);
}

APIRET PlatformEntryLook(const char* path, PlatformIdentity* identity, int* plain) {
    *plain = 0;
    return IdentityOfName(path, 0, identity, plain);
}

Existence PlatformStillReadable(const char* path, APIRET* code) {
    *code = 0;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        *code = static_cast<APIRET>(result);
        return Existence::Unknown;
    }
    // The rights of the process as an open checks them.
    if (Sys.faccessat(AT_FDCWD, native, R_OK, AT_EACCESS) == 0) {
        return Existence::There;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return Existence::Gone;
    }
    *code = static_cast<APIRET>(errno);
    return Existence::Unknown;
}

APIRET PlatformTargetIdentity(const char* path, PlatformIdentity* identity) {
    return IdentityOfName(path, 1, identity);
}

APIRET PlatformFileIdentity(const PlatformFile& file, PlatformIdentity* identity,
                            std::uint64_t* size) {
    struct stat status;
    if (Sys.fstat(DescriptorOf(file), &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    TakeIdentity(status, identity);
    *size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}
