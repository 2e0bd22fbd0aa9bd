#include "run/instance_lock.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "text/code_explained.h"
#include "text/text.h"

namespace {

enum : APIULONG { REQUEST_TIMEOUT = 5000, RELEASE_PAUSE = 250 };

void Say(const char* text) {
    ConsoleText(text);
    ConsoleEndLine();
}

// The line with the code alone, and under it, on standard error, where the
// lock lives and what the code means.
void SayCode(const InstanceLock* lock, const char* before, APIRET code, const char* after) {
    ConsoleText(before);
    ConsoleDecimal(code);
    ConsoleText(after);
    ConsoleEndLine();
    char place[4200];
    PlatformSemaphorePlace(lock->Name, place, sizeof place);
    char what[4300];
    CopyTextThatFits(what, sizeof what, "Lock ");
    AppendTextThatFits(what, sizeof what, place);
    SayExplanation(what, PlatformSemaphoreErrorText(code));
}

APIRET CreateOwned(InstanceLock* lock) {
    lock->Handle = 0;
    return DosCreateMutexSem(lock->Name, &lock->Handle, 0, 1);
}

// A handle by the semaphore's name again: created owned when the name is free,
// opened when it exists. 1 when there is a handle now.
int RegainHandle(InstanceLock* lock) {
    if (CreateOwned(lock) == DOS_ERROR_DUPLICATE_NAME) {
        lock->Handle = 0;
        // Without one the handle stays 0, which the next request tells.
        (void)DosOpenMutexSem(lock->Name, &lock->Handle);
    }
    return lock->Handle != 0;
}

} // namespace

int AcquireInstanceLock(InstanceLock* lock, const char* name) {
    if (!CopyText(lock->Name, sizeof lock->Name, name)) {
        lock->Name[0] = 0; // no such semaphore name: the creation refuses it
    }
    Say("Trying to Create Semaphore");
    APIRET created = CreateOwned(lock);
    if (created == DOS_NO_ERROR) {
        Say("Semaphore Creation Successful!");
        return 1;
    }
    if (created != DOS_ERROR_DUPLICATE_NAME) {
        SayCode(lock, "** DosCreateMutexSem(", created, ") unknown return code **\a");
        return 0;
    }
    Say("Duplicate Semaphore Exist! Another copy is already running?");
    // A handle not had stays 0: the request says so, and the handle is got again.
    (void)DosOpenMutexSem(lock->Name, &lock->Handle);
    for (;;) {
        APIULONG started = 0;
        (void)DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &started, sizeof started); // cannot fail
        APIRET result = DosRequestMutexSem(lock->Handle, REQUEST_TIMEOUT);
        if (result == DOS_NO_ERROR) {
            break;
        }
        int paced = 1;
        switch (result) {
        case DOS_ERROR_TIMEOUT:
            Say("Didn't receive ownership, but waiting around.");
            paced = 0;
            break;
        case DOS_ERROR_SEM_OWNER_DIED:
            Say("** Original Owner Died, Closing and ReOpening **\a");
            (void)DosCloseMutexSem(lock->Handle); // not owned: nothing keeps it
            // A copy that made it first leaves the handle 0: the next
            // request says so, and gets one again.
            (void)CreateOwned(lock);
            paced = 0;
            break;
        case DOS_ERROR_INTERRUPT:
            Say("** Interrupted **\a");
            break;
        case DOS_ERROR_INVALID_HANDLE:
            Say("** Invalid Semaphore Handle **\a");
            // A lost handle is got again by name; the next request then waits
            // as any request does.
            paced = !RegainHandle(lock);
            break;
        case DOS_ERROR_TOO_MANY_SEM_REQUESTS:
            Say("** Too Many Semaphores! Aborting **\a");
            return 0;
        default:
            SayCode(lock, "** DosRequestMutexSem(", result, ") **\a");
            break;
        }
        if (paced) {
            // A failure that comes back at once is repeated at most once per
            // timeout period, never in a busy loop.
            APIULONG now = started;
            (void)DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &now, sizeof now);
            APIULONG spent = now - started;
            if (spent < REQUEST_TIMEOUT) {
                (void)DosSleep(REQUEST_TIMEOUT - spent);
            }
        }
    }
    Say("Ownership granted");
    return 1;
}

void ReleaseInstanceLock(InstanceLock* lock) {
    Say("deiniting semaphore");
    // After an owner died this copy created the semaphore owned and then
    // requested it again, so it owns it twice: every level is given back, or
    // the next copy would be told of a death at this copy's ordinary end.
    while (DosReleaseMutexSem(lock->Handle) == DOS_NO_ERROR) {
    }
    // The pause lets a waiting copy take over before the semaphore goes away;
    // with nobody else there, nobody waits for it.
    if (OthersHaveMutexSemOpen(lock->Handle)) {
        (void)DosSleep(RELEASE_PAUSE);
    }
    // Every level was given back; the handle goes with the process anyway.
    (void)DosCloseMutexSem(lock->Handle);
}

void AbandonInstanceLock(InstanceLock* lock) {
    PlatformAbandonMutexSem(lock->Handle);
    lock->Handle = 0;
}
