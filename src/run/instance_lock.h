// The lock that keeps two copies of the program apart.
#pragma once

#include "platform/semaphores.h"

struct InstanceLock {
    HMTX Handle;    // 0 when there is none
    char Name[256]; // the semaphore's name, copied at the start of the acquisition
};

// Takes the lock, waiting as long as another copy holds it. Returns 1 once the
// lock is owned, 0 once it has given up; the caller goes on either way.
[[nodiscard]] int AcquireInstanceLock(InstanceLock* lock, const char* name);

// Gives the lock back and closes its handle.
void ReleaseInstanceLock(InstanceLock* lock);
