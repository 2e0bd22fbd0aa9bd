// The platform layer's system calls, counted and made to fail through its
// table of calls (platform/posix/system_calls.h, platform/win32/system_calls.h),
// for tests that run the program in-process.
#pragma once

#include <cstddef>
#include <vector>

// One fault: the call numbered Call (from 1, counted since the faults were
// armed) fails with Error, or with Short is a short read or write that moves
// part of what was asked. With Lasting, every later call of the same kind
// fails too, as a full disk or a broken directory keeps failing.
struct SystemFault {
    std::size_t Call = 0; // 0: no fault, only the count
    int Error = 0;        // the system's code (errno, or a Win32 error)
    bool Short = false;
    bool Lasting = false;
    bool AnotherProgram = false; // the error stands for another program's open file
};

// Puts the counting table in place of the system's; with instantSleeps the
// pauses return at once (what a run waits for does not change by waiting in
// these tests). RemoveSystemFaults puts the system's own table back.
void InstallSystemFaults(bool instantSleeps);
void RemoveSystemFaults();

// Starts counting from 0 with the fault given (or none).
void ArmSystemFault(const SystemFault& fault);

// The calls made since the fault was armed, and the kind of each, by number
// (from 1), for the faults that it can have.
std::size_t CountedCalls();
const char* CallName(std::size_t call);

// The faults that call number call can meet, in the kind of the counted run:
// each error it can give, once and lasting (an interruption only once, as a
// signal comes once), and for reads and writes a short one, once and lasting.
std::vector<SystemFault> FaultsOfCall(std::size_t call);

// 1 when the armed fault has struck at least once.
bool FaultStruck();

// While held, the test's own calls through the program's services go to the
// system directly, uncounted.
class SystemFaultsSuspended {
  public:
    SystemFaultsSuspended();
    ~SystemFaultsSuspended();
    SystemFaultsSuspended(const SystemFaultsSuspended&) = delete;
    SystemFaultsSuspended& operator=(const SystemFaultsSuspended&) = delete;

  private:
    bool was;
};

// Called, faults suspended, at the first pause of a run after it was armed
// (POSIX: the first sleep; Windows: the first wait for a mutex), before the
// pause itself; tests use it to let a lock go that the run waits for.
void SetFirstPause(void (*hook)());
