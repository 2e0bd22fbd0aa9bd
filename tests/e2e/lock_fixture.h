// Copies of kvo that meet at the lock. Each copy reads its KVO.Cfg from a
// FIFO, so a copy that has passed the lock waits there until the test lets it
// go on: the test sees exactly which copies are past the lock.
#pragma once

#include "host_fixture.h"

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

const std::string Banner = "KVO - Quarnel\n\nVersion: 1.0g\n";
const std::string Created = "Semaphore Creation Successful!\n";
const std::string Duplicate = Banner +
                              "Trying to Create Semaphore\n"
                              "Duplicate Semaphore Exist! Another copy is already running?\n";
const std::string TimedOut = "Didn't receive ownership, but waiting around.\n";
const std::string OwnerDied = "** Original Owner Died, Closing and ReOpening **\a\n";
const std::string Granted = "Ownership granted\n";

// True when out is what a copy prints that waited for the lock, saw one
// timeout line or more, and then ran with an empty node list.
inline bool WaitedAndRan(const std::string& out) {
    if (out.rfind(Duplicate + TimedOut, 0) != 0) {
        return false;
    }
    std::size_t at = Duplicate.size();
    while (out.compare(at, TimedOut.size(), TimedOut) == 0) {
        at += TimedOut.size();
    }
    return out.substr(at) == Granted + RunClosing();
}

class LockTest : public HostTest {
  protected:
    void TearDown() override {
        Drop();
        HostTest::TearDown();
    }
    // A copy whose current directory is the scratch tree's directory of that
    // name, with a FIFO for its KVO.Cfg (made unless it is there).
    KvoProcess StartIn(const std::string& name, RunOptions options = {}) {
        std::string directory = Path(name);
        if (!Exists(directory)) {
            MakeDirectory(directory);
            mkfifo((directory + "/KVO.Cfg").c_str(), 0600);
        }
        options.Directory = directory;
        return StartKvo(scratch, options);
    }
    KvoProcess StartCopy(int index, RunOptions options = {}) {
        return StartIn(CopyName(index), options);
    }
    // True when a copy has opened the KVO.Cfg of that directory, that is, it is
    // past the lock; the test then holds the FIFO open for writing until Feed.
    bool OpenedIn(const std::string& name) {
        int descriptor = open(Path(name + "/KVO.Cfg").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            return false;
        }
        held.push_back(descriptor);
        return true;
    }
    bool Opened(int index) {
        return OpenedIn(CopyName(index));
    }
    // Lets every copy whose KVO.Cfg the test holds open run on with the text.
    void Feed(const std::string& text) {
        for (int descriptor : held) {
            (void)!write(descriptor, text.data(), text.size());
            close(descriptor);
        }
        held.clear();
    }
    // Lets go of the KVO.Cfg held open without writing (its reader is gone).
    void Drop() {
        for (int descriptor : held) {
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
    static std::string CopyName(int index) {
        return "copy" + std::to_string(index);
    }
    std::vector<int> held;
};
