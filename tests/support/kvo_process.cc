/*
 * Runs the program under test as a child process and collects what it prints. StartKvo sets up
 * pipes, environment and arguments and spawns it; WaitForOutput and FinishKvo then call Pump,
 * which moves bytes from the pipes into the KvoProcess. FinishKvo also reaps the child and must
 * follow each StartKvo, unless EndUnfinished clears up: the two share the list Unfinished, which
 * StartKvo fills. With KVO_EMULATOR defined the program runs under Wine, so paths are turned into
 * its form on the way in and back again in the output.
 */
#include "kvo_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KVO_BINARY
#error "KVO_BINARY must name the binary under test"
#endif

std::string KvoBinary() {
    return KVO_BINARY;
}

bool UnderWine() {
#ifdef KVO_EMULATOR
    return true;
#else
    return false;
#endif
}

// Under Wine "/tmp/x" becomes "Z:\tmp\x". An empty or relative path is returned as it is, its
// slashes included.
std::string ProgramPath(const std::string& path) {
    if (!UnderWine() || path.empty() || path[0] != '/') {
        return path;
    }
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::string LockHolderBinary() {
#ifdef KVO_LOCK_HOLDER
    return KVO_LOCK_HOLDER;
#else
    throw std::runtime_error("this build has no lock holder");
#endif
}

// Runs an empty command under Wine and waits for it to end; without the emulator it does nothing.
// The child's standard streams go to /dev/null, so that neither it nor what it starts holds the
// test's own.
void SettleWine() {
#ifdef KVO_EMULATOR
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(KVO_EMULATOR, KVO_EMULATOR, "cmd", "/c", "exit", static_cast<char*>(nullptr));
        // Reached only if execl failed; _exit keeps the child from running the test program's exit
        // handlers.
        _exit(127);
    }
    while (pid > 0 && waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
#endif
}

void SendInput(KvoProcess& process, const std::string& text) {
    if (process.InDescriptor >= 0) {
        (void)!write(process.InDescriptor, text.data(), text.size());
    }
}

// Returns a setting ready for a run's environment. Inherited options are kept in front: "a=1"
// gives "ASAN_OPTIONS=a=1:verify_asan_link_order=0". The added option stops the sanitizer from
// refusing to start when another library is loaded before it.
std::string PreloadAsanOptions() {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") +
           (inherited != nullptr ? inherited + std::string(":") : "") + "verify_asan_link_order=0";
}

std::string RunOpening() {
    return "KVO - Quarnel\n\nVersion: 1.0g\nTrying to Create Semaphore\n"
           "Semaphore Creation Successful!\n";
}

std::string RunClosing() {
    return "deiniting semaphore\n";
}

namespace {

// Console lines end in CR LF on Windows, and the file-system paths that
// kvo.exe reports lie on drive Z: (Z:\tmp\x is /tmp/x): the tests compare both
// in this machine's forms.
std::string WithoutCarriageReturns(const std::string& raw) {
    if (!UnderWine()) {
        return raw;
    }
    std::string text;
    text.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n') {
            continue;
        }
        if (raw.compare(at, 3, "Z:\\") == 0) {
            // Drops "Z:" and turns backslashes until a blank, a control character or a parenthesis
            // ends the path: "Z:\tmp\x (" becomes "/tmp/x (". The loop looks one character ahead,
            // so the one that ends the path is left for the outer loop.
            for (++at; at + 1 < raw.size() && raw[at + 1] > ' ' && raw[at + 1] != '(' &&
                       raw[at + 1] != ')';
                 ++at) {
                text += raw[at + 1] == '\\' ? '/' : raw[at + 1];
            }
            continue;
        }
        text += raw[at];
    }
    return text;
}

// The processes started and not yet waited for.
std::vector<int> Unfinished;

// Reads what is there from both descriptors; false once both are closed.
bool Pump(KvoProcess& process, int timeoutMilliseconds) {
    pollfd watched[2];
    int count = 0;
    if (process.OutDescriptor >= 0) {
        watched[count++] = {process.OutDescriptor, POLLIN, 0};
    }
    if (process.ErrDescriptor >= 0) {
        watched[count++] = {process.ErrDescriptor, POLLIN, 0};
    }
    if (count == 0) {
        return false;
    }
    if (poll(watched, static_cast<nfds_t>(count), timeoutMilliseconds) <= 0) {
        // A timeout or an interrupted poll is not the end of the output, so the caller may try
        // again.
        return true;
    }
    for (int index = 0; index < count; ++index) {
        if (watched[index].revents == 0) {
            continue;
        }
        char buffer[65536];
        ssize_t got = read(watched[index].fd, buffer, sizeof buffer);
        bool isOut = watched[index].fd == process.OutDescriptor;
        if (got > 0) {
            std::string& raw = isOut ? process.RawOut : process.RawErr;
            // The raw bytes are kept and converted anew each time, because a read may end between
            // "\r" and "\n" or in the middle of a path.
            raw.append(buffer, static_cast<std::size_t>(got));
            (isOut ? process.Out : process.Err) = WithoutCarriageReturns(raw);
        } else if (got == 0 || errno != EINTR) {
            // The end of the output and a read error are treated alike. Setting the descriptor to
            // -1 takes it out of the next poll, and with both at -1 Pump returns false.
            close(watched[index].fd);
            (isOut ? process.OutDescriptor : process.ErrDescriptor) = -1;
        }
    }
    return true;
}

} // namespace

bool TestUserExists() {
    return getpwnam(TestUser) != nullptr;
}

// The order matters: groups and group id go first, since a process that has given up root may no
// longer change them. Real, effective and saved ids are all set, so there is no way back. It
// returns false for an unknown name or at the first step that fails.
bool BecomeUser(const char* name) {
    const passwd* user = getpwnam(name);
    return user != nullptr && setgroups(0, nullptr) == 0 &&
           setresgid(user->pw_gid, user->pw_gid, user->pw_gid) == 0 &&
           setresuid(user->pw_uid, user->pw_uid, user->pw_uid) == 0;
}

KvoProcess StartKvo(const Scratch& scratch, const RunOptions& options) {
    int in[2];
    int out[2];
    int err[2];
    // O_CLOEXEC keeps these ends out of programs that other threads start, which would otherwise
    // hold the pipes open. The copies that dup2 makes at 0, 1 and 2 do not carry the flag, so the
    // run keeps them.
    if ((options.Input && pipe2(in, O_CLOEXEC) != 0) || pipe2(out, O_CLOEXEC) != 0 ||
        (!options.Merged && pipe2(err, O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.Input) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Merged output shares one pipe, which keeps the order in which the two streams were written.
    posix_spawn_file_actions_adddup2(&actions, options.Merged ? out[1] : err[1], 2);
    std::string directory = options.Directory.empty() ? scratch.Root : options.Directory;
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    // A run that a test starts as root works as root, as KVO_USER=root in a
    // root crontab makes it: the tests of whom KVO works as set it themselves.
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin", "TZ=UTC", "KVO_ROOT=" + ProgramPath(scratch.Root),
        "KVO_SEM_DIR=" + ProgramPath(scratch.Sem), "KVO_USER=root"};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "HOME"}) {
        if (const char* value = std::getenv(keep)) {
            environment.push_back(std::string(keep) + "=" + value);
        }
    }
    for (const std::string& setting : options.Environment) {
        // A setting of the test replaces one of the same name passed on; a
        // name alone removes it.
        std::size_t equals = setting.find('=');
        // The "=" belongs to the name compared, so that removing "TZ" leaves a variable such as
        // "TZDIR" alone.
        std::string name =
            (equals == std::string::npos ? setting : setting.substr(0, equals)) + "=";
        std::erase_if(environment,
                      [&](const std::string& entry) { return entry.rfind(name, 0) == 0; });
        if (equals != std::string::npos) {
            environment.push_back(setting);
        }
    }
    // These pointers lead into the strings of environment, which must not change from here until
    // the spawn. The same holds for argv and arguments.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> arguments;
    if (!options.User.empty()) {
        const passwd* user = getpwnam(options.User.c_str());
        if (user == nullptr) {
            throw std::runtime_error("no user " + options.User);
        }
        // setpriv changes the user and then runs the rest of the arguments in its own place, so
        // the process id stays that of the run.
        arguments = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user->pw_uid),
                     "--regid=" + std::to_string(user->pw_gid), "--clear-groups", "--"};
    }
#ifdef KVO_EMULATOR
    arguments.push_back(KVO_EMULATOR);
#endif
    arguments.push_back(options.Program.empty() ? KvoBinary() : options.Program);
    arguments.insert(arguments.end(), options.Arguments.begin(), options.Arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // The run starts with SIGPIPE as a shell or cron leaves it, whatever the
    // test runner does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    KvoProcess process;
    // WriteFile holds the same guard while its file is open, so no such file is open while the
    // child is being made and could get a copy of it.
    std::unique_lock<std::mutex> held(OpenFilesGuard());
    if (posix_spawn(&process.Pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    held.unlock();
    Unfinished.push_back(process.Pid);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (options.Input) {
        close(in[0]);
        process.InDescriptor = in[1];
    }
    // The parent must give up its copy of the write end, or reading would never reach the end of
    // the output.
    close(out[1]);
    process.OutDescriptor = out[0];
    if (!options.Merged) {
        close(err[1]);
        process.ErrDescriptor = err[0];
    }
    return process;
}

// The deadline is fixed once, so output that comes in small pieces does not extend the wait.
// Returns false if the time runs out or both pipes close before the text appears; text already
// collected is found without waiting.
bool WaitForOutput(KvoProcess& process, const std::string& text, int timeoutMilliseconds) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (process.Out.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0 || !Pump(process, static_cast<int>(left))) {
            return process.Out.find(text) != std::string::npos;
        }
    }
    return true;
}

RunResult FinishKvo(KvoProcess& process) {
    // A program that reads its input to the end would not finish while this end is open.
    if (process.InDescriptor >= 0) {
        close(process.InDescriptor);
        process.InDescriptor = -1;
    }
    // The pipes are emptied before the wait: a child blocked on a full pipe would never end.
    while (Pump(process, 1000)) {
    }
    int status = 0;
    while (waitpid(process.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::erase(Unfinished, process.Pid);
    // As in a shell, death by a signal is 128 plus its number: SIGKILL, 9, gives 137.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, process.Out, process.Err};
}

void EndUnfinished() {
    for (int pid : Unfinished) {
        // Only a child not yet waited for is killed: its number is still its own.
        pid_t ended = 0;
        while ((ended = waitpid(pid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
        }
        // 0 means the child is still running. A positive result has just reaped it, and an error
        // leaves nothing to kill.
        if (ended == 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Unfinished.clear();
}

RunResult RunKvo(const Scratch& scratch, const RunOptions& options) {
    KvoProcess process = StartKvo(scratch, options);
    return FinishKvo(process);
}
