// The named mutex semaphores. Two handles in one process meet each other as
// two processes would: each handle is its own open file description.
#include "platform/semaphores.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char Name[] = "\\SEM32\\KVO.SEM";

// Each test works in a semaphore directory of its own, so one fixed name can serve them all
// without meeting what an earlier test left.
class Semaphores : public testing::Test {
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

// The last argument 1 makes the creator the owner without a request. Ownership is counted: the
// create and the one request make two, so two releases succeed and the third finds nothing to give
// back.
TEST_F(Semaphores, OneCreatorWinsAndOwnsAtOnce) {
    HMTX first = 0, second = 0;
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &first, 0, 1));
    EXPECT_EQ(DOS_ERROR_DUPLICATE_NAME, DosCreateMutexSem(Name, &second, 0, 1));
    EXPECT_EQ(0u, second);
    EXPECT_EQ(DOS_NO_ERROR, DosRequestMutexSem(first, 0)); // the owner's own request
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(first));
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(first));
    EXPECT_EQ(DOS_ERROR_NOT_OWNER, DosReleaseMutexSem(first));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(first));
}

TEST_F(Semaphores, WaiterGetsItWhenTheOwnerReleases) {
    HMTX owner = 0, waiter = 0;
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &owner, 0, 1));
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &waiter));
    auto start = std::chrono::steady_clock::now();
    // The wait has to last its full 100 ms before it gives up. Only the lower bound is checked,
    // since a busy machine may take longer.
    EXPECT_EQ(DOS_ERROR_TIMEOUT, DosRequestMutexSem(waiter, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // A handle that owns the semaphore cannot be closed. The refused close leaves it usable, as
    // the release after it shows.
    EXPECT_EQ(DOS_ERROR_SEM_BUSY, DosCloseMutexSem(owner));
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(owner));
    EXPECT_EQ(DOS_NO_ERROR, DosRequestMutexSem(waiter, 100));
    // The roles are now reversed: ownership goes with the handle and not with the process, so the
    // creator's own handle has to wait like any other.
    EXPECT_EQ(DOS_ERROR_TIMEOUT, DosRequestMutexSem(owner, 0));
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(waiter));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(waiter));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(owner));
}

// The name lives as long as some handle is open, whoever created it: closing the creator's handle
// changes nothing while the other one remains, and closing that one frees the name for a new
// create.
TEST_F(Semaphores, NameIsFreeOnceEveryHandleIsClosed) {
    HMTX owner = 0, other = 0;
    EXPECT_EQ(DOS_ERROR_SEM_NOT_FOUND, DosOpenMutexSem(Name, &other));
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &owner, 0, 1));
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &other));
    ASSERT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(owner));
    ASSERT_EQ(DOS_NO_ERROR, DosCloseMutexSem(owner));
    // Still open through the other handle: the name is in use.
    EXPECT_EQ(DOS_ERROR_DUPLICATE_NAME, DosCreateMutexSem(Name, &owner, 0, 1));
    ASSERT_EQ(DOS_NO_ERROR, DosCloseMutexSem(other));
    EXPECT_EQ(DOS_ERROR_SEM_NOT_FOUND, DosOpenMutexSem(Name, &other));
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &owner, 0, 1));
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(owner));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(owner));
}

TEST_F(Semaphores, OwnerDeathIsToldOnceToTheNextRequester) {
    // The child reports over the first pipe that it owns the semaphore, and the second keeps it
    // alive until the parent has seen a request time out.
    int ready[2], done[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(done));
    pid_t child = fork();
    if (child == 0) {
        HMTX owner = 0;
        // A failed create is reported as well, so the parent stops at its check of the byte
        // instead of waiting for an answer.
        char byte = DosCreateMutexSem(Name, &owner, 0, 1) == DOS_NO_ERROR ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(done[0], &byte, 1);
        // _exit skips the exit handlers and stream buffers the child has copied from the test
        // program.
        _exit(0); // ends owning it, without a release
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    ASSERT_EQ('y', byte);
    HMTX first = 0, second = 0;
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &first));
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &second));
    // The owner is still alive here, so this is an ordinary timeout and not yet the news of its
    // death.
    EXPECT_EQ(DOS_ERROR_TIMEOUT, DosRequestMutexSem(first, 50));
    ASSERT_EQ(1, write(done[1], "x", 1));
    // Once the child has been waited for, the system has closed its descriptors, so the next
    // request cannot come too early.
    waitpid(child, nullptr, 0);
    // The news does not bring ownership with it: the second handle gets the semaphore next without
    // a release by the first, and the first can later be closed without one.
    EXPECT_EQ(DOS_ERROR_SEM_OWNER_DIED, DosRequestMutexSem(first, 1000));
    EXPECT_EQ(DOS_NO_ERROR, DosRequestMutexSem(second, 1000)); // told once only
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(second));
    for (int descriptor : {ready[0], ready[1], done[0], done[1]}) {
        close(descriptor);
    }
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(first));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(second));
}

TEST_F(Semaphores, BadNamesAndHandles) {
    HMTX handle = 0;
    EXPECT_EQ(DOS_ERROR_INVALID_NAME, DosCreateMutexSem("KVO.SEM", &handle, 0, 1));
    EXPECT_EQ(DOS_ERROR_INVALID_NAME, DosCreateMutexSem("\\SEM32\\", &handle, 0, 1));
    EXPECT_EQ(DOS_ERROR_INVALID_NAME, DosCreateMutexSem("\\SEM32\\a/b", &handle, 0, 1));
    EXPECT_EQ(DOS_ERROR_INVALID_HANDLE, DosRequestMutexSem(0, 10));
    EXPECT_EQ(DOS_ERROR_INVALID_HANDLE, DosRequestMutexSem(12345, 10));
    EXPECT_EQ(DOS_ERROR_INVALID_HANDLE, DosReleaseMutexSem(0));
    EXPECT_EQ(DOS_ERROR_INVALID_HANDLE, DosCloseMutexSem(0));
}

TEST_F(Semaphores, LinkAtTheNameIsNotFollowed) {
    WriteFile(At(scratch, "victim"), "keep");
    ASSERT_EQ(0, symlink(At(scratch, "victim").c_str(), (scratch.Sem + "/KVO.SEM").c_str()));
    HMTX handle = 0;
    // Which error comes back is left open; what counts is that the create fails and the file
    // behind the link keeps its text.
    EXPECT_NE(DOS_NO_ERROR, DosCreateMutexSem(Name, &handle, 0, 1));
    EXPECT_EQ("keep", ReadFile(At(scratch, "victim")));
}

TEST_F(Semaphores, OthersHaveItOpenWhileAnotherHandleIsThere) {
    HMTX owner = 0, other = 0;
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &owner, 0, 1));
    // The asking handle does not count itself, so a sole owner gets 0. With two open, each sees
    // the other, whether it owns the semaphore or not.
    EXPECT_EQ(0, OthersHaveMutexSemOpen(owner));
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &other));
    EXPECT_EQ(1, OthersHaveMutexSemOpen(owner));
    EXPECT_EQ(1, OthersHaveMutexSemOpen(other));
    ASSERT_EQ(DOS_NO_ERROR, DosCloseMutexSem(other));
    EXPECT_EQ(0, OthersHaveMutexSemOpen(owner));
    EXPECT_EQ(1, OthersHaveMutexSemOpen(0)); // cannot tell
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(owner));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(owner));
}

// Another process's lock on the name's byte, held for good: nothing blocks,
// requests time out, and the handle works once that lock is gone.
TEST_F(Semaphores, ForeignLockOnTheNameMakesRequestsTimeOut) {
    std::string path = scratch.Sem + "/KVO.SEM";
    int foreign = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(foreign, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1000; // the existence byte
    lock.l_len = 1;
    // An OFD lock belongs to the open file description, so it stands against the handles below
    // although all are in one process. The call requires l_pid to be 0, which the empty
    // initializer sees to.
    ASSERT_EQ(0, fcntl(foreign, F_OFD_SETLK, &lock));
    HMTX handle = 0;
    // The locked byte alone makes the name count as in use, though no handle was ever opened for
    // it.
    EXPECT_EQ(DOS_ERROR_DUPLICATE_NAME, DosCreateMutexSem(Name, &handle, 0, 1));
    ASSERT_EQ(DOS_NO_ERROR, DosOpenMutexSem(Name, &handle));
    EXPECT_EQ(DOS_ERROR_TIMEOUT, DosRequestMutexSem(handle, 50));
    close(foreign);
    EXPECT_EQ(DOS_NO_ERROR, DosRequestMutexSem(handle, 50));
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(handle));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(handle));
}

TEST_F(Semaphores, OnlyARegularFileCarriesTheName) {
    std::string path = scratch.Sem + "/KVO.SEM";
    HMTX handle = 0;
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    EXPECT_EQ(22u, DosCreateMutexSem(Name, &handle, 0, 1)); // without blocking on it
    EXPECT_EQ(22u, DosOpenMutexSem(Name, &handle));
    // The FIFO has to go first, since mkdir fails on a name that exists.
    ASSERT_EQ(0, unlink(path.c_str()));
    ASSERT_EQ(0, mkdir(path.c_str(), 0700));
    EXPECT_EQ(21u, DosCreateMutexSem(Name, &handle, 0, 1));
    EXPECT_EQ(0u, handle);
}

// A second name of another file: the state byte written there would change
// that file, and whoever holds the other name could hold the lock.
TEST_F(Semaphores, FileWithASecondNameIsRefused) {
    std::string path = scratch.Sem + "/KVO.SEM";
    WriteFile(At(scratch, "victim"), "keep");
    // A hard link is a regular file like any other, so only its count of names, here two, gives it
    // away.
    ASSERT_EQ(0, link(At(scratch, "victim").c_str(), path.c_str()));
    HMTX handle = 0;
    EXPECT_EQ(static_cast<APIRET>(EMLINK), DosCreateMutexSem(Name, &handle, 0, 1));
    EXPECT_EQ(static_cast<APIRET>(EMLINK), DosOpenMutexSem(Name, &handle));
    EXPECT_EQ(0u, handle);
    EXPECT_EQ("keep", ReadFile(At(scratch, "victim")));
    ASSERT_EQ(0, unlink(At(scratch, "victim").c_str()));
    // The file is still there, yet the create succeeds: a file that no one has open does not
    // occupy the name.
    ASSERT_EQ(DOS_NO_ERROR, DosCreateMutexSem(Name, &handle, 0, 1)); // one name again
    EXPECT_EQ(DOS_NO_ERROR, DosReleaseMutexSem(handle));
    EXPECT_EQ(DOS_NO_ERROR, DosCloseMutexSem(handle));
}

} // namespace
