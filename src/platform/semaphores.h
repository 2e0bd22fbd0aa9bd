// Named mutex semaphores with the behaviour of the OS/2 services: a name in
// the \SEM32\ space, one owner at a time, and "owner died" for an owner that
// ended without releasing. A name is in use while any process holds a handle
// to it; nothing stale outlives the processes. No call waits longer than its
// timeout, whatever another process does.
#pragma once

#include "platform/types.h"

#include <cstddef>

typedef std::uint32_t HMTX;

enum : APIRET {
    DOS_NO_ERROR = 0,
    DOS_ERROR_INVALID_HANDLE = 6,
    DOS_ERROR_INVALID_PARAMETER = 87,
    DOS_ERROR_INTERRUPT = 95,
    DOS_ERROR_TOO_MANY_SEMAPHORES = 100,
    DOS_ERROR_TOO_MANY_SEM_REQUESTS = 103,
    DOS_ERROR_SEM_OWNER_DIED = 105,
    DOS_ERROR_INVALID_NAME = 123,
    DOS_ERROR_SEM_NOT_FOUND = 187,
    DOS_ERROR_DUPLICATE_NAME = 285,
    DOS_ERROR_NOT_OWNER = 288,
    DOS_ERROR_SEM_BUSY = 301,
    DOS_ERROR_TIMEOUT = 640,
};

enum : APIULONG { SEM_INDEFINITE_WAIT = 0xFFFFFFFFu, SEM_IMMEDIATE_RETURN = 0 };

// Creates the semaphore under name. With initiallyOwned it is owned by the
// caller from that moment. DOS_ERROR_DUPLICATE_NAME when the name is in use.
[[nodiscard]] APIRET DosCreateMutexSem(const char* name, HMTX* handle, APIULONG attributes,
                                       int initiallyOwned);

// Opens the existing semaphore of that name. DOS_ERROR_SEM_NOT_FOUND when none.
[[nodiscard]] APIRET DosOpenMutexSem(const char* name, HMTX* handle);

// Waits at most timeout milliseconds for ownership. DOS_ERROR_SEM_OWNER_DIED tells
// that the last owner ended without releasing; the caller does not own it then.
[[nodiscard]] APIRET DosRequestMutexSem(HMTX handle, APIULONG timeout);

// Gives up one level of ownership; at the last one a waiting requester gets it.
[[nodiscard]] APIRET DosReleaseMutexSem(HMTX handle);

// 1 when another process may have the semaphore open, so that a waiting
// requester may want it; 0 only when the platform can tell that none has. A
// platform that cannot tell, and an invalid handle, give 1.
[[nodiscard]] int OthersHaveMutexSemOpen(HMTX handle);

// Drops the handle. DOS_ERROR_SEM_BUSY while the caller still owns the semaphore.
[[nodiscard]] APIRET DosCloseMutexSem(HMTX handle);

// Drops the handle whether or not the caller owns the semaphore, with no
// release, for a process that is about to end without one: a requester is
// then told that the owner died, as after any end without a release.
void PlatformAbandonMutexSem(HMTX handle);

// For the line under a failed call: where the semaphore of that name lives,
// as "file <its path>" (POSIX) or "mutex <its name>" (Windows), and the
// system's text for a code that these services returned.
void PlatformSemaphorePlace(const char* name, char* place, std::size_t size);
const char* PlatformSemaphoreErrorText(APIRET code);

// What a failure leaves behind: a handle that could not be made or opened
// holds nothing, and a request that failed owns nothing. A process that ends
// however it ends, kill included, leaves no stale name: the next requester is
// told that the owner died.
