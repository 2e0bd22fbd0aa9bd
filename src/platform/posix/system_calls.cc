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

// The others of them, as the system declares them (noexcept or, a
// cancellation point, not).
template <auto Call, typename = decltype(Call)> struct Said;
template <auto Call, typename Result, typename... Arguments>
struct Said<Call, Result (*)(Arguments...)> {
    static Result Run(Arguments... arguments) {
        ConsoleSendGathered();
        return Call(arguments...);
    }
};
template <auto Call, typename Result, typename... Arguments>
struct Said<Call, Result (*)(Arguments...) noexcept> {
    static Result Run(Arguments... arguments) {
        ConsoleSendGathered();
        return Call(arguments...);
    }
};

int Lock(int descriptor, int command, struct flock* lock) {
    ConsoleSendGathered(); // a lock may be waited for
    return ::fcntl(descriptor, command, lock);
}

} // namespace

// The system's declarations carry attributes (warn_unused_result, nonnull)
// that the type of a pointer to them does not keep; the table's entries
// never had them either.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
PosixCalls Sys = {
    .open = Open,
    .close = ::close,
    .read = ::read,
    .pread = ::pread,
    .write = Said<::write>::Run,
    .pwrite = Said<::pwrite>::Run,
    .lseek = ::lseek,
    .ftruncate = Said<::ftruncate>::Run,
    .fsync = Said<::fsync>::Run,
    .fstat = ::fstat,
    .stat = ::stat,
    .lstat = ::lstat,
    .fstatat = ::fstatat,
    .statx = ::statx,
    .access = ::access,
    .faccessat = ::faccessat,
    .rename = Said<::rename>::Run,
    .renameat2 = Said<::renameat2>::Run,
    .link = Said<::link>::Run,
    .linkat = Said<::linkat>::Run,
    .unlink = Said<::unlink>::Run,
    .copy_file_range = Said<::copy_file_range>::Run,
    .sendfile = Said<::sendfile>::Run,
    .ioctl_ficlone = Clone,
    .fcntl_lease = Lease,
    .fcntl_lock = Lock,
    .fchmod = Said<::fchmod>::Run,
    .fchown = Said<::fchown>::Run,
    .futimens = Said<::futimens>::Run,
    .fsetxattr = Said<::fsetxattr>::Run,
    .fgetxattr = ::fgetxattr,
    .fremovexattr = Said<::fremovexattr>::Run,
    .lgetxattr = ::lgetxattr,
    .opendir = ::opendir,
    .fdopendir = ::fdopendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .getcwd = ::getcwd,
    .realpath = ::realpath,
    .readlink = ::readlink,
    .nanosleep = Said<::nanosleep>::Run,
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
#pragma GCC diagnostic pop
