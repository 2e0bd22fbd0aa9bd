// The counting and failing table of the POSIX layer's calls.
#include "system_faults.h"
#include "system_faults_table.h"

#include "platform/posix/system_calls.h"

#include <cerrno>
#include <tuple>

namespace {

// Every call that can fail, with the position of its count of bytes (-1 when
// it has none that a short transfer would cut), whether the call is made
// even when it fails (a close releases the descriptor whatever it reports),
// and the errors it can give. The calls that cannot fail (the clock, umask,
// getpid, geteuid, getegid) are not counted.
#define FAILING_CALLS(X)                                                                           \
    X(open, -1, false, EACCES, EIO, ENOSPC, EINTR | ONLY_ONCE)                                     \
    X(close, -1, true, EIO, EINTR | ONLY_ONCE)                                                     \
    X(read, 2, false, EIO, EINTR | ONLY_ONCE)                                                      \
    X(pread, 2, false, EIO, EINTR | ONLY_ONCE)                                                     \
    X(write, 2, false, EIO, ENOSPC, EINTR | ONLY_ONCE)                                             \
    X(pwrite, 2, false, EIO, ENOSPC, EINTR | ONLY_ONCE)                                            \
    X(lseek, -1, false, EINVAL)                                                                    \
    X(ftruncate, -1, false, EIO, EPERM)                                                            \
    X(fsync, -1, false, EIO, ENOSPC)                                                               \
    X(fstat, -1, false, EIO, ENOMEM)                                                               \
    X(stat, -1, false, EACCES, EIO)                                                                \
    X(lstat, -1, false, EACCES, EIO)                                                               \
    X(fstatat, -1, false, EACCES, EIO)                                                             \
    X(statx, -1, false, EIO, ENOSYS)                                                               \
    X(access, -1, false, EACCES, EIO)                                                              \
    X(faccessat, -1, false, EACCES, EIO)                                                           \
    X(rename, -1, false, EACCES, EIO, ENOSPC)                                                      \
    X(renameat2, -1, false, EACCES, EIO, EINVAL)                                                   \
    X(link, -1, false, EACCES, EIO, ENOSPC)                                                        \
    X(linkat, -1, false, EACCES, EIO, ENOSPC)                                                      \
    X(unlink, -1, false, EACCES, EIO)                                                              \
    X(copy_file_range, 4, false, EIO, ENOSPC, EXDEV)                                               \
    X(sendfile, 3, false, EIO, ENOSPC, EINVAL)                                                     \
    X(ioctl_ficlone, -1, false, EIO, EOPNOTSUPP)                                                   \
    X(fcntl_lease, -1, false, EACCES, EINVAL)                                                      \
    X(fcntl_lock, -1, false, EAGAIN | ONLY_ONCE, ENOLCK)                                           \
    X(fchmod, -1, false, EIO, EPERM)                                                               \
    X(fchown, -1, false, EIO, EPERM)                                                               \
    X(futimens, -1, false, EIO, EPERM)                                                             \
    X(fsetxattr, -1, false, ENOSPC, ENOTSUP, EIO)                                                  \
    X(fgetxattr, -1, false, EIO, ENOTSUP)                                                          \
    X(fremovexattr, -1, false, EIO)                                                                \
    X(lgetxattr, -1, false, EIO, EACCES)                                                           \
    X(opendir, -1, false, EACCES, EIO, EMFILE)                                                     \
    X(fdopendir, -1, false, EIO, ENOMEM)                                                           \
    X(readdir, -1, false, EIO)                                                                     \
    X(closedir, -1, true, EIO)                                                                     \
    X(getcwd, -1, false, EACCES)                                                                   \
    X(realpath, -1, false, EACCES, EIO)                                                            \
    X(readlink, -1, false, EACCES, EIO)                                                            \
    X(getresuid, -1, false, EFAULT)                                                                \
    X(getresgid, -1, false, EFAULT)                                                                \
    X(initgroups, -1, false, EPERM, ENOMEM)                                                        \
    X(setgid, -1, false, EPERM)                                                                    \
    X(setuid, -1, false, EPERM)                                                                    \
    X(setresgid, -1, false, EPERM)                                                                 \
    X(setresuid, -1, false, EPERM, EAGAIN)                                                         \
    X(getpwnam, -1, false, EIO, ENOMEM)                                                            \
    X(getpwuid, -1, false, EIO, ENOMEM)                                                            \
    X(getgrgid, -1, false, EIO, ENOMEM)                                                            \
    X(nanosleep, -1, false, EINTR | ONLY_ONCE)

// Numbers the calls from 0 in the order of the list. Kinds is made from the same list, so
// KIND_read is also the index of the row for read. A call added to the list gets its number, its
// row and its hook together.
enum : int {
#define X(name, ...) KIND_##name,
    FAILING_CALLS(X)
#undef X
};

// The last field tells whether a short transfer is possible: write has its count at position 2 and
// gets true, close has -1 and gets false.
const CallKind Kinds[] = {
#define X(name, at, performed, ...) {#name, {__VA_ARGS__}, at >= 0},
    FAILING_CALLS(X)
#undef X
};

// The system's table as it was before the first installation. The hooks must call through this
// copy; through Sys they would call themselves.
PosixCalls Real;
// Stays true after a removal, since Real remains valid. It keeps a second installation from saving
// the hooks as the real calls.
bool Installed = false;

// The failure value follows from the return type: null for calls such as opendir or getpwnam, and
// -1 for those that return a number, whether int, ssize_t or off_t.
template <typename R> R Failed() {
    if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else {
        return static_cast<R>(-1);
    }
}

// Only declared; the specialization below does the work. It takes the return and argument types
// apart from the type of the table's member, so the list need not repeat any signature.
template <int Index, int CountAt, bool Performed, auto Member> struct Hook;

// Each call gets a static function of its own with exactly the signature of its slot in the table.
// The kind, the count's position and the slot are template arguments, because a plain function
// pointer has no room for data.
template <int Index, int CountAt, bool Performed, typename R, typename... A,
          R (*PosixCalls::*Member)(A...)>
struct Hook<Index, CountAt, Performed, Member> {
    static R Call(A... arguments) {
        switch (DecideCall(Index)) {
        case Verdict::Pass:
            break;
        case Verdict::Short:
            if constexpr (CountAt >= 0) {
                // The arguments are copied into a tuple so that one of them can be changed by its
                // position.
                std::tuple<A...> cut{arguments...};
                auto& count = std::get<CountAt>(cut);
                // A count of 512 becomes 256 and 3 becomes 1. A count of 1 stays, because a read
                // of 0 bytes would look like the end of the file. The real call then moves the
                // smaller part, so its result and the file's position agree.
                if (count > 1) {
                    count /= 2;
                }
                return std::apply(Real.*Member, cut);
            }
            // A kind without a count has nothing to cut and goes on to the ordinary call.
            break;
        case Verdict::Fail:
            // The descriptor or directory is really closed although a failure is reported;
            // otherwise each injected failure would leave one open in the test process.
            if constexpr (Performed) {
                (void)(Real.*Member)(arguments...);
            }
            // Set after the real call, which may change errno itself.
            errno = ArmedError();
            return Failed<R>();
        }
        return (Real.*Member)(arguments...);
    }
};

// Stands in for nanosleep in place of the general hook, because a sleep is also a pause. The
// first-pause hook runs before the sleep is counted, and its own calls are not counted. An instant
// pause returns 0, as a sleep that ran its full time does, and leaves the remaining time
// unwritten.
int Sleep(const struct timespec* wait, struct timespec* left) {
    PauseBegins();
    if (DecideCall(KIND_nanosleep) == Verdict::Fail) {
        errno = ArmedError();
        return -1;
    }
    return PausesAreInstant() ? 0 : Real.nanosleep(wait, left);
}

} // namespace

// May be called again while installed: the saved table stays, and the sleep setting, the hooks and
// the count are set anew. Real and the kinds must be in place before the first hook can run, since
// each hook uses them.
void InstallSystemFaults(bool instantSleeps) {
    if (!Installed) {
        Real = Sys;
        Installed = true;
    }
    SetInstantSleeps(instantSleeps);
    UseCallKinds(Kinds);
// The list gives nanosleep a general hook as well; the assignment after the list replaces it with
// Sleep. Both use the same kind number.
#define X(name, at, performed, ...)                                                                \
    Sys.name = Hook<KIND_##name, at, performed, &PosixCalls::name>::Call;
    FAILING_CALLS(X)
#undef X
    Sys.nanosleep = Sleep;
    // A fault with Call 0 never strikes, so a run after this only counts and records its calls.
    ArmSystemFault({});
}

// Puts the whole table back at once and drops the first-pause hook, so that it cannot reach into a
// later test. The count and the recorded kinds remain, and can still be read until the next
// arming.
void RemoveSystemFaults() {
    if (Installed) {
        Sys = Real;
    }
    SetFirstPause(nullptr);
}
