// The copy that stands for DosCopy, the durable copy of an open file's data,
// and the move by rename.
#include "platform/posix/copy.h"

#include "platform/files.h"
#include "platform/posix/lease.h"
#include "platform/posix/native_file.h"
#include "platform/posix/path.h"
#include "platform/posix/source_record.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Plain reads and writes, for file systems that the kernel cannot copy between.
int CopyByReadWrite(int in, int out) {
    static char buffer[1 << 18];
    for (;;) {
        ssize_t got = Sys.read(in, buffer, sizeof buffer);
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
            ssize_t written = Sys.write(out, buffer + done, static_cast<std::size_t>(got - done));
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
        ssize_t sent = Sys.sendfile(out, in, nullptr, 1u << 30);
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
    if (Sys.ioctl_ficlone(out, in) == 0) {
        return 0; // a reflink: the file system shares the blocks
    }
#endif
    for (;;) {
        ssize_t copied = Sys.copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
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

// The new file that receives the data: unnamed where the file system allows
// it, so that nothing of it outlives a kill until it takes the target's
// name; else under a fresh temporary name beside the target.
struct NewFile {
    int Descriptor = -1;
    int Unnamed = 0;
    char Temporary[NATIVE_PATH_SIZE + 64] = ""; // its temporary name, when it has one
};

int CreateNewFile(const char* directory, NewFile* file) {
    if (DescriptorsCanBeNamed()) {
        file->Descriptor = OpenNative(directory, O_TMPFILE | O_WRONLY, 0600);
        if (file->Descriptor >= 0) {
            file->Unnamed = 1;
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno; // the directory itself refuses; a named file would fail alike
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        FormTemporaryName(directory, attempt, file->Temporary, sizeof file->Temporary);
        file->Descriptor = OpenNative(file->Temporary, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (file->Descriptor >= 0) {
            return 0;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    file->Temporary[0] = 0;
    return errno;
}

// Gives the written file the target's name. A named temporary file is renamed
// over a target it replaces, and otherwise linked, so that a target made
// meanwhile is never replaced.
int NameNewFile(NewFile* file, const char* target, int replace) {
    if (file->Unnamed) {
        return NameDescriptor(file->Descriptor, target, replace);
    }
    if (replace) {
        if (Sys.rename(file->Temporary, target) != 0) {
            return errno;
        }
        file->Temporary[0] = 0;
        return 0;
    }
    return Sys.link(file->Temporary, target) == 0 ? 0 : errno;
}

// Sets changed when the source is no longer as it was opened: its size or
// times moved, or, where it holds a read lease, a writer asked for it. A
// source that cannot be looked at is neither: its error is returned.
int SourceChanged(int in, const struct stat& source, int guarded, int* changed) {
    struct stat now;
    if (Sys.fstat(in, &now) != 0) {
        return errno;
    }
    auto same = [](const struct timespec& a, const struct timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    int held = 1;
    if (guarded) {
        if (int result = LookAtReadLease(in, &held)) {
            return result;
        }
    }
    *changed = now.st_size != source.st_size || !same(now.st_mtim, source.st_mtim) ||
               !same(now.st_ctim, source.st_ctim) || !held;
    return 0;
}

// Gives the new file the source's data, permissions, times and record, and
// puts it on stable storage.
int WriteNewFile(int in, const struct stat& source, const CopyOptions& options, int out) {
    struct timespec times[2] = {source.st_atim, source.st_mtim};
    int result = CopyData(in, out);
    if (result == 0 && Sys.fchmod(out, source.st_mode & 0777) != 0) {
        result = errno;
    }
    if (result == 0 && Sys.futimens(out, times) != 0) {
        result = errno;
    }
    // A record that cannot be stored (a file system without them, its space
    // for them full) leaves a copy that a later run tells by its bytes, its
    // time and its birth, as where no system keeps records (copy_rule.h).
    if (result == 0 && options.Record != nullptr) {
        Sys.fsetxattr(out, SourceRecordName, options.Record, std::strlen(options.Record), 0);
    }
    if (result == 0 && Sys.fsync(out) != 0) {
        result = errno;
    }
    return result;
}

// Closes the new file; a temporary name it has goes (the file was named
// meanwhile by a link, or is never to be). An interrupted close has closed.
int CloseNewFile(NewFile* file) {
    if (file->Temporary[0] != 0) {
        Sys.unlink(file->Temporary);
    }
    return Sys.close(file->Descriptor) != 0 && errno != EINTR ? errno : 0;
}

} // namespace

int CopyIntoNewFile(int in, const struct stat& source, const char* target,
                    const CopyOptions& options, struct stat* made, int* changed) {
    *changed = 0;
    char directory[NATIVE_PATH_SIZE];
    DirectoryOf(target, directory, sizeof directory);
    NewFile file;
    if (int result = CreateNewFile(directory, &file)) {
        return result;
    }
    int result = WriteNewFile(in, source, options, file.Descriptor);
    // A copy of a file that moved meanwhile is not the file: it takes no name.
    if (result == 0) {
        result = SourceChanged(in, source, options.Guarded, changed);
    }
    int named = 0;
    if (result == 0 && !*changed) {
        result = NameNewFile(&file, target, options.Replace);
        named = result == 0;
    }
    struct stat own;
    int known = named && Sys.fstat(file.Descriptor, &own) == 0;
    if (named && !known) {
        result = errno;
        known = Sys.fstat(file.Descriptor, &own) == 0; // to tell its name again
    }
    if (result == 0 && made != nullptr) {
        *made = own;
    }
    int closed = CloseNewFile(&file);
    if (result == 0) {
        result = closed;
    }
    if (result == 0 && named && options.FlushDirectory) {
        result = SyncDirectory(directory);
    }
    if (result != 0 && named && known) {
        RemoveNameOf(target, own); // a placement that failed leaves no name behind
    }
    return result;
}

namespace {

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
    if (Sys.lstat(from, &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return EINVAL;
    }
    if (Sys.stat(to, &existing) == 0 &&
        (SameEntry(status, existing) || S_ISDIR(existing.st_mode))) {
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
    int replace = option & DCPY_EXISTING;
    if (result == 0 && Sys.stat(to, &existing) == 0) {
        if (SameEntry(status, existing)) {
            result = EINVAL; // the target is the source itself
        } else if (!replace) {
            result = EEXIST;
        } else if (S_ISDIR(existing.st_mode)) {
            result = EISDIR;
        }
    }
    if (result == 0) {
        int changed = 0;
        result = CopyIntoNewFile(in, status, to, {replace, 1, 0, nullptr}, nullptr, &changed);
    }
    Sys.close(in);
    return static_cast<APIRET>(result);
}

APIRET PlatformMoveByRename(const char* source, const char* target) {
    char from[NATIVE_PATH_SIZE];
    char to[NATIVE_PATH_SIZE];
    if (int refused = CheckNameChange(source, target, from, to)) {
        return static_cast<APIRET>(refused);
    }
    // The file has one name before and one after: even undone by a power loss,
    // nothing is lost, so the rename is not waited for.
    return Sys.rename(from, to) == 0 ? 0 : static_cast<APIRET>(errno);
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
