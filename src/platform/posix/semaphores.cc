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
#include "platform/semaphores.h"

#include "platform/posix/native_file.h"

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
enum : APIRET { DOS_ERROR_INVALID_PARAMETER = 87, DOS_ERROR_TOO_MANY_SEMAPHORES = 100 };

// The host's own directory, which holds KVO.Cfg: no other user can plant a
// file there that makes the lock unusable.
const char DefaultDirectory[] = ".";

struct Slot {
    int Descriptor; // -1 when free
    unsigned OwnCount;
    int HoldsName; // 0 until the shared lock on the existence byte is had
};

Slot Slots[16] = {
    {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0},
    {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0},
};

Slot* SlotOf(HMTX handle) {
    if (handle == 0 || handle > sizeof Slots / sizeof Slots[0]) {
        return nullptr;
    }
    Slot* slot = &Slots[handle - 1];
    return slot->Descriptor >= 0 ? slot : nullptr;
}

HMTX FreeHandle() {
    for (HMTX index = 0; index < sizeof Slots / sizeof Slots[0]; ++index) {
        if (Slots[index].Descriptor < 0) {
            return index + 1;
        }
    }
    return 0;
}

// \SEM32\NAME becomes <semaphore directory>/NAME.
APIRET SemaphorePath(const char* name, char* path, std::size_t size) {
    static const char prefix[] = "\\SEM32\\";
    if (name == nullptr || strncasecmp(name, prefix, sizeof prefix - 1) != 0) {
        return DOS_ERROR_INVALID_NAME;
    }
    const char* rest = name + sizeof prefix - 1;
    if (rest[0] == 0 || std::strchr(rest, '/') != nullptr) {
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

// Sets or drops a lock without waiting: EAGAIN when another holds the byte.
int SetLock(int descriptor, off_t byte, short type) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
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
    if (fcntl(descriptor, F_OFD_GETLK, &lock) != 0) {
        return 1; // cannot tell: the byte counts as held
    }
    return lock.l_type != F_UNLCK;
}

// 1 when another handle has the semaphore: it holds the name or owns it.
int OthersHoldSemaphore(int descriptor) {
    return OthersLock(descriptor, EXISTENCE_BYTE) || OthersLock(descriptor, OWNERSHIP_BYTE);
}

int WriteState(int descriptor, char state) {
    return pwrite(descriptor, &state, 1, STATE_BYTE) == 1 ? 0 : errno;
}

char ReadState(int descriptor) {
    char state = 'F';
    return pread(descriptor, &state, 1, STATE_BYTE) == 1 ? state : 'F';
}

// Opening never follows a link and never blocks (a FIFO would).
const int OPEN_FLAGS = O_RDWR | O_NOFOLLOW | O_NONBLOCK;

// Only a regular file carries a semaphore: anything else is closed, and -1
// comes back with errno set.
int KeepRegular(int descriptor) {
    struct stat status;
    if (descriptor < 0) {
        return -1;
    }
    if (fstat(descriptor, &status) != 0) {
        CloseQuietly(descriptor);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return descriptor;
}

// An existing file is opened without O_CREAT, which a sticky shared directory
// may refuse for another user's file. A new one is for its owner and group
// only, less the user's umask: anyone who may open the file can take a read lock
// on it and so keep every copy waiting, and copies share a lock through their
// group on purpose.
int OpenSemaphoreFile(const char* path) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        int descriptor = OpenNative(path, OPEN_FLAGS);
        if (descriptor >= 0 || errno != ENOENT) {
            return KeepRegular(descriptor);
        }
        descriptor = OpenNative(path, OPEN_FLAGS | O_CREAT | O_EXCL, 0660);
        if (descriptor >= 0) {
            return KeepRegular(descriptor);
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

unsigned long long NowMicroseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000000u +
           static_cast<unsigned long long>(now.tv_nsec) / 1000u;
}

void SleepMicroseconds(unsigned long long microseconds) {
    struct timespec wait = {static_cast<time_t>(microseconds / 1000000u),
                            static_cast<long>(microseconds % 1000000u) * 1000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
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

} // namespace

APIRET DosCreateMutexSem(const char* name, HMTX* handle, APIULONG attributes, int initiallyOwned) {
    (void)attributes;
    if (handle == nullptr) {
        return DOS_ERROR_INVALID_PARAMETER;
    }
    char path[4096];
    if (APIRET result = SemaphorePath(name, path, sizeof path)) {
        return result;
    }
    HMTX fresh = FreeHandle();
    if (fresh == 0) {
        return DOS_ERROR_TOO_MANY_SEMAPHORES;
    }
    int descriptor = OpenSemaphoreFile(path);
    if (descriptor < 0) {
        return static_cast<APIRET>(errno);
    }
    int result = SetLock(descriptor, EXISTENCE_BYTE, F_WRLCK);
    if (result == 0 && initiallyOwned) {
        // Held by a process without the name: still somebody has it.
        result = SetLock(descriptor, OWNERSHIP_BYTE, F_WRLCK);
    }
    if (result == EAGAIN) {
        close(descriptor);
        return DOS_ERROR_DUPLICATE_NAME;
    }
    if (result == 0) {
        result = WriteState(descriptor, initiallyOwned ? 'O' : 'F');
    }
    // From exclusive to shared in one step: no other creator gets in between.
    if (result == 0) {
        result = SetLock(descriptor, EXISTENCE_BYTE, F_RDLCK);
    }
    if (result != 0) {
        CloseQuietly(descriptor);
        return FromSystem(result);
    }
    Slots[fresh - 1] = {descriptor, initiallyOwned ? 1u : 0u, 1};
    *handle = fresh;
    return DOS_NO_ERROR;
}

APIRET DosOpenMutexSem(const char* name, HMTX* handle) {
    if (handle == nullptr) {
        return DOS_ERROR_INVALID_PARAMETER;
    }
    char path[4096];
    if (APIRET result = SemaphorePath(name, path, sizeof path)) {
        return result;
    }
    HMTX fresh = FreeHandle();
    if (fresh == 0) {
        return DOS_ERROR_TOO_MANY_SEMAPHORES;
    }
    int descriptor = KeepRegular(OpenNative(path, OPEN_FLAGS));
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
        close(descriptor); // the last holder has gone: no such semaphore now
        return DOS_ERROR_SEM_NOT_FOUND;
    }
    Slots[fresh - 1] = {descriptor, 0, result == 0};
    *handle = fresh;
    return DOS_NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX handle, APIULONG timeout) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    if (slot->OwnCount > 0) {
        ++slot->OwnCount;
        return DOS_NO_ERROR;
    }
    unsigned long long start = NowMicroseconds();
    for (;;) {
        int result = slot->HoldsName ? 0 : SetLock(slot->Descriptor, EXISTENCE_BYTE, F_RDLCK);
        if (result == 0) {
            slot->HoldsName = 1;
            result = SetLock(slot->Descriptor, OWNERSHIP_BYTE, F_WRLCK);
        }
        if (result == 0) {
            if (ReadState(slot->Descriptor) == 'O') {
                // Told once: the state is cleared, and the caller owns nothing.
                WriteState(slot->Descriptor, 'F');
                SetLock(slot->Descriptor, OWNERSHIP_BYTE, F_UNLCK);
                return DOS_ERROR_SEM_OWNER_DIED;
            }
            if ((result = WriteState(slot->Descriptor, 'O')) != 0) {
                SetLock(slot->Descriptor, OWNERSHIP_BYTE, F_UNLCK);
                return FromSystem(result);
            }
            slot->OwnCount = 1;
            return DOS_NO_ERROR;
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

APIRET DosReleaseMutexSem(HMTX handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    if (slot->OwnCount == 0) {
        return DOS_ERROR_NOT_OWNER;
    }
    if (--slot->OwnCount == 0) {
        WriteState(slot->Descriptor, 'F');
        SetLock(slot->Descriptor, OWNERSHIP_BYTE, F_UNLCK);
    }
    return DOS_NO_ERROR;
}

int OthersHaveMutexSemOpen(HMTX handle) {
    Slot* slot = SlotOf(handle);
    return slot == nullptr || OthersHoldSemaphore(slot->Descriptor);
}

APIRET DosCloseMutexSem(HMTX handle) {
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return DOS_ERROR_INVALID_HANDLE;
    }
    if (slot->OwnCount > 0) {
        return DOS_ERROR_SEM_BUSY;
    }
    close(slot->Descriptor);
    slot->Descriptor = -1;
    return DOS_NO_ERROR;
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
    if (path[0] == '/' || getcwd(current, sizeof current) == nullptr) {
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
