// Named mutex semaphores with the behaviour of the OS/2 services.
//
// A name in the \SEM32\ space lives as a file in the semaphore directory
// (KVO_SEM_DIR, else /run/lock). The semaphore exists while any process holds
// a handle to it; the kernel drops a process's handles when it ends, however it
// ends, so nothing stale outlives the processes.
#pragma once

#include "platform/clock.h"

typedef std::uint32_t HMTX;

enum : APIRET {
    NO_ERROR = 0,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INTERRUPT = 95,
    ERROR_TOO_MANY_SEM_REQUESTS = 103,
    ERROR_SEM_OWNER_DIED = 105,
    ERROR_INVALID_NAME = 123,
    ERROR_SEM_NOT_FOUND = 187,
    ERROR_DUPLICATE_NAME = 285,
    ERROR_NOT_OWNER = 288,
    ERROR_SEM_BUSY = 301,
    ERROR_TIMEOUT = 640,
};

enum : ULONG { SEM_INDEFINITE_WAIT = 0xFFFFFFFFu, SEM_IMMEDIATE_RETURN = 0 };

// Creates the semaphore under name. With initiallyOwned it is owned by the
// caller from that moment. ERROR_DUPLICATE_NAME when the name is in use.
APIRET DosCreateMutexSem(const char* name, HMTX* handle, ULONG attributes, int initiallyOwned);

// Opens the existing semaphore of that name. ERROR_SEM_NOT_FOUND when none.
APIRET DosOpenMutexSem(const char* name, HMTX* handle);

// Waits at most timeout milliseconds for ownership. ERROR_SEM_OWNER_DIED tells
// that the last owner ended without releasing; the caller does not own it then.
APIRET DosRequestMutexSem(HMTX handle, ULONG timeout);

// Gives up one level of ownership; at the last one a waiting requester gets it.
APIRET DosReleaseMutexSem(HMTX handle);

// Drops the handle. ERROR_SEM_BUSY while the caller still owns the semaphore.
APIRET DosCloseMutexSem(HMTX handle);

// Pauses the process.
APIRET DosSleep(ULONG milliseconds);
