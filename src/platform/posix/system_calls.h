// The system calls of the POSIX layer, reached through one table that a test
// may replace entry by entry (to count calls, or to make one fail), as
// SQLite's overridable system calls are. The layer calls nothing of the
// system's but through Sys; the entries hold the system's own functions.
//
// Left out, with seams of their own or nothing to fail: the console's writes
// (ConsoleSetSink), the process's end, the signal dispositions, and the date
// of the clock service (ClockSetSource).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

struct PosixCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int descriptor);
    ssize_t (*read)(int descriptor, void* buffer, size_t count);
    ssize_t (*pread)(int descriptor, void* buffer, size_t count, off_t offset);
    ssize_t (*write)(int descriptor, const void* data, size_t count);
    ssize_t (*pwrite)(int descriptor, const void* data, size_t count, off_t offset);
    off_t (*lseek)(int descriptor, off_t offset, int whence);
    int (*ftruncate)(int descriptor, off_t length);
    int (*fsync)(int descriptor);
    int (*fstat)(int descriptor, struct stat* status);
    int (*stat)(const char* path, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*fstatat)(int directory, const char* path, struct stat* status, int flags);
    int (*statx)(int directory, const char* path, int flags, unsigned mask, struct statx* facts);
    int (*access)(const char* path, int mode);
    int (*faccessat)(int directory, const char* path, int mode, int flags);
    int (*rename)(const char* from, const char* to);
    int (*renameat2)(int fromDirectory, const char* from, int toDirectory, const char* to,
                     unsigned flags);
    int (*link)(const char* from, const char* to);
    int (*linkat)(int fromDirectory, const char* from, int toDirectory, const char* to, int flags);
    int (*unlink)(const char* path);
    ssize_t (*copy_file_range)(int in, off_t* inOffset, int out, off_t* outOffset, size_t count,
                               unsigned flags);
    ssize_t (*sendfile)(int out, int in, off_t* offset, size_t count);
    int (*ioctl_ficlone)(int out, int in);                              // ioctl(out, FICLONE, in)
    int (*fcntl_lease)(int descriptor, int command, int type);          // F_SETLEASE, F_GETLEASE
    int (*fcntl_lock)(int descriptor, int command, struct flock* lock); // F_OFD_SETLK, F_OFD_GETLK
    int (*fchmod)(int descriptor, mode_t mode);
    int (*fchown)(int descriptor, uid_t owner, gid_t group);
    int (*futimens)(int descriptor, const struct timespec times[2]);
    int (*fsetxattr)(int descriptor, const char* name, const void* value, size_t size, int flags);
    ssize_t (*fgetxattr)(int descriptor, const char* name, void* value, size_t size);
    int (*fremovexattr)(int descriptor, const char* name);
    ssize_t (*lgetxattr)(const char* path, const char* name, void* value, size_t size);
    DIR* (*opendir)(const char* path);
    DIR* (*fdopendir)(int descriptor);
    struct dirent* (*readdir)(DIR* listing);
    int (*closedir)(DIR* listing);
    char* (*getcwd)(char* buffer, size_t size);
    char* (*realpath)(const char* path, char* resolved);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    int (*nanosleep)(const struct timespec* wait, struct timespec* left);
    int (*clock_gettime)(clockid_t clock, struct timespec* now);
    mode_t (*umask)(mode_t mask);
    pid_t (*getpid)();
    // The switch of a process started as root, and the users it looks up.
    uid_t (*geteuid)();
    gid_t (*getegid)();
    int (*getresuid)(uid_t* real, uid_t* effective, uid_t* saved);
    int (*getresgid)(gid_t* real, gid_t* effective, gid_t* saved);
    int (*initgroups)(const char* user, gid_t group);
    int (*setgid)(gid_t group);
    int (*setuid)(uid_t user);
    int (*setresgid)(gid_t real, gid_t effective, gid_t saved);
    int (*setresuid)(uid_t real, uid_t effective, uid_t saved);
    struct passwd* (*getpwnam)(const char* name);
    struct passwd* (*getpwuid)(uid_t user);
    struct group* (*getgrgid)(gid_t group);
};

// A test keeps a copy to call the system's own functions and to restore
// the table with.
extern PosixCalls Sys;
