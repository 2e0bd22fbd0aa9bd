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

// Lets the lock go unreleased, as the end of the process that follows would,
// for a run that ends on a fatal error: nothing is said, and the next copy is
// told that the owner died.
void AbandonInstanceLock(InstanceLock* lock);

// The lock held for one run: taken when made, given back when it goes,
// unless the run abandons it (a failure that ends the run at once: the lock
// goes with the process, unreleased and unsaid).
class HeldInstanceLock {
  public:
    explicit HeldInstanceLock(const char* name) : Owned(AcquireInstanceLock(&Lock, name)) {}
    HeldInstanceLock(const HeldInstanceLock&) = delete;
    HeldInstanceLock& operator=(const HeldInstanceLock&) = delete;
    ~HeldInstanceLock() {
        if (Abandoned) {
            AbandonInstanceLock(&Lock);
        } else {
            ReleaseInstanceLock(&Lock);
        }
    }
    void Abandon() {
        Abandoned = 1;
    }
    // 1 once the lock was owned; 0 when the run goes on without it.
    [[nodiscard]] int IsOwned() const {
        return Owned;
    }

  private:
    InstanceLock Lock{};
    int Owned;
    int Abandoned = 0;
};
