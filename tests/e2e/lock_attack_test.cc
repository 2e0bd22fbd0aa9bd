// The lock against another local user (nobody) who shares the semaphore
// directory: whatever is planted there or held on the lock's file, no copy
// hangs. A copy either waits with its line every five seconds and runs once the
// attacker lets go, or reports the failed creation and runs on; never do two
// copies hold the lock at once.
#include "lock_fixture.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>

namespace {

// Where the lock's file carries its lock bytes.
enum : off_t { EXISTENCE_BYTE = 1000, OWNERSHIP_BYTE = 1001 };

struct Attacker {
    pid_t Pid = -1;
    int LetGo = -1; // a byte written here ends it
};

// Runs act as nobody in a process of its own, which then stays until LetGo.
Attacker StartAttacker(const std::function<int()>& act) {
    int ready[2], letGo[2];
    if (pipe(ready) != 0 || pipe(letGo) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    Attacker attacker;
    attacker.Pid = fork();
    if (attacker.Pid == 0) {
        char done = 'n';
        if (BecomeUser("nobody") && act() == 0) {
            done = 'y';
        }
        (void)!write(ready[1], &done, 1);
        (void)!read(letGo[0], &done, 1);
        _exit(0);
    }
    close(ready[1]);
    close(letGo[0]);
    char done = 0;
    EXPECT_EQ(1, read(ready[0], &done, 1));
    EXPECT_EQ('y', done) << "the attack could not be set up";
    close(ready[0]);
    attacker.LetGo = letGo[1];
    return attacker;
}

void LetGo(Attacker& attacker) {
    if (attacker.Pid > 0) {
        (void)!write(attacker.LetGo, "x", 1);
        close(attacker.LetGo);
        waitpid(attacker.Pid, nullptr, 0);
        attacker.Pid = -1;
    }
}

int LockByte(int descriptor, off_t byte, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return fcntl(descriptor, F_OFD_SETLK, &lock);
}

class LockAttack : public LockTest {
  protected:
    void TearDown() override {
        LetGo(attacker);
        LockTest::TearDown();
    }
    std::string SemFile() const {
        return scratch.Sem + "/KVO.SEM";
    }
    // A run with an empty node list that must end within ten seconds.
    RunResult RunBounded(const RunOptions& options) {
        KvoProcess process = StartKvo(scratch, options);
        bool ended = WaitForOutput(process, RunClosing(), 10000);
        if (!ended) {
            kill(process.Pid, SIGKILL);
        }
        EXPECT_TRUE(ended) << "no end within ten seconds: " << process.Out;
        return FinishKvo(process);
    }
    Attacker attacker;
};

// Planted where the lock's file goes, before KVO first runs.
struct Planting {
    const char* Name;
    std::function<int(const std::string& path)> Plant;
    const char* User;   // who runs KVO; empty: root
    const char* Line;   // what the creation gives
    const char* Reason; // the system's text for its code, under the line; empty if none
    int ExitCode;       // 1 for a run without the lock
};

void PrintTo(const Planting& planting, std::ostream* out) {
    *out << planting.Name;
}

int PlantFile(const std::string& path, mode_t mode) {
    int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    return descriptor < 0 || fchmod(descriptor, mode) != 0 ? -1 : close(descriptor);
}

class Planted : public LockAttack, public testing::WithParamInterface<Planting> {};

TEST_P(Planted, FailsTheCreationOrIsUsedNeverHangs) {
    SKIP_UNDER_WINE("another user's attack on the lock's file: the Windows lock is a named "
                    "mutex, no file, and a Wine prefix serves only its owner");
    WriteFile(Path("victim"), "keep");
    std::string path = SemFile();
    std::string victim = Path("victim");
    attacker = StartAttacker([&] {
        return std::string(GetParam().Name) == "Link" ? symlink(victim.c_str(), path.c_str())
                                                      : GetParam().Plant(path);
    });
    LetGo(attacker); // it is planted; the attacker need not stay
    Write("KVO.Cfg", "");
    RunOptions options;
    options.User = GetParam().User;
    RunResult result = RunBounded(options);
    EXPECT_EQ(Banner + "Trying to Create Semaphore\n" + GetParam().Line + RunClosing(), result.Out);
    std::string reason = GetParam().Reason;
    EXPECT_EQ(reason.empty() ? "" : "  Lock file " + path + ": " + reason + "\n", result.Err);
    EXPECT_EQ(GetParam().ExitCode, result.ExitCode);
    EXPECT_EQ("keep", Read("victim"));
    EXPECT_TRUE(Exists(path)); // what was planted stays as it was
}

INSTANTIATE_TEST_SUITE_P(
    LockAttack, Planted,
    testing::Values(
        Planting{"Link", nullptr, "", "** DosCreateMutexSem(40) unknown return code **\a\n",
                 "Too many levels of symbolic links", 1},
        Planting{"Fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0666); }, "",
                 "** DosCreateMutexSem(22) unknown return code **\a\n", "Invalid argument", 1},
        Planting{"Directory", [](const std::string& path) { return mkdir(path.c_str(), 0777); }, "",
                 "** DosCreateMutexSem(21) unknown return code **\a\n", "Is a directory", 1},
        Planting{"PrivateFileBarsAnotherUser",
                 [](const std::string& path) { return PlantFile(path, 0600); }, "daemon",
                 "** DosCreateMutexSem(13) unknown return code **\a\n", "Permission denied", 1},
        Planting{"PrivateFileServesRoot",
                 [](const std::string& path) { return PlantFile(path, 0600); }, "",
                 "Semaphore Creation Successful!\n", "", 0}),
    [](const testing::TestParamInfo<Planting>& param) { return std::string(param.param.Name); });

// A lock held on the lock's file by a process that is no copy of KVO.
// The file is the attacker's own, open to all.
struct Holding {
    const char* Name;
    off_t Byte;
    short Type;
};

void PrintTo(const Holding& holding, std::ostream* out) {
    *out << holding.Name;
}

class Held : public LockAttack, public testing::WithParamInterface<Holding> {};

TEST_P(Held, CopiesWaitWithTheirLinesAndRunOnceLetGo) {
    SKIP_UNDER_WINE("another user's attack on the lock's file: the Windows lock is a named "
                    "mutex, no file, and a Wine prefix serves only its owner");
    std::string path = SemFile();
    attacker = StartAttacker([&] {
        int descriptor = PlantFile(path, 0666) != 0
                             ? -1
                             : open(path.c_str(), GetParam().Type == F_WRLCK ? O_RDWR : O_RDONLY);
        return descriptor < 0 ? -1 : LockByte(descriptor, GetParam().Byte, GetParam().Type);
    });
    std::vector<KvoProcess> copies;
    for (int index : {0, 1}) {
        copies.push_back(StartCopy(index));
    }
    for (KvoProcess& copy : copies) {
        ASSERT_TRUE(WaitForOutput(copy, Duplicate + TimedOut, 8000)) << copy.Out;
    }
    EXPECT_FALSE(Opened(0));
    EXPECT_FALSE(Opened(1));
    LetGo(attacker);
    std::vector<int> waiting = {0, 1};
    while (!waiting.empty()) {
        int owner = WaitForOwner(waiting);
        ASSERT_GE(owner, 0);
        std::erase(waiting, owner);
        Feed("");
        RunResult result = FinishKvo(copies[owner]);
        EXPECT_TRUE(WaitedAndRan(result.Out)) << result.Out;
        EXPECT_EQ(0, result.ExitCode);
    }
}

INSTANTIATE_TEST_SUITE_P(LockAttack, Held,
                         testing::Values(Holding{"NameExclusively", EXISTENCE_BYTE, F_WRLCK},
                                         Holding{"OwnershipExclusively", OWNERSHIP_BYTE, F_WRLCK},
                                         Holding{"OwnershipShared", OWNERSHIP_BYTE, F_RDLCK}),
                         [](const testing::TestParamInfo<Holding>& param) {
                             return std::string(param.param.Name);
                         });

// The file KVO makes is its owner's and group's alone, whatever the umask lets
// through: another user cannot even open it to hold a lock on it.
TEST_F(LockAttack, OtherUsersCannotOpenTheFileKvoMade) {
    SKIP_UNDER_WINE("the Windows lock is a named mutex, no file");
    std::string path = SemFile();
    Write("KVO.Cfg", "");
    mode_t saved = umask(022);
    EXPECT_RUN(Run(), 0, RunOpening() + RunClosing(), "");
    umask(saved);
    struct stat status;
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);
    pid_t child = fork();
    if (child == 0) {
        int refused = BecomeUser("nobody") && open(path.c_str(), O_RDONLY) < 0 && errno == EACCES;
        _exit(refused ? 0 : 1);
    }
    int exitStatus = 0;
    ASSERT_EQ(child, waitpid(child, &exitStatus, 0));
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0)
        << "nobody could open the lock's file, or could not become nobody";
}

} // namespace
