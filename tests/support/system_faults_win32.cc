// The counting and failing table of the Win32 layer's calls.
#include "system_faults.h"
#include "system_faults_table.h"

#include "platform/win32/system_calls.h"

#include <tuple>
#include <type_traits>

namespace {

// Every call that can fail, with the position of its count of bytes (-1 when
// it has none that a short transfer would cut), whether the call is made
// even when it fails (a close releases the handle whatever it reports),
// what it returns on a failure, and the errors it can give. The calls that
// cannot fail (the process's number) are not counted.
#define FAILING_CALLS(X)                                                                           \
    X(CreateFileW, -1, false, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED,                           \
      ERROR_SHARING_VIOLATION | ANOTHER_PROGRAM, ERROR_DISK_FULL, ERROR_IO_DEVICE)                 \
    X(ReadFile, 2, false, FALSE, ERROR_IO_DEVICE, ERROR_LOCK_VIOLATION | ANOTHER_PROGRAM)          \
    X(WriteFile, 2, false, FALSE, ERROR_IO_DEVICE, ERROR_DISK_FULL)                                \
    X(FlushFileBuffers, -1, false, FALSE, ERROR_IO_DEVICE, ERROR_DISK_FULL)                        \
    X(CloseHandle, -1, true, FALSE, ERROR_IO_DEVICE)                                               \
    X(DeleteFileW, -1, false, FALSE, ERROR_ACCESS_DENIED,                                          \
      ERROR_SHARING_VIOLATION | ANOTHER_PROGRAM)                                                   \
    X(MoveFileExW, -1, false, FALSE, ERROR_ACCESS_DENIED,                                          \
      ERROR_SHARING_VIOLATION | ANOTHER_PROGRAM, ERROR_DISK_FULL)                                  \
    X(CreateHardLinkW, -1, false, FALSE, ERROR_ACCESS_DENIED, ERROR_DISK_FULL)                     \
    X(SetFileInformationByHandle, -1, false, FALSE, ERROR_ACCESS_DENIED, ERROR_IO_DEVICE)          \
    X(GetFileInformationByHandle, -1, false, FALSE, ERROR_IO_DEVICE)                               \
    X(GetFileInformationByHandleEx, -1, false, FALSE, ERROR_IO_DEVICE)                             \
    X(GetFileType, -1, false, FILE_TYPE_UNKNOWN, ERROR_IO_DEVICE)                                  \
    X(GetFileAttributesW, -1, false, INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED,                 \
      ERROR_IO_DEVICE)                                                                             \
    X(GetFileAttributesExW, -1, false, FALSE, ERROR_ACCESS_DENIED, ERROR_IO_DEVICE)                \
    X(GetFileSizeEx, -1, false, FALSE, ERROR_IO_DEVICE)                                            \
    X(SetFilePointerEx, -1, false, FALSE, ERROR_IO_DEVICE)                                         \
    X(GetFileTime, -1, false, FALSE, ERROR_IO_DEVICE)                                              \
    X(SetFileTime, -1, false, FALSE, ERROR_IO_DEVICE, ERROR_ACCESS_DENIED)                         \
    X(DuplicateHandle, -1, false, FALSE, ERROR_ACCESS_DENIED)                                      \
    X(GetFinalPathNameByHandleW, -1, false, 0, ERROR_IO_DEVICE)                                    \
    X(GetVolumePathNameW, -1, false, FALSE, ERROR_IO_DEVICE)                                       \
    X(FindFirstFileW, -1, false, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, ERROR_IO_DEVICE)       \
    X(FindNextFileW, -1, false, FALSE, ERROR_IO_DEVICE)                                            \
    X(GetCurrentDirectoryW, -1, false, 0, ERROR_ACCESS_DENIED)                                     \
    X(GetFullPathNameW, -1, false, 0, ERROR_ACCESS_DENIED)                                         \
    X(CreateMutexW, -1, false, nullptr, ERROR_ACCESS_DENIED)                                       \
    X(OpenMutexW, -1, false, nullptr, ERROR_ACCESS_DENIED)                                         \
    X(ReleaseMutex, -1, false, FALSE, ERROR_NOT_OWNER)

// The three kinds after the list have hooks written by hand, as their failures do not fit the
// general one. Their order must match the last three rows of Kinds, because the number is the
// index.
enum : int {
#define X(name, ...) KIND_##name,
    FAILING_CALLS(X)
#undef X
        KIND_WaitForSingleObject,
    KIND_NtQueryObject,
    KIND_Sleep,
};

// Sleep has no errors and no short form, so FaultsOfCall gives an empty list for it. The status of
// NtQueryObject has neither marker bit set, so it passes through the masking in FaultsOfCall
// unchanged.
const CallKind Kinds[] = {
#define X(name, at, performed, failure, ...) {#name, {__VA_ARGS__}, at >= 0},
    FAILING_CALLS(X)
#undef X
        {"WaitForSingleObject", {ERROR_ACCESS_DENIED}, false},
    {"NtQueryObject", {static_cast<int>(0xC0000022)}, false}, // STATUS_ACCESS_DENIED
    {"Sleep", {}, false},
};

// Copied from Sys before any hook goes in. Every hook reaches the system through it, because Sys
// leads back to the hooks.
Win32Calls Real;
// Never reset, so that installing again cannot overwrite Real with the hooks.
bool Installed = false;

// What a call returns when it fails, by kind.
template <int Index> struct Failure;
// The return type alone cannot tell the failure value here: CreateFileW and CreateMutexW both
// return a HANDLE, but one fails with INVALID_HANDLE_VALUE and the other with null. So each kind
// has its own specialization. The C-style cast takes handles, null pointers, FALSE and DWORD
// values alike.
#define X(name, at, performed, failure, ...)                                                       \
    template <> struct Failure<KIND_##name> {                                                      \
        template <typename R> static R Value() {                                                   \
            return (R)(failure);                                                                   \
        }                                                                                          \
    };
FAILING_CALLS(X)
#undef X

template <int Index, int CountAt, bool Performed, auto Member> struct Hook;

// Matches a member of the table by its type and derives the return and argument types from it, so
// that Call fits the slot it is assigned to.
template <int Index, int CountAt, bool Performed, typename R, typename... A,
          R (*Win32Calls::*Member)(A...)>
struct Hook<Index, CountAt, Performed, Member> {
    // WINAPI must stand here as in the system's own functions: on 32-bit x86 it decides who clears
    // the stack.
    static R WINAPI Call(A... arguments) {
        switch (DecideCall(Index)) {
        case Verdict::Pass:
            break;
        case Verdict::Short:
            if constexpr (CountAt >= 0) {
                // Only the copy in the tuple is changed. A ReadFile of 4096 bytes asks the system
                // for 2048, and the number of bytes moved that the caller gets back is the
                // system's own, so it matches what really happened.
                std::tuple<A...> cut{arguments...};
                auto& count = std::get<CountAt>(cut);
                // A request for a single byte is left whole; cut to 0, it would make no progress
                // and a read would look like the end of the file.
                if (count > 1) {
                    count /= 2;
                }
                return std::apply(Real.*Member, cut);
            }
            break;
        case Verdict::Fail:
            // True for CloseHandle alone: the handle is released although the caller is told of a
            // failure, so no file stays open and blocks later steps of a test.
            if constexpr (Performed) {
                (void)(Real.*Member)(arguments...);
            }
            // Comes after the real call, which can set the last error too.
            SetLastError(static_cast<DWORD>(ArmedError()));
            return Failure<Index>::template Value<R>();
        }
        return (Real.*Member)(arguments...);
    }
};

// A wait for a mutex counts as a pause, so the first-pause hook can release the lock just before
// the real wait begins. The wait itself is not skipped with instant sleeps, because its result
// tells the program whether it got the mutex.
DWORD WINAPI Wait(HANDLE handle, DWORD milliseconds) {
    PauseBegins();
    if (DecideCall(KIND_WaitForSingleObject) == Verdict::Fail) {
        SetLastError(static_cast<DWORD>(ArmedError()));
        return WAIT_FAILED;
    }
    return Real.WaitForSingleObject(handle, milliseconds);
}

// Reports its failure in the returned status and leaves the last error alone, so the armed code is
// returned directly.
NTSTATUS NTAPI Query(HANDLE handle, OBJECT_INFORMATION_CLASS kind, PVOID information, ULONG size,
                     PULONG got) {
    if (DecideCall(KIND_NtQueryObject) == Verdict::Fail) {
        return static_cast<NTSTATUS>(ArmedError());
    }
    return Real.NtQueryObject(handle, kind, information, size, got);
}

// Sleep returns nothing, so the verdict is dropped. The call is counted all the same: a run that
// sleeps in an endless loop then still reaches the limit in DecideCall and is stopped, even when
// its pauses are instant.
void WINAPI Pause(DWORD milliseconds) {
    PauseBegins();
    (void)DecideCall(KIND_Sleep); // a pause does not fail
    if (!PausesAreInstant()) {
        Real.Sleep(milliseconds);
    }
}

} // namespace

// The system's table is saved the first time only; a further call renews the sleep setting, the
// hooks and the count. The kinds are handed over before the hooks go in, as the names and faults
// of counted calls are looked up there.
void InstallSystemFaults(bool instantSleeps) {
    if (!Installed) {
        Real = Sys;
        Installed = true;
    }
    SetInstantSleeps(instantSleeps);
    UseCallKinds(Kinds);
// The failure value falls into the variable part and is not used here; the hook finds it through
// Failure by its kind. The three calls outside the list are assigned one by one afterwards.
#define X(name, at, performed, ...)                                                                \
    Sys.name = Hook<KIND_##name, at, performed, &Win32Calls::name>::Call;
    FAILING_CALLS(X)
#undef X
    Sys.WaitForSingleObject = Wait;
    Sys.NtQueryObject = Query;
    Sys.Sleep = Pause;
    // Arms no fault: the calls are counted from 0 and all pass.
    ArmSystemFault({});
}

// Without an earlier installation Real is still empty, so Sys is left as it is. The first-pause
// hook is cleared in either case.
void RemoveSystemFaults() {
    if (Installed) {
        Sys = Real;
    }
    SetFirstPause(nullptr);
}
