#include "platform/posix/system_calls.h"

#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The calls whose own declarations take a variable list of arguments, or
// are overloaded.
int Clone(int out, int in) {
#ifdef FICLONE
    ConsoleSendGathered();
    return ::ioctl(out, FICLONE, in);
#else
    (void)out;
    (void)in;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int Lease(int descriptor, int command, int type) {
    return ::fcntl(descriptor, command, type);
}

// The calls that change a file or wait send the console's gathered lines
// first, so that the log is never behind what the run did.
int Open(const char* path, int flags, mode_t mode) {
    if ((flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        ConsoleSendGathered();
    }
    return ::open(path, flags, mode);
}

ssize_t Write(int descriptor, const void* data, size_t count) {
    ConsoleSendGathered();
    return ::write(descriptor, data, count);
}

ssize_t WriteAt(int descriptor, const void* data, size_t count, off_t offset) {
    ConsoleSendGathered();
    return ::pwrite(descriptor, data, count, offset);
}

int Truncate(int descriptor, off_t length) {
    ConsoleSendGathered();
    return ::ftruncate(descriptor, length);
}

int Flush(int descriptor) {
    ConsoleSendGathered();
    return ::fsync(descriptor);
}

int Rename(const char* from, const char* to) {
    ConsoleSendGathered();
    return ::rename(from, to);
}

int RenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
    ConsoleSendGathered();
    return ::renameat2(fromDirectory, from, toDirectory, to, flags);
}

int Link(const char* from, const char* to) {
    ConsoleSendGathered();
    return ::link(from, to);
}

int LinkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    ConsoleSendGathered();
    return ::linkat(fromDirectory, from, toDirectory, to, flags);
}

int Unlink(const char* path) {
    ConsoleSendGathered();
    return ::unlink(path);
}

ssize_t CopyRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                  unsigned flags) {
    ConsoleSendGathered();
    return ::copy_file_range(in, inOffset, out, outOffset, count, flags);
}

ssize_t SendFile(int out, int in, off_t* offset, size_t count) {
    ConsoleSendGathered();
    return ::sendfile(out, in, offset, count);
}

int Lock(int descriptor, int command, struct flock* lock) {
    ConsoleSendGathered(); // a lock may be waited for
    return ::fcntl(descriptor, command, lock);
}

int SetMode(int descriptor, mode_t mode) {
    ConsoleSendGathered();
    return ::fchmod(descriptor, mode);
}

int SetOwner(int descriptor, uid_t owner, gid_t group) {
    ConsoleSendGathered();
    return ::fchown(descriptor, owner, group);
}

int SetTimes(int descriptor, const struct timespec times[2]) {
    ConsoleSendGathered();
    return ::futimens(descriptor, times);
}

int SetMark(int descriptor, const char* name, const void* value, size_t size, int flags) {
    ConsoleSendGathered();
    return ::fsetxattr(descriptor, name, value, size, flags);
}

int RemoveMark(int descriptor, const char* name) {
    ConsoleSendGathered();
    return ::fremovexattr(descriptor, name);
}

int Sleep(const struct timespec* wait, struct timespec* left) {
    ConsoleSendGathered();
    return ::nanosleep(wait, left);
}

} // namespace

PosixCalls Sys = {
    .open = Open,
    .close = ::close,
    .read = ::read,
    .pread = ::pread,
    .write = Write,
    .pwrite = WriteAt,
    .lseek = ::lseek,
    .ftruncate = Truncate,
    .fsync = Flush,
    .fstat = ::fstat,
    .stat = ::stat,
    .lstat = ::lstat,
    .fstatat = ::fstatat,
    .statx = ::statx,
    .access = ::access,
    .faccessat = ::faccessat,
    .rename = Rename,
    .renameat2 = RenameAt,
    .link = Link,
    .linkat = LinkAt,
    .unlink = Unlink,
    .copy_file_range = CopyRange,
    .sendfile = SendFile,
    .ioctl_ficlone = Clone,
    .fcntl_lease = Lease,
    .fcntl_lock = Lock,
    .fchmod = SetMode,
    .fchown = SetOwner,
    .futimens = SetTimes,
    .fsetxattr = SetMark,
    .fgetxattr = ::fgetxattr,
    .fremovexattr = RemoveMark,
    .lgetxattr = ::lgetxattr,
    .opendir = ::opendir,
    .fdopendir = ::fdopendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .getcwd = ::getcwd,
    .realpath = ::realpath,
    .readlink = ::readlink,
    .nanosleep = Sleep,
    .clock_gettime = ::clock_gettime,
    .umask = ::umask,
    .getpid = ::getpid,
    .geteuid = ::geteuid,
    .getegid = ::getegid,
    .getresuid = ::getresuid,
    .getresgid = ::getresgid,
    .initgroups = ::initgroups,
    .setgid = ::setgid,
    .setuid = ::setuid,
    .setresgid = ::setresgid,
    .setresuid = ::setresuid,
    .getpwnam = ::getpwnam,
    .getpwuid = ::getpwuid,
    .getgrgid = ::getgrgid,
};
