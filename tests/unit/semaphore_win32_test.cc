// The named mutex on Windows, where a mutex belongs to a thread: the waiter
// and the owner that ends holding it are threads of their own.
#include "platform/semaphores.h"
#include "scratch.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

const char Name[] = "\\SEM32\\KVO.SEM";

// The semaphore directory is part of what tells one mutex from another, as the last test shows, so
// a fresh one keeps each test's mutex apart.
class Win32Semaphores : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
        setenv("KVO_SEM_DIR", scratch.Sem.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KVO_SEM_DIR");
        RemoveScratch(scratch);
    }
    Scratch scratch;
};

// The waiter needs its own thread because Windows lets the owning thread take its mutex again at
// once, through whichever handle.
TEST_F(Win32Semaphores, WaiterGetsItWhenTheOwnerReleases) {
    HMTX owner = 0;
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &owner, 0, 1));
    APIRET before = 1, after = 1, againByOwner = 0;
    std::thread waiter([&] {
        HMTX handle = 0;
        ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &handle));
        before = DosRequestMutexSem(handle, 100);
        // Only a timeout leads to another try. Any other error ends the loop too, and the check
        // after the join then reports it.
        while ((after = DosRequestMutexSem(handle, 100)) == DOS_ERROR_TIMEOUT) {
        }
        againByOwner = 1;
        EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(handle));
        EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(handle));
    });
    while (before == 1) {
        std::this_thread::yield();
    }
    EXPECT_EQ(DOS_ERROR_SEM_BUSY, DosCloseMutexSem(owner));
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(owner));
    // The results are compared after the join, when the waiter has finished writing them.
    waiter.join();
    EXPECT_EQ(DOS_ERROR_TIMEOUT, before);
    EXPECT_EQ(DOS_NO_ERROR, after);
    EXPECT_EQ(1u, againByOwner);
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(owner));
}

TEST_F(Win32Semaphores, OwnerEndingHoldingItIsToldOnceToTheNextRequester) {
    HMTX first = 0, second = 0;
    std::thread owner([] {
        HMTX handle = 0;
        ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &handle, 0, 1));
        // Ends owning it, without a release; the handle stays open.
    });
    // The thread has to be over before the first request, or that would meet a living owner. The
    // handle it left open keeps the mutex in being, so the opens below still find the name.
    owner.join();
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &first));
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &second));
    EXPECT_EQ(DOS_ERROR_SEM_OWNER_DIED, DosRequestMutexSem(first, 1000));
    // This is the line that shows the first request took nothing: the second request comes from
    // the same thread and would succeed even if that thread already owned the mutex.
    EXPECT_EQ(DOS_ERROR_NOT_OWNER, DosReleaseMutexSem(first)); // it owns nothing
    EXPECT_EQ(DOS_NO_ERROR, DosRequestMutexSem(second, 1000)); // told once only
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(second));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(first));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(second));
}

TEST_F(Win32Semaphores, OthersHaveItOpenWhileAnotherHandleIsThere) {
    HMTX owner = 0, other = 0;
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &owner, 0, 1));
    EXPECT_EQ(0, OthersHaveMutexSemOpen(owner));
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &other));
    EXPECT_EQ(1, OthersHaveMutexSemOpen(owner));
    ASSERT_EQ(DOS_NO_ERROR, DosCloseMutexSem(other));
    EXPECT_EQ(0, OthersHaveMutexSemOpen(owner));
    // A handle that is none gets 1, the same answer as when others are there.
    EXPECT_EQ(1, OthersHaveMutexSemOpen(0));
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(owner));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(owner));
}

TEST_F(Win32Semaphores, SemaphoreDirectoryKeepsCopiesApart) {
    HMTX here = 0, there = 0;
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &here, 0, 1));
    // From here the same name means another mutex; otherwise the second create would report a
    // duplicate name. The test does not make this directory itself.
    setenv("KVO_SEM_DIR", (scratch.Root + "/elsewhere").c_str(), 1);
    EXPECT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &there, 0, 1));
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(there));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(there));
    // The first handle still works after the variable has changed, so it stays with the mutex it
    // was created for.
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(here));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(here));
}

} // namespace
