// What each system's layer does for the named mutex semaphores. The handle
// table, the form of a name and the levels of ownership are kept once, for
// every system, in semaphores.cc; a system's layer holds one system object a
// handle and owns it at most once.
#pragma once

#include "platform/semaphores.h"

#include <cstdint>

struct NativeSemaphore {
    std::intptr_t Handle; // the system's descriptor or handle
    int HoldsName;        // where the name is held apart from the handle: held
};

// What follows "\SEM32\" (in any letter case) in a semaphore's name, which
// is file-name-like: not empty, no '/'. Null for a name of another form.
[[nodiscard]] const char* SemaphoreNameRest(const char* name);

// name is the whole name, "\SEM32\" and a rest without '/'. Made owned with
// owned; DOS_ERROR_DUPLICATE_NAME when the name is in use.
[[nodiscard]] APIRET NativeCreateSemaphore(const char* name, int owned, NativeSemaphore* made);

// DOS_ERROR_SEM_NOT_FOUND when no process holds the name.
[[nodiscard]] APIRET NativeOpenSemaphore(const char* name, NativeSemaphore* opened);

// Waits at most timeout milliseconds for ownership. DOS_NO_ERROR once owned;
// DOS_ERROR_SEM_OWNER_DIED, told once, when the last owner ended without
// releasing, and the caller does not own it then.
[[nodiscard]] APIRET NativeAcquireSemaphore(NativeSemaphore* semaphore, APIULONG timeout);

// Gives up the ownership.
[[nodiscard]] APIRET NativeReleaseSemaphore(NativeSemaphore* semaphore);

// 1 when another process may have the semaphore open; 1 when that cannot be told.
[[nodiscard]] int NativeOthersHaveSemaphore(const NativeSemaphore* semaphore);

void NativeCloseSemaphore(NativeSemaphore* semaphore);

// What a failure leaves behind: nothing. A semaphore that could not be made or
// opened holds no system object, and one that could not be acquired is not
// owned.
