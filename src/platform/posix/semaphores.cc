// Named mutex semaphores on open-file-description locks.
//
// A name in the \SEM32\ space lives as a file in the semaphore directory
// (KVO_SEM_DIR, else the current directory). The kernel drops a process's
// locks when it ends, however it ends, so nothing stale outlives the processes.
//
// The semaphore's file holds one state byte ('O' while owned, 'F' when free)
// and two lock bytes far behind it:
// - every handle holds a shared lock on the existence byte, so the name is in
//   use exactly while some process has a handle; a creator must get that byte
//   exclusively, which makes one of two racing creators win;
// - the owner holds an exclusive lock on the ownership byte.
// The kernel drops both locks when a handle's descriptor closes, also when the
// process is killed. An owner that vanished without releasing leaves the state
// byte at 'O', which tells the next requester that the owner died.
//
// No call waits on a lock: whatever another process holds on the file, every
// request polls and ends within its timeout.
#include "platform/native_semaphore.h"
#include "platform/posix/native_file.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : off_t { STATE_BYTE = 0, EXISTENCE_BYTE = 1000, OWNERSHIP_BYTE = 1001 };
enum : APIULONG { POLL_MILLISECONDS = 10 };

// The host's own directory, which holds KVO.Cfg: no other user can plant a
// file there that makes the lock unusable.
const char DefaultDirectory[] = ".";

// \SEM32\NAME becomes <semaphore directory>/NAME.
APIRET SemaphorePath(const char* name, char* path, std::size_t size) {
    const char* rest = SemaphoreNameRest(name);
    if (rest == nullptr) {
        return DOS_ERROR_INVALID_NAME;
    }
    const char* directory = std::getenv("KVO_SEM_DIR");
    if (directory == nullptr || directory[0] == 0) {
        directory = DefaultDirectory;
    }
    std::size_t length = std::strlen(directory);
    if (length + 1 + std::strlen(rest) + 1 > size) {
        return DOS_ERROR_INVALID_NAME;
    }
    std::memcpy(path, directory, length);
    path[length++] = '/';
    for (; *rest != 0; ++rest) {
        path[length++] = *rest == '\\' ? '.' : *rest;
    }
    path[length] = 0;
    return DOS_NO_ERROR;
}

int DescriptorOf(const NativeSemaphore* semaphore) {
    return static_cast<int>(semaphore->Handle);
}

// Sets or drops a lock without waiting: EAGAIN when another holds the byte.
int SetLock(int descriptor, off_t byte, short type) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (Sys.fcntl_lock(descriptor, F_OFD_SETLK, &lock) != 0) {
        return errno == EACCES ? EAGAIN : errno;
    }
    return 0;
}

// 1 when another handle (of any process) holds a lock on the byte.
int OthersLock(int descriptor, off_t byte) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (Sys.fcntl_lock(descriptor, F_OFD_GETLK, &lock) != 0) {
        return 1; // cannot tell: the byte counts as held
    }
    return lock.l_type != F_UNLCK;
}

// 1 when another handle has the semaphore: it holds the name or owns it.
int OthersHoldSemaphore(int descriptor) {
    return OthersLock(descriptor, EXISTENCE_BYTE) || OthersLock(descriptor, OWNERSHIP_BYTE);
}

int WriteState(int descriptor, char state) {
    return Sys.pwrite(descriptor, &state, 1, STATE_BYTE) == 1 ? 0 : errno;
}

char ReadState(int descriptor) {
    char state = 'F';
    return Sys.pread(descriptor, &state, 1, STATE_BYTE) == 1 ? state : 'F';
}

// Opening never follows a link and never blocks (a FIFO would).
const int OPEN_FLAGS = O_RDWR | O_NOFOLLOW | O_NONBLOCK;

enum class Opened { Kept, Refused, Replaced };

// Only a regular file of one name carries a semaphore, and only the file that
// the name held when it was looked at: a second name (a hard link) would let
// whoever holds it keep every copy waiting, and a file put in its place between
// the look and the open is not the one that was looked at.
Opened KeepSafe(int descriptor, const struct stat* looked) {
    struct stat status;
    if (Sys.fstat(descriptor, &status) != 0) {
        return Opened::Refused;
    }
    if (looked != nullptr && !SameEntry(status, *looked)) {
        return Opened::Replaced;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return Opened::Refused;
    }
    if (status.st_nlink != 1) {
        errno = EMLINK;
        return Opened::Refused;
    }
    return Opened::Kept;
}

// The semaphore's file, which with create is made when there is none: the
// descriptor, or -1 with errno set (ENOENT: there is none). An existing file
// is opened without O_CREAT, which a sticky shared directory may refuse for
// another user's file. A new one is for its owner and group only, less the
// user's umask: anyone who may open the file can take a read lock on it and so
// keep every copy waiting, and copies share a lock through their group on
// purpose.
int OpenSemaphoreFile(const char* path, int create) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        struct stat looked;
        int made = 0;
        int descriptor = -1;
        if (Sys.lstat(path, &looked) == 0) {
            if (S_ISLNK(looked.st_mode)) {
                errno = ELOOP;
                return -1;
            }
            if (!S_ISREG(looked.st_mode)) {
                errno = S_ISDIR(looked.st_mode) ? EISDIR : EINVAL;
                return -1;
            }
            descriptor = OpenNative(path, OPEN_FLAGS);
        } else if (errno == ENOENT && create) {
            descriptor = OpenNative(path, OPEN_FLAGS | O_CREAT | O_EXCL, 0660);
            made = 1;
        } else {
            return -1;
        }
        if (descriptor < 0) {
            if (errno == (made ? EEXIST : ENOENT)) {
                continue; // the name changed between the look and the open
            }
            return -1;
        }
        Opened opened = KeepSafe(descriptor, made ? nullptr : &looked);
        if (opened == Opened::Kept) {
            return descriptor;
        }
        CloseQuietly(descriptor);
        if (opened == Opened::Refused) {
            return -1;
        }
    }
    errno = EBUSY; // the name keeps changing under the open
    return -1;
}

unsigned long long NowMicroseconds() {
    struct timespec now;
    Sys.clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000000u +
           static_cast<unsigned long long>(now.tv_nsec) / 1000u;
}

void SleepMicroseconds(unsigned long long microseconds) {
    struct timespec wait = {static_cast<time_t>(microseconds / 1000000u),
                            static_cast<long>(microseconds % 1000000u) * 1000L};
    while (Sys.nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

APIRET FromSystem(int error) {
    switch (error) {
    case EINTR:
        return DOS_ERROR_INTERRUPT;
    case ENOLCK:
        return DOS_ERROR_TOO_MANY_SEM_REQUESTS;
    case EBADF:
        return DOS_ERROR_INVALID_HANDLE;
    default:
        return static_cast<APIRET>(error);
    }
}

// One try at ownership: 0 when owned, EAGAIN while another holds it.
int TryOwn(NativeSemaphore* semaphore, APIRET* died) {
    int descriptor = DescriptorOf(semaphore);
    int result = semaphore->HoldsName ? 0 : SetLock(descriptor, EXISTENCE_BYTE, F_RDLCK);
    if (result == 0) {
        semaphore->HoldsName = 1;
        result = SetLock(descriptor, OWNERSHIP_BYTE, F_WRLCK);
    }
    if (result != 0) {
        return result;
    }
    if (ReadState(descriptor) == 'O') {
        // Told once: the state is cleared, and the caller owns nothing.
        (void)WriteState(descriptor, 'F');
        (void)SetLock(descriptor, OWNERSHIP_BYTE, F_UNLCK);
        *died = DOS_ERROR_SEM_OWNER_DIED;
        return 0;
    }
    if ((result = WriteState(descriptor, 'O')) != 0) {
        (void)SetLock(descriptor, OWNERSHIP_BYTE, F_UNLCK);
    }
    return result;
}

} // namespace

APIRET NativeCreateSemaphore(const char* name, int owned, NativeSemaphore* made) {
    char path[4096];
    if (APIRET result = SemaphorePath(name, path, sizeof path)) {
        return result;
    }
    int descriptor = OpenSemaphoreFile(path, 1);
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    int result = SetLock(descriptor, EXISTENCE_BYTE, F_WRLCK);
    if (result == 0 && owned) {
        // Held by a process without the name: still somebody has it.
        result = SetLock(descriptor, OWNERSHIP_BYTE, F_WRLCK);
    }
    if (result == EAGAIN) {
        Sys.close(descriptor);
        return DOS_ERROR_DUPLICATE_NAME;
    }
    if (result == 0) {
        result = WriteState(descriptor, owned ? 'O' : 'F');
    }
    // From exclusive to shared in one step: no other creator gets in between.
    if (result == 0) {
        result = SetLock(descriptor, EXISTENCE_BYTE, F_RDLCK);
    }
    if (result != 0) {
        CloseQuietly(descriptor);
        return FromSystem(result);
    }
    *made = {descriptor, 1};
    return DOS_NO_ERROR;
}

APIRET NativeOpenSemaphore(const char* name, NativeSemaphore* opened) {
    char path[4096];
    if (APIRET result = SemaphorePath(name, path, sizeof path)) {
        return result;
    }
    int descriptor = OpenSemaphoreFile(path, 0);
    if (descriptor < 0) {
        return errno == ENOENT ? DOS_ERROR_SEM_NOT_FOUND : static_cast<APIRET>(errno);
    }
    // The existence byte held exclusively: a creator, for a moment, or another
    // process for good. The name is in use either way; the requests take the
    // shared lock once it can be had, each within its timeout.
    int result = SetLock(descriptor, EXISTENCE_BYTE, F_RDLCK);
    if (result != 0 && result != EAGAIN) {
        CloseQuietly(descriptor);
        return FromSystem(result);
    }
    if (result == 0 && !OthersHoldSemaphore(descriptor)) {
        Sys.close(descriptor); // the last holder has gone: no such semaphore now
        return DOS_ERROR_SEM_NOT_FOUND;
    }
    *opened = {descriptor, result == 0};
    return DOS_NO_ERROR;
}

APIRET NativeAcquireSemaphore(NativeSemaphore* semaphore, APIULONG timeout) {
    unsigned long long start = NowMicroseconds();
    for (;;) {
        APIRET died = DOS_NO_ERROR;
        int result = TryOwn(semaphore, &died);
        if (result == 0) {
            return died;
        }
        if (result != EAGAIN) {
            return FromSystem(result);
        }
        unsigned long long waited = NowMicroseconds() - start;
        unsigned long long limit = static_cast<unsigned long long>(timeout) * 1000u;
        if (timeout != SEM_INDEFINITE_WAIT && waited >= limit) {
            return DOS_ERROR_TIMEOUT;
        }
        unsigned long long pause = POLL_MILLISECONDS * 1000u;
        if (timeout != SEM_INDEFINITE_WAIT && limit - waited < pause) {
            pause = limit - waited;
        }
        SleepMicroseconds(pause);
    }
}

APIRET NativeReleaseSemaphore(NativeSemaphore* semaphore) {
    int descriptor = DescriptorOf(semaphore);
    // The state first: a lock given up over an 'O' would tell the next owner
    // of a death.
    int result = WriteState(descriptor, 'F');
    (void)SetLock(descriptor, OWNERSHIP_BYTE, F_UNLCK);
    return FromSystem(result);
}

int NativeOthersHaveSemaphore(const NativeSemaphore* semaphore) {
    return OthersHoldSemaphore(DescriptorOf(semaphore));
}

void NativeCloseSemaphore(NativeSemaphore* semaphore) {
    Sys.close(DescriptorOf(semaphore));
    semaphore->Handle = -1;
}

void PlatformSemaphorePlace(const char* name, char* place, std::size_t size) {
    char path[4096];
    if (SemaphorePath(name, path, sizeof path) != 0) {
        const char* directory = std::getenv("KVO_SEM_DIR");
        std::snprintf(place, size, "file of %s in %s", name != nullptr ? name : "",
                      directory != nullptr && directory[0] != 0 ? directory
                                                                : "the current directory");
        return;
    }
    char current[4096];
    if (path[0] == '/' || Sys.getcwd(current, sizeof current) == nullptr) {
        std::snprintf(place, size, "file %s", path);
        return;
    }
    const char* rest = std::strncmp(path, "./", 2) == 0 ? path + 2 : path;
    std::snprintf(place, size, "file %s%s%s", current,
                  current[std::strlen(current) - 1] == '/' ? "" : "/", rest);
}

const char* PlatformSemaphoreErrorText(APIRET code) {
    // The codes of the services themselves; any other is the system's.
    switch (code) {
    case DOS_ERROR_INVALID_PARAMETER:
        return "Invalid parameter";
    case DOS_ERROR_TOO_MANY_SEMAPHORES:
        return "Too many semaphores open in this process";
    case DOS_ERROR_INVALID_NAME:
        return "Invalid semaphore name, or the path of its file is too long";
    case DOS_ERROR_INTERRUPT:
        return "Interrupted";
    case DOS_ERROR_TOO_MANY_SEM_REQUESTS:
        return "No more locks to be had";
    case DOS_ERROR_INVALID_HANDLE:
        return "Invalid semaphore handle";
    default:
        return std::strerror(static_cast<int>(code));
    }
}
