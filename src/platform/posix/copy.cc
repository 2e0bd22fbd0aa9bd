// The copy that stands for DosCopy, and the move by rename.
#include "platform/files.h"

#include "platform/posix/native_file.h"
#include "platform/posix/path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int SameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Plain reads and writes, for file systems that the kernel cannot copy between.
int CopyByReadWrite(int in, int out) {
    static char buffer[1 << 18];
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t written = write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += written;
        }
    }
}

// The kernel moves the data through the page cache, with no copy through user
// memory; for file systems that copy_file_range cannot join. Returns ENOSYS
// when sendfile cannot serve these two files, before it has moved anything.
int CopyBySendfile(int in, int out) {
    for (bool moved = false;;) {
        ssize_t sent = sendfile(out, in, nullptr, 1u << 30);
        if (sent > 0) {
            moved = true;
            continue;
        }
        if (sent == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (!moved && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            return ENOSYS;
        }
        return errno;
    }
}

// Copies the whole of in to out, from both descriptors' current offsets.
int CopyData(int in, int out) {
#ifdef FICLONE
    if (ioctl(out, FICLONE, in) == 0) {
        return 0; // a reflink: the file system shares the blocks
    }
#endif
    for (;;) {
        ssize_t copied = copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
        if (copied > 0) {
            continue;
        }
        if (copied == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF || errno == EPERM || errno == ETXTBSY) {
            int result = CopyBySendfile(in, out);
            return result == ENOSYS ? CopyByReadWrite(in, out) : result;
        }
        return errno;
    }
}

// A name beside the target for the new file; it takes the target's name at the
// end. The counter keeps the names of one process apart.
void FormTemporaryName(const char* directory, int attempt, char* name, std::size_t size) {
    static unsigned serial = 0;
    std::snprintf(name, size, "%s/.kvo-%ld-%u-%d.tmp", directory, static_cast<long>(getpid()),
                  ++serial, attempt);
}

// Links an unnamed file under the name; fails with EEXIST when it is taken.
int LinkUnnamed(int out, const char* name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
    return linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

// Gives the written file a temporary name in the directory. An unnamed file
// (O_TMPFILE) is linked in only now, so an interrupted copy leaves nothing.
int NameTemporary(int out, const char* directory, char* name, std::size_t size) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
    for (int attempt = 0; attempt < 100; ++attempt) {
        FormTemporaryName(directory, attempt, name, size);
        if (linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) {
            return 0;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    name[0] = 0; // nothing of ours carries the name
    return -1;
}

// Opens the file that receives the data: unnamed where the file system allows
// it, else under a fresh temporary name. Returns -1 with errno on failure.
int CreateTemporary(const char* directory, int allowUnnamed, int* unnamed, char* name,
                    std::size_t size) {
    name[0] = 0;
    *unnamed = 0;
    if (allowUnnamed) {
        int out = OpenNative(directory, O_TMPFILE | O_WRONLY, 0600);
        if (out >= 0) {
            *unnamed = 1;
            return out;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return -1; // the directory itself refuses; a named file would fail alike
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        FormTemporaryName(directory, attempt, name, size);
        int out = OpenNative(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (out >= 0) {
            return out;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    name[0] = 0;
    return -1;
}

enum { RETRY_NAMED = -1 };

// Writes the source's data and times into a new file in the target's directory,
// puts it on stable storage and renames it over the target.
int CopyThroughTemporary(int in, const struct stat& source, const char* target, int allowUnnamed,
                         int flushDirectory) {
    char directory[NATIVE_PATH_SIZE];
    DirectoryOf(target, directory, sizeof directory);
    char temporary[NATIVE_PATH_SIZE + 64];
    int unnamed = 0;
    int out = CreateTemporary(directory, allowUnnamed, &unnamed, temporary, sizeof temporary);
    if (out < 0) {
        return errno;
    }
    struct timespec times[2] = {source.st_atim, source.st_mtim};
    int result = CopyData(in, out);
    if (result == 0 && fchmod(out, source.st_mode & 0777) != 0) {
        result = errno;
    }
    if (result == 0 && futimens(out, times) != 0) {
        result = errno;
    }
    if (result == 0 && fsync(out) != 0) {
        result = errno;
    }
    // A free target takes the unnamed file's name at once; only a target that
    // is there to be replaced needs a temporary name for the rename.
    int placed = result == 0 && unnamed && LinkUnnamed(out, target) == 0;
    if (result == 0 && !placed && errno != EEXIST && unnamed) {
        close(out);
        return RETRY_NAMED; // no way to link an unnamed file here (no /proc)
    }
    if (result == 0 && !placed && unnamed &&
        NameTemporary(out, directory, temporary, sizeof temporary) != 0) {
        close(out);
        return RETRY_NAMED;
    }
    if (result == 0 && !placed && rename(temporary, target) != 0) {
        result = errno;
    }
    if (result != 0 && temporary[0] != 0) {
        unlink(temporary);
    }
    if (close(out) != 0 && result == 0 && errno != EINTR) {
        result = errno;
    }
    if (result == 0 && flushDirectory) {
        result = SyncDirectory(directory);
    }
    return result;
}

// Translates both paths for a change of names that stands for a copy: the
// source must be a regular file (a link or a special file would go as itself,
// not as its data), and the target neither the source itself nor a directory.
int CheckNameChange(const char* source, const char* target, char* from, char* to) {
    if (TranslatePath(source, from, NATIVE_PATH_SIZE) != 0 ||
        TranslatePath(target, to, NATIVE_PATH_SIZE) != 0) {
        return ENAMETOOLONG;
    }
    struct stat status;
    struct stat existing;
    if (lstat(from, &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return EINVAL;
    }
    if (stat(to, &existing) == 0 && (SameEntry(status, existing) || S_ISDIR(existing.st_mode))) {
        return EINVAL;
    }
    return 0;
}

} // namespace

APIRET DosCopy(const char* source, const char* target, APIULONG option) {
    char from[NATIVE_PATH_SIZE];
    char to[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(source, from, sizeof from)) {
        return static_cast<APIRET>(result);
    }
    if (int result = TranslatePath(target, to, sizeof to)) {
        return static_cast<APIRET>(result);
    }
    // Not blocking on a FIFO; only regular files are copied.
    int in = OpenNative(from, O_RDONLY | O_NONBLOCK);
    if (in < 0) {
        return static_cast<APIRET>(errno);
    }
    struct stat status;
    struct stat existing;
    int result = RegularStatus(in, &status);
    if (result == 0 && stat(to, &existing) == 0) {
        if (SameEntry(status, existing)) {
            result = EINVAL; // the target is the source itself
        } else if (!(option & DCPY_EXISTING)) {
            result = EEXIST;
        } else if (S_ISDIR(existing.st_mode)) {
            result = EISDIR;
        }
    }
    if (result == 0 && fcntl(in, F_SETFL, 0) != 0) {
        result = errno;
    }
    if (result == 0) {
        int flushDirectory = !(option & DCPY_LEAVE_DIRECTORY);
        result = CopyThroughTemporary(in, status, to, 1, flushDirectory);
        if (result == RETRY_NAMED) {
            result = lseek(in, 0, SEEK_SET) == 0
                         ? CopyThroughTemporary(in, status, to, 0, flushDirectory)
                         : errno;
        }
    }
    close(in);
    return static_cast<APIRET>(result);
}

APIRET PlatformLinkOver(const char* source, const char* target, int flushDirectory) {
    char from[NATIVE_PATH_SIZE];
    char to[NATIVE_PATH_SIZE];
    if (int refused = CheckNameChange(source, target, from, to)) {
        return static_cast<APIRET>(refused);
    }
    char directory[NATIVE_PATH_SIZE];
    DirectoryOf(to, directory, sizeof directory);
    // A free target is linked at once; one to replace goes through a
    // temporary name and a rename.
    if (link(from, to) == 0) {
        return flushDirectory ? static_cast<APIRET>(SyncDirectory(directory)) : 0;
    }
    if (errno != EEXIST) {
        return static_cast<APIRET>(errno);
    }
    char temporary[NATIVE_PATH_SIZE + 64];
    int result = EEXIST;
    for (int attempt = 0; attempt < 100 && result == EEXIST; ++attempt) {
        FormTemporaryName(directory, attempt, temporary, sizeof temporary);
        result = link(from, temporary) == 0 ? 0 : errno;
    }
    if (result != 0) {
        return static_cast<APIRET>(result);
    }
    if (rename(temporary, to) != 0) {
        result = errno;
        unlink(temporary);
        return static_cast<APIRET>(result);
    }
    return flushDirectory ? static_cast<APIRET>(SyncDirectory(directory)) : 0;
}

APIRET PlatformMoveByRename(const char* source, const char* target) {
    char from[NATIVE_PATH_SIZE];
    char to[NATIVE_PATH_SIZE];
    if (int refused = CheckNameChange(source, target, from, to)) {
        return static_cast<APIRET>(refused);
    }
    // The file has one name before and one after: even undone by a power loss,
    // nothing is lost, so the rename is not waited for.
    return rename(from, to) == 0 ? 0 : static_cast<APIRET>(errno);
}

APIRET PlatformFlushDirectoryOf(const char* path) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    char directory[NATIVE_PATH_SIZE];
    DirectoryOf(native, directory, sizeof directory);
    return static_cast<APIRET>(SyncDirectory(directory));
}
