/*
 * Fills the table Sys with the C library's own functions. Most entries are plain addresses; open,
 * ioctl and fcntl go through small wrappers, since a pointer to a variadic function does not fit
 * the fixed argument lists of the table. Sys is not const, so an entry can be replaced while the
 * program runs.
 */
#include "platform/posix/system_calls.h"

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

// The calls whose own declarations take a variable list of arguments.
int Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int Clone(int out, int in) {
#ifdef FICLONE
    // The descriptor to read from is itself the ioctl's argument, and the call is made on the one
    // that receives the data.
    return ::ioctl(out, FICLONE, in);
#else
    (void)out;
    (void)in;
    // Built without FICLONE, a clone fails as on a file system that cannot do it, so callers meet
    // one kind of refusal.
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int Lease(int descriptor, int command, int type) {
    return ::fcntl(descriptor, command, type);
}

// The lock is not const because F_OFD_GETLK writes its answer into it.
int Lock(int descriptor, int command, struct flock* lock) {
    return ::fcntl(descriptor, command, lock);
}

} // namespace

// Designated initializers must keep the order in which PosixCalls declares its members; an entry
// left out would be a null pointer.
PosixCalls Sys = {
    .open = Open,
    .close = ::close,
    .read = ::read,
    .pread = ::pread,
    .write = ::write,
    .pwrite = ::pwrite,
    .lseek = ::lseek,
    .ftruncate = ::ftruncate,
    .fsync = ::fsync,
    .fstat = ::fstat,
    .stat = ::stat,
    .lstat = ::lstat,
    .fstatat = ::fstatat,
    .statx = ::statx,
    .access = ::access,
    .faccessat = ::faccessat,
    .rename = ::rename,
    .renameat2 = ::renameat2,
    .link = ::link,
    .linkat = ::linkat,
    .unlink = ::unlink,
    .copy_file_range = ::copy_file_range,
    .sendfile = ::sendfile,
    .ioctl_ficlone = Clone,
    .fcntl_lease = Lease,
    .fcntl_lock = Lock,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .futimens = ::futimens,
    .fsetxattr = ::fsetxattr,
    .fgetxattr = ::fgetxattr,
    .fremovexattr = ::fremovexattr,
    .lgetxattr = ::lgetxattr,
    .opendir = ::opendir,
    .fdopendir = ::fdopendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .getcwd = ::getcwd,
    .realpath = ::realpath,
    .readlink = ::readlink,
    .nanosleep = ::nanosleep,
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
