// The single-instance lock between real processes: waiting, hand-over, an
// owner that dies, many copies, and where the lock lives by default.
#include "lock_fixture.h"

#include <csignal>
#include <fstream>

#ifndef KVO_FAULT_SHIM
#error "KVO_FAULT_SHIM must name the preloaded shim"
#endif

namespace {

using Clock = std::chrono::steady_clock;

class Lock : public LockTest {
  protected:
    // A run that logs each of its sleeps, in milliseconds, to the named file.
    RunOptions SleepsLoggedTo(const std::string& name) {
        RunOptions options;
        options.Environment = {"LD_PRELOAD=" KVO_FAULT_SHIM, "KVO_SLEEP_LOG=" + Path(name),
                               PreloadAsanOptions()};
        return options;
    }
    // 1 when the run logged to the file paused for the release, 250 ms at once.
    bool PausedAtRelease(const std::string& name) {
        std::ifstream log(Path(name));
        for (std::string line; std::getline(log, line);) {
            if (line == "250") {
                return true;
            }
        }
        return false;
    }
};

TEST_F(Lock, OneCopyAloneCreatesAndReleases) {
    Write("KVO.Cfg", "");
    EXPECT_RUN(Run(), 0, RunOpening() + RunClosing(), "");
}

// A lock that cannot be had says where its file is and why, under the code:
// a directory that is not there, and a directory in the file's place in the
// default directory, the current one.
TEST_F(Lock, FailedCreationNamesTheFileAndTheReason) {
    SKIP_UNDER_WINE("the Windows lock is a named mutex, no file");
    Write("KVO.Cfg", "");
    MakeDirectory(Path("KVO.SEM"));
    const struct {
        std::string Setting;
        std::string File;
        int Code;
        std::string Reason;
    } cases[] = {
        {"KVO_SEM_DIR=" + Path("missing"), Path("missing/KVO.SEM"), 2, "No such file or directory"},
        {"KVO_SEM_DIR", Path("KVO.SEM"), 21, "Is a directory"},
    };
    for (const auto& each : cases) {
        RunOptions options;
        options.Environment = {each.Setting};
        EXPECT_RUN(Run(options), 1,
                   Banner + "Trying to Create Semaphore\n** DosCreateMutexSem(" +
                       std::to_string(each.Code) + ") unknown return code **\a\n" + RunClosing(),
                   "  Lock file " + each.File + ": " + each.Reason + "\n");
    }
}

// The waiter's line comes every five seconds, and the owner pauses at its
// release for the waiter to take over; a copy that releases with nobody else
// there does not pause.
TEST_F(Lock, SecondCopyWaitsForTheFirstToRelease) {
    SKIP_UNDER_WINE("a FIFO KVO.Cfg does not hold the reading program; the HeldLock tests keep the "
                    "lock instead");
    KvoProcess first = StartCopy(1, SleepsLoggedTo("sleeps1"));
    ASSERT_TRUE(WaitForOutput(first, Created, 5000));
    KvoProcess second = StartCopy(2, SleepsLoggedTo("sleeps2"));
    ASSERT_TRUE(WaitForOutput(second, Duplicate, 5000));
    std::vector<Clock::time_point> lines = {Clock::now()};
    for (std::string expected = Duplicate + TimedOut; lines.size() < 3; expected += TimedOut) {
        ASSERT_TRUE(WaitForOutput(second, expected, 8000)) << second.Out;
        lines.push_back(Clock::now());
    }
    for (std::size_t line = 1; line < lines.size(); ++line) {
        EXPECT_GE(lines[line] - lines[line - 1], std::chrono::seconds(4)) << "line " << line;
        EXPECT_LE(lines[line] - lines[line - 1], std::chrono::seconds(7)) << "line " << line;
    }
    EXPECT_FALSE(Opened(2));
    ASSERT_EQ(WaitForOwner({1}), 1);
    Feed("");
    RunResult one = FinishKvo(first);
    EXPECT_EQ(RunOpening() + RunClosing(), one.Out);
    ASSERT_TRUE(WaitForOutput(second, Granted, 8000));
    ASSERT_EQ(WaitForOwner({2}), 2);
    Feed("");
    RunResult two = FinishKvo(second);
    EXPECT_TRUE(WaitedAndRan(two.Out)) << two.Out;
    EXPECT_EQ(0, one.ExitCode);
    EXPECT_EQ(0, two.ExitCode);
    EXPECT_TRUE(PausedAtRelease("sleeps1"));
    EXPECT_FALSE(PausedAtRelease("sleeps2"));
}

// --check takes no lock: it reports at once while a run holds the lock.
TEST_F(Lock, CheckDoesNotWaitForARunningCopy) {
    SKIP_UNDER_WINE("a FIFO KVO.Cfg does not hold the reading program; the HeldLock tests keep the "
                    "lock instead");
    KvoProcess first = StartCopy(1);
    ASSERT_EQ(WaitForOwner({1}), 1);
    WriteHost(scratch, "1:100/10\n", "1.200.5\r\nN1\\\r\n");
    MakeDirectory(Path("Morlo/Nodes/N1"));
    RunOptions options;
    options.Arguments = {"--check"};
    // Started as root, the check names that as its one problem, where no
    // other user may write the tree.
    chmod(scratch.Root.c_str(), 0755);
    RunResult check = Run(options);
    bool root = geteuid() == 0 && !UnderWine();
    EXPECT_EQ(root ? 1 : 0, check.ExitCode);
    EXPECT_NE(std::string::npos,
              check.Out.find(root ? "Checked 1 node, 0 files waiting (0 bytes): 1 problem."
                                  : "Checked 1 node, 0 files waiting (0 bytes): nothing wrong."))
        << check.Out;
    EXPECT_EQ(std::string::npos, check.Out.find("Semaphore")) << check.Out;
    EXPECT_EQ("", check.Err);
    Feed("");
    EXPECT_EQ(RunOpening() + RunClosing(), FinishKvo(first).Out);
}

// An owner that ends without its release, killed or by a fatal error: the
// waiter is told that it died, and runs.
struct OwnerEnd {
    const char* Name;
    bool Killed;  // SIGKILL; else an empty NodeNumber ends it with -1
    int ExitCode; // as the test sees it
};

void PrintTo(const OwnerEnd& end, std::ostream* out) {
    *out << end.Name;
}

class OwnerDies : public Lock, public testing::WithParamInterface<OwnerEnd> {};

TEST_P(OwnerDies, WaiterIsToldAndRuns) {
    SKIP_UNDER_WINE("a FIFO KVO.Cfg does not hold the reading program; the HeldLock tests keep the "
                    "lock instead");
    WriteHost(scratch, "1:100/10\n", "");
    KvoProcess first = StartCopy(1);
    ASSERT_EQ(WaitForOwner({1}), 1);
    KvoProcess second = StartCopy(2);
    // Its first timeout shows that it holds the semaphore open and requests it.
    ASSERT_TRUE(WaitForOutput(second, Duplicate + TimedOut, 8000));
    if (GetParam().Killed) {
        kill(first.Pid, SIGKILL);
        Drop();
    } else {
        Feed("\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n\nN1\\\n");
    }
    EXPECT_EQ(GetParam().ExitCode, FinishKvo(first).ExitCode);
    ASSERT_TRUE(WaitForOutput(second, OwnerDied + Granted, 8000)) << second.Out;
    ASSERT_EQ(WaitForOwner({2}), 2);
    Feed("");
    RunResult two = FinishKvo(second);
    EXPECT_EQ(Duplicate + TimedOut + OwnerDied + Granted + RunClosing(), two.Out);
    EXPECT_EQ(0, two.ExitCode);
    // The name is free again: a later copy creates the semaphore afresh.
    Write("KVO.Cfg", "");
    EXPECT_RUN(Run(), 0, RunOpening() + RunClosing(), "");
}

INSTANTIATE_TEST_SUITE_P(Lock, OwnerDies,
                         testing::Values(OwnerEnd{"Killed", true, 128 + SIGKILL},
                                         OwnerEnd{"EndingWithMinusOne", false, 255}),
                         [](const testing::TestParamInfo<OwnerEnd>& param) {
                             return std::string(param.param.Name);
                         });

// A copy that took over from a dead owner ends like any other owner: the copy
// that waits for it is granted the lock, not told of a death that never was.
TEST_F(Lock, CopyThatTookOverFromADeadOwnerHandsOverPlainly) {
    SKIP_UNDER_WINE("a FIFO KVO.Cfg does not hold the reading program; the HeldLock tests keep "
                    "the lock instead");
    KvoProcess first = StartCopy(1);
    ASSERT_EQ(WaitForOwner({1}), 1);
    KvoProcess second = StartCopy(2);
    ASSERT_TRUE(WaitForOutput(second, Duplicate + TimedOut, 8000));
    kill(first.Pid, SIGKILL);
    Drop();
    FinishKvo(first);
    ASSERT_TRUE(WaitForOutput(second, OwnerDied + Granted, 8000)) << second.Out;
    ASSERT_EQ(WaitForOwner({2}), 2);
    KvoProcess third = StartCopy(3);
    ASSERT_TRUE(WaitForOutput(third, Duplicate + TimedOut, 8000));
    Feed("");
    EXPECT_EQ(0, FinishKvo(second).ExitCode);
    ASSERT_EQ(WaitForOwner({3}), 3);
    Feed("");
    RunResult three = FinishKvo(third);
    EXPECT_TRUE(WaitedAndRan(three.Out)) << three.Out;
    EXPECT_EQ(0, three.ExitCode);
}

TEST_F(Lock, CopiesStartedTogetherRunOneAfterAnother) {
    SKIP_UNDER_WINE("a FIFO KVO.Cfg does not hold the reading program; the HeldLock tests keep the "
                    "lock instead");
    std::vector<KvoProcess> copies;
    std::vector<int> waiting = {0, 1, 2, 3, 4};
    for (int index : waiting) {
        copies.push_back(StartCopy(index));
    }
    while (!waiting.empty()) {
        int owner = WaitForOwner(waiting);
        ASSERT_GE(owner, 0);
        std::erase(waiting, owner);
        Feed("");
        EXPECT_EQ(0, FinishKvo(copies[owner]).ExitCode);
    }
}

TEST_F(Lock, EveryWaiterRunsAfterTheOwnerIsKilled) {
    SKIP_UNDER_WINE("a FIFO KVO.Cfg does not hold the reading program; the HeldLock tests keep the "
                    "lock instead");
    // With three copies and more, the waiter told of the death cannot create
    // the semaphore anew while another still has it open; it opens it again.
    for (int copiesInAll : {3, 5}) {
        std::vector<KvoProcess> copies;
        std::vector<int> waiting;
        for (int index = 0; index < copiesInAll; ++index) {
            copies.push_back(StartCopy(index + 10 * copiesInAll));
            waiting.push_back(index + 10 * copiesInAll);
        }
        int owner = WaitForOwner(waiting);
        ASSERT_GE(owner, 0);
        // Every other copy holds the semaphore open and requests it.
        for (KvoProcess& copy : copies) {
            ASSERT_TRUE(copy.Pid == copies[owner - 10 * copiesInAll].Pid ||
                        WaitForOutput(copy, Duplicate + TimedOut, 8000));
        }
        kill(copies[owner - 10 * copiesInAll].Pid, SIGKILL);
        FinishKvo(copies[owner - 10 * copiesInAll]);
        Drop();
        std::erase(waiting, owner);
        while (!waiting.empty()) {
            int next = WaitForOwner(waiting);
            ASSERT_GE(next, 0);
            std::erase(waiting, next);
            Feed("");
            RunResult result = FinishKvo(copies[next - 10 * copiesInAll]);
            EXPECT_EQ(0, result.ExitCode);
            EXPECT_NE(std::string::npos, result.Out.find(Granted)) << result.Out;
        }
    }
}

// Without KVO_SEM_DIR the lock lives in the current directory, the host's:
// copies in one host directory exclude each other, copies in two do not. Its
// file gets the user's umask.
TEST_F(Lock, DefaultDirectoryIsTheHostsOwn) {
    SKIP_UNDER_WINE("without KVO_SEM_DIR the Windows lock is a system-wide named mutex, the "
                    "platform's own service, not a file in the current directory");
    // Bounds, not waits: on a loaded machine (the whole test command on two
    // cores) the copies can take seconds to come up.
    const int Patience = 30000;
    RunOptions options;
    options.Environment = {"KVO_SEM_DIR"};
    mode_t saved = umask(027);
    KvoProcess hostA = StartIn("hostA", options);
    KvoProcess hostB = StartIn("hostB", options);
    umask(saved);
    ASSERT_TRUE(WaitForOutput(hostA, RunOpening(), Patience)) << hostA.Out;
    ASSERT_TRUE(WaitForOutput(hostB, RunOpening(), Patience)) << hostB.Out;
    EXPECT_EQ("KVO.Cfg KVO.SEM", ListDirectory(Path("hostA")));
    struct stat status;
    ASSERT_EQ(0, stat(Path("hostA/KVO.SEM").c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);
    EXPECT_EQ("", ListDirectory(scratch.Sem));

    KvoProcess second = StartIn("hostA", options);
    ASSERT_TRUE(WaitForOutput(second, Duplicate, Patience)) << second.Out;
    for (const char* host : {"hostA", "hostB"}) {
        for (int round = 0; round < Patience / 10 && !OpenedIn(host); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    Feed("");
    EXPECT_EQ(RunOpening() + RunClosing(), FinishKvo(hostA).Out);
    EXPECT_EQ(RunOpening() + RunClosing(), FinishKvo(hostB).Out);
    ASSERT_TRUE(WaitForOutput(second, Granted, Patience)) << second.Out;
    for (int round = 0; round < Patience / 10 && !OpenedIn("hostA"); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Feed("");
    RunResult waited = FinishKvo(second);
    // Granted within its first request or after timeouts; or the first copy
    // had ended before this one opened the semaphore, which it then made anew.
    const std::string InvalidHandle = "** Invalid Semaphore Handle **\a\n";
    EXPECT_TRUE(waited.Out == Duplicate + Granted + RunClosing() ||
                waited.Out == Duplicate + InvalidHandle + Granted + RunClosing() ||
                WaitedAndRan(waited.Out))
        << waited.Out;
    EXPECT_EQ(0, waited.ExitCode);
}

// The lock held by the holder, in the scratch tree's semaphore directory.
class HeldLock : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        Write("KVO.Cfg", "");
    }
    KvoProcess StartHolder() {
        RunOptions options;
        options.Program = LockHolderBinary();
        options.Input = true;
        KvoProcess holder = StartKvo(scratch, options);
        EXPECT_TRUE(WaitForOutput(holder, "created 0\n", 10000)) << holder.Out;
        return holder;
    }
    // A copy that has found the lock held and waits for it.
    KvoProcess StartWaitingCopy() {
        KvoProcess copy = StartKvo(scratch);
        EXPECT_TRUE(WaitForOutput(copy, Duplicate + TimedOut, 10000)) << copy.Out;
        return copy;
    }
};

TEST_F(HeldLock, CopyWaitsUntilTheHolderReleases) {
    KvoProcess holder = StartHolder();
    KvoProcess copy = StartWaitingCopy();
    SendInput(holder, "release\n");
    EXPECT_EQ("created 0\nreleased\n", FinishKvo(holder).Out);
    EXPECT_RUN(FinishKvo(copy), 0, Duplicate + TimedOut + Granted + RunClosing(), "");
}

// The waiter takes the lock as soon as the holder lets go, not only when its
// five-second request ends. A bound, not a wait: generous for a loaded machine.
TEST_F(HeldLock, WaiterIsGrantedPromptlyAfterTheRelease) {
    KvoProcess holder = StartHolder();
    KvoProcess copy = StartKvo(scratch);
    ASSERT_TRUE(WaitForOutput(copy, Duplicate, 10000)) << copy.Out;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendInput(holder, "release\n");
    ASSERT_TRUE(WaitForOutput(holder, "released\n", 10000)) << holder.Out;
    Clock::time_point released = Clock::now();
    ASSERT_TRUE(WaitForOutput(copy, Granted, 10000)) << copy.Out;
    EXPECT_LE(Clock::now() - released, std::chrono::milliseconds(1500));
    FinishKvo(holder);
    EXPECT_RUN(FinishKvo(copy), 0, Duplicate + Granted + RunClosing(), "");
}

TEST_F(HeldLock, HolderEndingWithoutReleaseIsReportedAsDied) {
    // Killed, or ended with -1 as a run that meets a fatal error: the waiter
    // is told once, runs, and leaves the name free for the next copy.
    for (bool killed : {true, false}) {
        KvoProcess holder = StartHolder();
        KvoProcess copy = StartWaitingCopy();
        if (killed) {
            kill(holder.Pid, SIGKILL);
        } else {
            SendInput(holder, "exit\n");
        }
        EXPECT_EQ(killed ? 128 + SIGKILL : 255, FinishKvo(holder).ExitCode);
        EXPECT_RUN(FinishKvo(copy), 0, Duplicate + TimedOut + OwnerDied + Granted + RunClosing(),
                   "");
        EXPECT_RUN(Run(), 0, RunOpening() + RunClosing(), "");
    }
}

TEST_F(HeldLock, EveryWaiterRunsAfterTheHolderIsKilled) {
    KvoProcess holder = StartHolder();
    std::vector<KvoProcess> copies;
    for (int index = 0; index < 3; ++index) {
        copies.push_back(StartWaitingCopy());
    }
    kill(holder.Pid, SIGKILL);
    FinishKvo(holder);
    for (KvoProcess& copy : copies) {
        RunResult result = FinishKvo(copy);
        EXPECT_EQ(0, result.ExitCode);
        EXPECT_NE(std::string::npos, result.Out.find(Granted)) << result.Out;
        EXPECT_EQ(RunClosing().size(), result.Out.size() - result.Out.rfind(RunClosing()));
    }
}

// A host whose run writes far more than a pipe holds: a copy past the lock
// stays inside it for as long as the test does not read its output.
void WriteLongHost(const Scratch& scratch) {
    std::string nodes;
    for (int node = 1; node <= 2000; ++node) {
        nodes += "1.200." + std::to_string(node) + "\nN1\\\n";
    }
    WriteHost(scratch, "1:100/10\n", nodes);
}

// The copy that took over from a dead holder ends as any owner does: the
// next copy is granted the lock and told of no death.
TEST_F(HeldLock, CopyThatTookOverFromADeadHolderHandsOverPlainly) {
    WriteLongHost(scratch);
    KvoProcess holder = StartHolder();
    KvoProcess first = StartWaitingCopy();
    kill(holder.Pid, SIGKILL);
    FinishKvo(holder);
    ASSERT_TRUE(WaitForOutput(first, OwnerDied + Granted + "User Data:", 10000)) << first.Out;
    KvoProcess second = StartWaitingCopy();
    RunResult one = FinishKvo(first);
    EXPECT_EQ(0, one.ExitCode);
    RunResult two = FinishKvo(second);
    EXPECT_EQ(0, two.ExitCode);
    EXPECT_EQ(std::string::npos, two.Out.find(OwnerDied)) << two.Out.substr(0, 400);
    EXPECT_EQ(0u, two.Out.find(Duplicate + TimedOut)) << two.Out.substr(0, 400);
    EXPECT_NE(std::string::npos, two.Out.find(TimedOut + Granted + "User Data:"))
        << two.Out.substr(0, 400);
}

// Copies started together run one after another, on every platform.
TEST_F(HeldLock, CopiesStartedTogetherRunOneAfterAnother) {
    WriteLongHost(scratch);
    std::vector<KvoProcess> copies;
    std::vector<int> waiting = {0, 1, 2};
    for (std::size_t index = 0; index < waiting.size(); ++index) {
        copies.push_back(StartKvo(scratch));
    }
    while (!waiting.empty()) {
        int owner = -1;
        for (int round = 0; round < 500 && owner < 0; ++round) {
            for (int index : waiting) {
                if (WaitForOutput(copies[index], "User Data:", 10)) {
                    owner = index;
                    break;
                }
            }
        }
        ASSERT_GE(owner, 0) << "no copy got the lock";
        std::erase(waiting, owner);
        for (int index : waiting) {
            EXPECT_FALSE(WaitForOutput(copies[index], "User Data:", 300))
                << "two copies past the lock at once";
        }
        EXPECT_EQ(0, FinishKvo(copies[owner]).ExitCode);
    }
}

} // namespace
