// The counting and the choice of faults, the same for every platform's table.
#include "system_faults.h"

#include "system_faults_table.h"

#include <cstdio>
#include <cstdlib>

namespace {

enum : std::size_t { CALLS_AT_MOST = 1000000 };

const CallKind* Kinds = nullptr;
bool InstantSleeps = false;
bool Suspended = false;
SystemFault Armed;
std::size_t Count = 0;
std::vector<int> Counted; // the kind of every call counted
// The kind that the armed call turned out to be; -1 until the count reaches that call.
int LastingKind = -1;
bool Struck = false;
void (*FirstPause)() = nullptr;
bool Paused = false;

} // namespace

void UseCallKinds(const CallKind* kinds) {
    Kinds = kinds;
}

// With Call 3 and Lasting, a run of read, write, read, write, read fails at calls 3 and 5: call 3
// sets LastingKind to read, and the write at 4 passes. Without Lasting only call 3 fails.
// Suspended calls leave the count alone, so the numbers stay those of the program's own calls.
Verdict DecideCall(int kind) {
    if (Suspended) {
        return Verdict::Pass;
    }
    Counted.push_back(kind);
    if (++Count > CALLS_AT_MOST) {
        // A run that never ends: it waits for something the fault keeps away.
        std::fprintf(stderr, "a run made more than %zu calls with call %zu (%s) failing\n",
                     static_cast<std::size_t>(CALLS_AT_MOST), Armed.Call, CallName(Armed.Call));
        std::abort();
    }
    if (Armed.Call == 0 || Count < Armed.Call) {
        return Verdict::Pass;
    }
    if (Count == Armed.Call) {
        LastingKind = kind;
    } else if (!Armed.Lasting || kind != LastingKind) {
        return Verdict::Pass;
    }
    Struck = true;
    return Armed.Short ? Verdict::Short : Verdict::Fail;
}

int ArmedError() {
    return Armed.Error;
}

void PauseBegins() {
    if (!Suspended && FirstPause != nullptr && !Paused) {
        // Set before the hook runs, so the hook is called once for each arming. The hook itself
        // stays set when a new fault is armed.
        Paused = true;
        SystemFaultsSuspended held;
        FirstPause();
    }
}

bool PausesAreInstant() {
    return InstantSleeps;
}

void SetInstantSleeps(bool instant) {
    InstantSleeps = instant;
}

void ArmSystemFault(const SystemFault& fault) {
    Armed = fault;
    Count = 0;
    Counted.clear();
    LastingKind = -1;
    Struck = false;
    Paused = false;
}

std::size_t CountedCalls() {
    return Count;
}

const char* CallName(std::size_t call) {
    return call >= 1 && call <= Counted.size() ? Kinds[Counted[call - 1]].Name : "";
}

// Reads the kinds recorded since the last arming, so the list must be fetched before
// ArmSystemFault clears them. A kind with two ordinary errors, one ONLY_ONCE error and short
// transfers gives 2 * 2 + 1 + 2 = 7 faults.
std::vector<SystemFault> FaultsOfCall(std::size_t call) {
    std::vector<SystemFault> faults;
    if (call < 1 || call > Counted.size()) {
        return faults;
    }
    const CallKind& kind = Kinds[Counted[call - 1]];
    for (int error : kind.Errors) {
        // The marker bits are taken off, so that the program sees the bare system code.
        int code = error & ~(ONLY_ONCE | ANOTHER_PROGRAM);
        bool another = (error & ANOTHER_PROGRAM) != 0;
        faults.push_back({call, code, false, false, another});
        if ((error & ONLY_ONCE) == 0) {
            faults.push_back({call, code, false, true, another});
        }
    }
    if (kind.Short) {
        faults.push_back({call, 0, true, false});
        faults.push_back({call, 0, true, true});
    }
    return faults;
}

bool FaultStruck() {
    return Struck;
}

// The earlier state is kept and restored, so the end of a nested guard does not resume counting
// while an outer one is held.
SystemFaultsSuspended::SystemFaultsSuspended() : was(Suspended) {
    Suspended = true;
}

SystemFaultsSuspended::~SystemFaultsSuspended() {
    Suspended = was;
}

void SetFirstPause(void (*hook)()) {
    FirstPause = hook;
}
