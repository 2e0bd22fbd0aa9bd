// The single-instance lock between real processes. Each copy reads its KVO.Cfg
// from a FIFO of its own, so a copy that has passed the lock waits there until
// the test lets it go on: the test sees exactly which copies are past the lock.
#include "host_fixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string Created = "Semaphore Creation Successful!\n";
const std::string Duplicate = "KVO - Quarnel\n\nVersion: 1.0g\nTrying to Create Semaphore\n"
                              "Duplicate Semaphore Exist! Another copy is already running?\n";
const std::string TimedOut = "Didn't receive ownership, but waiting around.\n";
const std::string OwnerDied = "** Original Owner Died, Closing and ReOpening **\a\n";
const std::string Granted = "Ownership granted\n";

class Lock : public HostTest {
  protected:
    // A copy in a directory of its own whose KVO.Cfg is a FIFO.
    KvoProcess StartCopy(int index) {
        std::string directory = Path("copy" + std::to_string(index));
        MakeDirectory(directory);
        mkfifo((directory + "/KVO.Cfg").c_str(), 0600);
        RunOptions options;
        options.Directory = directory;
        return StartKvo(scratch, options);
    }
    // True when the copy has opened its KVO.Cfg, that is, it is past the lock;
    // the test then holds the FIFO open for writing until Feed.
    bool Opened(int index) {
        int descriptor = open(Path("copy" + std::to_string(index) + "/KVO.Cfg").c_str(),
                              O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            return false;
        }
        held.push_back(descriptor);
        return true;
    }
    // Lets the copy that holds its KVO.Cfg open run on with the given text.
    void Feed(const std::string& text) {
        for (int descriptor : held) {
            (void)!write(descriptor, text.data(), text.size());
            close(descriptor);
        }
        held.clear();
    }
    // Waits until one of the copies (and only one) is past the lock.
    int WaitForOwner(const std::vector<int>& candidates) {
        for (int round = 0; round < 3000; ++round) {
            std::vector<int> past;
            for (int index : candidates) {
                if (Opened(index)) {
                    past.push_back(index);
                }
            }
            EXPECT_LE(past.size(), 1u) << "two copies past the lock at once";
            if (!past.empty()) {
                return past[0];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no copy got the lock";
        return -1;
    }
    std::vector<int> held;
};

TEST_F(Lock, OneCopyAloneCreatesAndReleases) {
    Write("KVO.Cfg", "");
    EXPECT_RUN(Run(), 0, RunOpening() + RunClosing(), "");
}

TEST_F(Lock, SecondCopyWaitsForTheFirstToRelease) {
    KvoProcess first = StartCopy(1);
    ASSERT_TRUE(WaitForOutput(first, Created, 5000));
    KvoProcess second = StartCopy(2);
    ASSERT_TRUE(WaitForOutput(second, Duplicate, 5000));
    ASSERT_TRUE(WaitForOutput(second, Duplicate + TimedOut, 8000));
    EXPECT_FALSE(Opened(2));
    ASSERT_EQ(WaitForOwner({1}), 1);
    Feed("");
    RunResult one = FinishKvo(first);
    EXPECT_EQ(RunOpening() + RunClosing(), one.Out);
    ASSERT_TRUE(WaitForOutput(second, Granted, 8000));
    ASSERT_EQ(WaitForOwner({2}), 2);
    Feed("");
    RunResult two = FinishKvo(second);
    EXPECT_EQ(Duplicate + TimedOut + Granted + RunClosing(), two.Out);
    EXPECT_EQ(0, one.ExitCode);
    EXPECT_EQ(0, two.ExitCode);
}

TEST_F(Lock, KilledOwnerIsReportedAndTheWaiterRuns) {
    KvoProcess first = StartCopy(1);
    ASSERT_EQ(WaitForOwner({1}), 1);
    KvoProcess second = StartCopy(2);
    // Its first timeout shows that it holds the semaphore open and requests it.
    ASSERT_TRUE(WaitForOutput(second, Duplicate + TimedOut, 8000));
    kill(first.Pid, SIGKILL);
    EXPECT_EQ(128 + SIGKILL, FinishKvo(first).ExitCode);
    Feed("");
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

TEST_F(Lock, OwnerEndingWithMinusOneIsReportedAsDied) {
    WriteHost(scratch, "1:100/10\n", "");
    KvoProcess first = StartCopy(1);
    ASSERT_EQ(WaitForOwner({1}), 1);
    KvoProcess second = StartCopy(2);
    ASSERT_TRUE(WaitForOutput(second, Duplicate + TimedOut, 8000));
    Feed("\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n\nN1\\\n"); // an empty NodeNumber: exit -1
    EXPECT_EQ(255, FinishKvo(first).ExitCode);
    ASSERT_TRUE(WaitForOutput(second, OwnerDied + Granted, 8000)) << second.Out;
    ASSERT_EQ(WaitForOwner({2}), 2);
    Feed("");
    EXPECT_EQ(Duplicate + TimedOut + OwnerDied + Granted + RunClosing(), FinishKvo(second).Out);
}

TEST_F(Lock, CopiesStartedTogetherRunOneAfterAnother) {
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
        Feed("");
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

} // namespace
