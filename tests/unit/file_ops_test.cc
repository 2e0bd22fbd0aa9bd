// Copy, move, existence test and base names.
#include "console_capture.h"
#include "platform/files.h"
#include "platform/posix/path.h"
#include "scratch.h"
#include "xfer/file_ops.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A directory of its own on the memory file system, for the tests of large
// files. Copies of the suite that run side by side take turns (a lock on
// /dev/shm itself, so that nothing is left there), the free space is looked at once the turn has
// come, and the directory goes with the object, whatever the test's assertions did.
class MemoryArea {
  public:
    // The object is complete even when it cannot be used: each early return leaves Path empty and
    // sets Reason, and the destructor still gives the lock back. The caller asks for more than its
    // file takes, such as 256 MiB for a file of 200 MiB.
    explicit MemoryArea(unsigned long long bytes) {
        lock = open("/dev/shm", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Waits here until any other holder has closed its descriptor, which is why the space is
        // measured only afterwards.
        if (lock < 0 || flock(lock, LOCK_EX) != 0) {
            Reason = "/dev/shm cannot be used: " + std::string(std::strerror(errno));
            return;
        }
        struct statvfs room;
        // Counts the blocks open to ordinary users. A failed statvfs counts as no space, so the
        // test is skipped rather than run blind.
        unsigned long long free =
            statvfs("/dev/shm", &room) == 0
                ? static_cast<unsigned long long>(room.f_bavail) * room.f_frsize
                : 0;
        if (free < bytes) {
            Reason = "/dev/shm has " + std::to_string(free >> 20) + " MiB free, the test needs " +
                     std::to_string(bytes >> 20) + " MiB";
            return;
        }
        // An array and not a pointer to a literal, since mkdtemp writes the final name over the
        // X's.
        char pattern[] = "/dev/shm/kvo-test-large-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            Reason = "no directory in /dev/shm: " + std::string(std::strerror(errno));
            return;
        }
        Path = pattern;
    }
    // The tree goes before the lock, so the next holder finds the space free again when it
    // measures.
    ~MemoryArea() {
        if (!Path.empty()) {
            RemoveTree(Path);
        }
        if (lock >= 0) {
            close(lock); // ends the turn
        }
    }
    // A copy would remove the same directory and close the same descriptor a second time.
    MemoryArea(const MemoryArea&) = delete;
    MemoryArea& operator=(const MemoryArea&) = delete;
    bool Ready() const {
        return !Path.empty();
    }
    std::string Path;   // the directory, empty when the test cannot run
    std::string Reason; // why not

  private:
    int lock = -1;
};

// Every path of these tests is taken from KVO_ROOT, the scratch root.
class FileOps : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
        setenv("KVO_ROOT", scratch.Root.c_str(), 1);
        PlatformReadRoots();
        MakeDirectory(At(scratch, "in"));
        MakeDirectory(At(scratch, "out"));
    }
    void TearDown() override {
        unsetenv("KVO_ROOT");
        // Set by some tests only, but cleared here for all of them, since a failed assertion or a
        // skip leaves the test body early.
        unsetenv("KVO_DRIVE_S");
        PlatformReadRoots();
        RemoveScratch(scratch);
    }
    std::string Path(const std::string& relative) {
        return At(scratch, relative);
    }
    Scratch scratch;
};

// A link is told by the name it finally leads to: through a chain of links,
// relative ones from their own directory, a directory link on the way
// resolved by the system.
TEST_F(FileOps, FinalEntryOfALinkIsTheNameItLeadsTo) {
    WriteFile(Path("out/target"), "a list");
    MakeDirectory(Path("links"));
    ASSERT_EQ(0, symlink(Path("out/target").c_str(), Path("links/absolute").c_str()));
    // first leads to second, which leads to ../out/target. The last step holds only if it is taken
    // from links, where second lies.
    ASSERT_EQ(0, symlink("second", Path("links/first").c_str()));
    ASSERT_EQ(0, symlink("../out/target", Path("links/second").c_str()));
    ASSERT_EQ(0, symlink(Path("out").c_str(), Path("outlink").c_str()));
    ASSERT_EQ(0, symlink("../outlink/target", Path("links/through").c_str()));
    // The identity expected is that of out, where the target lies, and not that of links or
    // outlink.
    struct stat out;
    ASSERT_EQ(0, stat(Path("out").c_str(), &out));
    for (const char* link : {"\\links\\absolute", "\\links\\first", "\\links\\through"}) {
        // Reset for each link, so that a value left by the one before cannot pass for a result.
        PlatformIdentity directory = {0, 0};
        char name[64] = "";
        int throughLink = 0;
        EXPECT_EQ(0u, PlatformFinalEntry(link, &directory, name, sizeof name, &throughLink))
            << link;
        EXPECT_EQ(1, throughLink) << link;
        EXPECT_STREQ("target", name) << link;
        EXPECT_EQ(static_cast<std::uint64_t>(out.st_ino), directory.Number) << link;
        EXPECT_EQ(static_cast<std::uint64_t>(out.st_dev), directory.Device) << link;
    }
    PlatformIdentity directory = {0, 0};
    char name[64] = "";
    // Starts at 1, so that the call has to write the 0 itself.
    int throughLink = 1;
    EXPECT_EQ(0u, PlatformFinalEntry("\\out\\target", &directory, name, sizeof name, &throughLink));
    EXPECT_EQ(0, throughLink); // no link: nothing more is told
    ASSERT_EQ(0, symlink("nowhere", Path("links/dangling").c_str()));
    EXPECT_EQ(static_cast<APIRET>(ENOENT),
              PlatformFinalEntry("\\links\\dangling", &directory, name, sizeof name, &throughLink));
    EXPECT_EQ(0, throughLink);
    // This link names itself, so following it never reaches a file and must end in ELOOP.
    ASSERT_EQ(0, symlink("loop", Path("links/loop").c_str()));
    EXPECT_EQ(static_cast<APIRET>(ELOOP),
              PlatformFinalEntry("\\links\\loop", &directory, name, sizeof name, &throughLink));
}

TEST_F(FileOps, MoveOntoAnExistingTargetReplacesIt) {
    WriteFile(Path("in/mail"), "new mail");
    WriteFile(Path("out/mail"), "old mail");
    ConsoleCapture console;
    // FileMove returns 1 for success, while FileCopy returns a code in which 0 is success.
    EXPECT_EQ(1, FileMove("\\in\\mail", "\\out\\mail"));
    EXPECT_EQ("Moved: \\in\\mail => \\out\\mail\n", console.Both());
    EXPECT_EQ("new mail", ReadFile(Path("out/mail")));
    EXPECT_FALSE(Exists(Path("in/mail")));
}

TEST_F(FileOps, MoveFromAMissingSourceReportsTheCopyCode) {
    ConsoleCapture console;
    EXPECT_EQ(0, FileMove("\\in\\none", "\\out\\none"));
    // Both shows the two streams in order, with standard error in [err:...]. The messages on
    // standard output name the paths as the caller gave them, while the copy's error line names
    // the native ones.
    EXPECT_EQ("Cannot move file: \\in\\none to \\out\\none\n[err:Cannot move file!\a\n]"
              "DosCopy Error: return code = " +
                  std::to_string(PlatformCode(CONDITION_MISSING)) + "\n[err:  Copying " +
                  Path("in/none") + " to " + Path("out/none") + ": No such file or directory\n]",
              console.Both());
    // A failed move must not leave an empty or partial target behind.
    EXPECT_EQ("", ListDirectory(Path("out")));
}

TEST_F(FileOps, MoveIntoAMissingDirectoryKeepsTheSource) {
    WriteFile(Path("in/mail"), "mail");
    ConsoleCapture console;
    EXPECT_EQ(0, FileMove("\\in\\mail", "\\nowhere\\mail"));
    EXPECT_NE(std::string::npos,
              console.Out().find("DosCopy Error: return code = " +
                                 std::to_string(PlatformCode(CONDITION_MISSING)) + "\n"));
    EXPECT_EQ("mail", ReadFile(Path("in/mail")));
}

TEST_F(FileOps, CopyOntoTheSourceItselfIsRefusedByEveryPathForm) {
    WriteFile(Path("in/mail"), "precious");
    // The hard link is a second name of the same file, so comparing path texts cannot tell that
    // source and target are one.
    ASSERT_EQ(0, link(Path("in/mail").c_str(), Path("in/hardlink").c_str()));
    ASSERT_EQ(0, symlink(Path("in/mail").c_str(), Path("out/symlink").c_str()));
    const char* forms[] = {"\\in\\mail",     "\\in\\.\\mail", "\\out\\..\\in\\mail",
                           "\\in\\\\mail",   "\\\\in\\mail",  "in\\..\\in\\mail",
                           "\\in\\hardlink", "\\out\\symlink"};
    // The form without a leading backslash is taken from the current directory, which must be the
    // root for it to reach the same file.
    ASSERT_EQ(0, chdir(scratch.Root.c_str()));
    for (const char* form : forms) {
        EXPECT_NE(0u, FileCopy("\\in\\mail", form)) << form;
        ConsoleCapture console;
        EXPECT_EQ(0, FileMove("\\in\\mail", form)) << form;
        EXPECT_EQ("precious", ReadFile(Path("in/mail"))) << form;
    }
    // The refused copies left both links in place and no temporary file beside them.
    EXPECT_EQ("hardlink mail", ListDirectory(Path("in")));
    EXPECT_EQ("symlink", ListDirectory(Path("out")));
}

TEST_F(FileOps, LinkAtTheTargetIsReplacedNotWrittenThrough) {
    WriteFile(Path("in/mail"), "mail");
    WriteFile(Path("victim"), "untouched");
    ASSERT_EQ(0, symlink(Path("victim").c_str(), Path("out/mail").c_str()));
    EXPECT_EQ(0u, FileCopy("\\in\\mail", "\\out\\mail"));
    struct stat status;
    // lstat looks at the entry itself; stat would follow a link that was still there and report a
    // regular file all the same.
    ASSERT_EQ(0, lstat(Path("out/mail").c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ("mail", ReadFile(Path("out/mail")));
    EXPECT_EQ("untouched", ReadFile(Path("victim")));
}

TEST_F(FileOps, CopyKeepsModeAndTimeAndLeavesNoTemporaryFile) {
    WriteFile(Path("in/mail"), "mail");
    chmod(Path("in/mail").c_str(), 0640);
    // The first entry is the access time, the second the modification time. Its 500 nanoseconds
    // would be lost in a copy that keeps whole seconds.
    struct timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, Path("in/mail").c_str(), times, 0));
    EXPECT_EQ(0u, FileCopy("\\in\\mail", "\\out\\copy"));
    struct stat status;
    ASSERT_EQ(0, stat(Path("out/copy").c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);
    EXPECT_EQ(1234567890, status.st_mtim.tv_sec);
    EXPECT_EQ(500, status.st_mtim.tv_nsec);
    EXPECT_EQ("copy", ListDirectory(Path("out")));
}

TEST_F(FileOps, CopyRefusesDirectoriesAndSpecialFilesWithoutHarm) {
    WriteFile(Path("out/mail"), "existing");
    MakeDirectory(Path("in/folder"));
    ASSERT_EQ(0, mkfifo(Path("in/fifo").c_str(), 0600));
    // The target already exists, so this also shows that a refused source is noticed before the
    // target is replaced.
    EXPECT_EQ(PlatformCode(CONDITION_IS_DIRECTORY), FileCopy("\\in\\folder", "\\out\\mail"));
    EXPECT_NE(0u, FileCopy("\\in\\fifo", "\\out\\mail")); // never waits for a writer
    EXPECT_EQ("existing", ReadFile(Path("out/mail")));
    WriteFile(Path("in/mail"), "mail");
    MakeDirectory(Path("out/taken"));
    EXPECT_EQ(PlatformCode(CONDITION_IS_DIRECTORY), FileCopy("\\in\\mail", "\\out\\taken"));
    EXPECT_EQ("mail taken", ListDirectory(Path("out")));
}

TEST_F(FileOps, LargeFileCrossesFileSystemsBitForBit) {
    // /dev/shm is a tmpfs, the scratch tree usually is not: the kernel copy or
    // the plain loop has to carry the data across.
    MemoryArea shm(256ull << 20);
    if (!shm.Ready()) {
        GTEST_SKIP() << shm.Reason;
    }
    std::string data(200u << 20, 0);
    // Marks both ends of every 4096-byte page. The first byte is the page number, which starts
    // over after 256 pages, or 1 MiB; the last byte is the MiB number, which then goes up by one.
    // At 1048576 the pair is 0 and 1, so no two pages in the 200 MiB are alike and a swapped or
    // missing page shows.
    for (std::size_t at = 0; at < data.size(); at += 4096) {
        data[at] = static_cast<char>(at >> 12);
        data[at + 4095] = static_cast<char>(at >> 20);
    }
    WriteFile(shm.Path + "/big", data);
    chmod((shm.Path + "/big").c_str(), 0604);
    // Makes S: the memory file system while \out stays in the scratch tree, so the move has to go
    // from one to the other.
    setenv("KVO_DRIVE_S", shm.Path.c_str(), 1);
    PlatformReadRoots();
    ConsoleCapture console;
    EXPECT_EQ(1, FileMove("S:\\big", "\\out\\big"));
    EXPECT_FALSE(Exists(shm.Path + "/big"));
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the 200 MiB strings on a mismatch.
    EXPECT_TRUE(ReadFile(Path("out/big")) == data);
    struct stat status;
    ASSERT_EQ(0, stat(Path("out/big").c_str(), &status));
    EXPECT_EQ(0604u, status.st_mode & 07777);
}

TEST_F(FileOps, FileOver4GiBCopiesWhole) {
    // Sparse on a memory file system: the data sits at both ends, past 4 GiB.
    // The copy costs 4 GiB of memory; the sanitizer build, which may run at
    // the same time, leaves it to this one.
#ifdef KVO_SANITIZED
    GTEST_SKIP() << "run by the ordinary build";
#endif
    MemoryArea shm(10ull << 30);
    if (!shm.Ready()) {
        GTEST_SKIP() << shm.Reason;
    }
    // That is 4296015872 bytes. Cut to 32 bits it would be 1048576, so a copy that kept its size
    // or offsets in 32 bits would come out short.
    const long long size = (4ll << 30) + (1ll << 20);
    int descriptor = open((shm.Path + "/big").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(5, pwrite(descriptor, "first", 5, 0));
    // Writing the last four bytes at size - 4 sets the length and leaves a hole in between.
    ASSERT_EQ(4, pwrite(descriptor, "last", 4, size - 4));
    close(descriptor);
    setenv("KVO_DRIVE_S", shm.Path.c_str(), 1);
    PlatformReadRoots();
    EXPECT_EQ(0u, FileCopy("S:\\big", "S:\\copy"));
    struct stat status;
    ASSERT_EQ(0, stat((shm.Path + "/copy").c_str(), &status));
    EXPECT_EQ(size, status.st_size);
    // The fifth byte stays zero and ends the string after the four bytes read.
    char end[5] = "";
    descriptor = open((shm.Path + "/copy").c_str(), O_RDONLY);
    EXPECT_EQ(4, pread(descriptor, end, 4, size - 4));
    close(descriptor);
    EXPECT_STREQ("last", end);
}

TEST_F(FileOps, FileExistsSaysSoOnOneLine) {
    // An empty file still counts as existing.
    WriteFile(Path("in/mail"), "");
    ConsoleCapture console;
    EXPECT_EQ(1, FileExists("\\in\\mail"));
    EXPECT_EQ(0, FileExists("\\in\\none"));
    EXPECT_EQ(0, FileExists("\\in")); // a directory counts as missing
    EXPECT_EQ(0, FileExists(""));
    EXPECT_EQ("File: \\in\\mail Exist.\nFile: \\in\\none Does Not Exist.\n"
              "File: \\in Does Not Exist.\nFile:  Does Not Exist.\n",
              console.Out());
}

TEST_F(FileOps, DriveLettersOfEitherCaseNameTheirDirectory) {
    MakeDirectory(Path("drive"));
    // Both places hold a file named mail with different text, so a copy from the wrong drive shows
    // in the content.
    WriteFile(Path("drive/mail"), "on drive S");
    WriteFile(Path("mail"), "on the current drive");
    setenv("KVO_DRIVE_S", Path("drive").c_str(), 1);
    PlatformReadRoots();
    struct Case {
        const char* Form;
        const char* Native;
    };
    // S: in either case leads to the directory in KVO_DRIVE_S, with or without a backslash after
    // the colon. C: and no letter at all both lead to the root in KVO_ROOT.
    const Case cases[] = {
        {"S:\\mail", "drive/mail"}, {"s:\\mail", "drive/mail"}, {"s:mail", "drive/mail"},
        {"C:\\mail", "mail"},       {"c:mail", "mail"},         {"\\mail", "mail"},
    };
    for (const Case& each : cases) {
        char native[NATIVE_PATH_SIZE];
        ASSERT_EQ(0, TranslatePath(each.Form, native, sizeof native)) << each.Form;
        EXPECT_EQ(Path(each.Native), native) << each.Form;
    }
    ASSERT_EQ(0, chdir(Path("out").c_str())); // relative forms must not find them
    ConsoleCapture console;
    EXPECT_EQ(1, FileExists("s:\\mail"));
    EXPECT_EQ(0u, FileCopy("s:mail", "\\out\\copy"));
    EXPECT_EQ("on drive S", ReadFile(Path("out/copy")));
    // Leaves the scratch tree before TearDown removes it.
    EXPECT_EQ(0, chdir("/"));
}

// A scope guard: the file goes however the test ends.
struct RemovedAtEnd {
    std::string Path;
    ~RemovedAtEnd() {
        if (!Path.empty()) {
            unlink(Path.c_str());
        }
    }
};

TEST_F(FileOps, WithoutARootSetTheSystemsRootIsTheDrivesRoot) {
    unsetenv("KVO_ROOT");
    PlatformReadRoots();
    for (const char* form : {"\\Morlo\\System\\Addresses", "C:\\Morlo\\System\\Addresses",
                             "c:Morlo\\System\\Addresses"}) {
        char native[NATIVE_PATH_SIZE];
        ASSERT_EQ(0, TranslatePath(form, native, sizeof native)) << form;
        EXPECT_STREQ("/Morlo/System/Addresses", native) << form;
    }
    // One real file right under /, of a name of its own.
    char name[] = "/kvo-test-root-XXXXXX";
    int descriptor = mkstemp(name);
    if (descriptor < 0) {
        GTEST_SKIP() << "no file can be made in /: " << std::strerror(errno);
    }
    // Made after mkstemp has filled in the name and before the first assertion that could end the
    // test early.
    RemovedAtEnd guard{name};
    close(descriptor);
    ASSERT_EQ(0, chdir(Path("out").c_str()));
    ConsoleCapture console;
    // Skips the leading slash, so that the name can follow a backslash here and a bare drive
    // letter below.
    EXPECT_EQ(1, FileExists(("\\" + std::string(name + 1)).c_str()));
    EXPECT_EQ(1, FileExists(("C:" + std::string(name + 1)).c_str()));
    EXPECT_EQ(0, chdir("/"));
}

// The old list after its replacement: a writer that opens it through another
// link breaks the read lease. The signal that the break sends does not end the
// holder, which then tells of the writer; the writer's open goes through once
// the holder lets the lease go.
TEST_F(FileOps, ReadLeaseBrokenThroughAnotherLinkTellsOfTheWriter) {
    WriteFile(Path("in/list"), "old list\r\n");
    ASSERT_EQ(0, link(Path("in/list").c_str(), Path("in/other").c_str()));
    // Carries one byte from the child: y once it holds the lease, n if it got none.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t holder = fork();
    // The child leaves through _exit on each path, so it neither goes on with the test run nor
    // removes the scratch tree that the parent still uses.
    if (holder == 0) {
        // 2: no lease to be had here; 3: the break went untold.
        PlatformFile old;
        char leased = PlatformOpenRead("\\in\\list", &old) == 0 && PlatformWaitNoWriters(old, 200)
                          ? 'y'
                          : 'n';
        (void)!write(ready[1], &leased, 1);
        if (leased != 'y') {
            _exit(2);
        }
        // Looks about once a millisecond, up to 10000 times, so a break that is never told ends
        // the child after some ten seconds instead of hanging the test.
        for (int waited = 0; waited < 10000 && PlatformStillNoWriters(old); ++waited) {
            usleep(1000);
        }
        int told = !PlatformStillNoWriters(old);
        // The writer's open in the parent waits for this. The answer is taken before, while the
        // lease still stands.
        PlatformEndNoWriters(old);
        _exit(told ? 0 : 3);
    }
    // With the parent's write end closed, a child that dies without writing makes the read return
    // 0 instead of blocking for good.
    close(ready[1]);
    char leased = 0;
    ASSERT_EQ(1, read(ready[0], &leased, 1));
    close(ready[0]);
    // Opened only when the lease is held; this open is what breaks it, and it blocks until the
    // child lets go.
    int writer = leased == 'y' ? open(Path("in/other").c_str(), O_WRONLY | O_APPEND) : -1;
    if (writer >= 0) {
        EXPECT_EQ(10, write(writer, "late line\n", 10));
        close(writer);
    }
    int status = 0;
    // The child is waited for before any skip, so none is left behind.
    ASSERT_EQ(holder, waitpid(holder, &status, 0));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "the scratch tree's file system grants no read lease";
    }
    EXPECT_FALSE(WIFSIGNALED(status)) << "the holder ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer went untold";
    // The line written late must be in the old file, after what it held before.
    EXPECT_EQ("old list\r\nlate line\n", ReadFile(Path("in/list")));
}

TEST(TakeBaseName, OnlyTheBackslashSeparates) {
    // Printed is empty where the path has no backslash: the base name is then the whole path and
    // nothing is shown. A path that ends in a backslash has an empty base name, shown as a bare
    // line end.
    struct Case {
        const char* Path;
        const char* Base;
        const char* Printed;
    };
    const Case cases[] = {
        {"C:\\NODES\\N1\\ff9c0005.MO0", "ff9c0005.MO0", "ff9c0005.MO0\n"},
        {"C:\\NODES\\N1\\", "", "\n"},
        {"plain.zip", "plain.zip", ""},
        {"C:plain.zip", "C:plain.zip", ""},
        {"/unix/style/name", "/unix/style/name", ""},
        {"a\\b/c", "b/c", "b/c\n"},
    };
    for (const Case& each : cases) {
        ConsoleCapture console;
        char base[100];
        EXPECT_EQ(1, TakeBaseName(each.Path, base, sizeof base));
        EXPECT_STREQ(each.Base, base) << each.Path;
        EXPECT_EQ(each.Printed, console.Out()) << each.Path;
    }
    ConsoleCapture console;
    char base[100];
    // 100 letters and the terminator need 101 bytes, one more than base holds. The call must then
    // return 0 and leave an empty string, not a shortened name.
    EXPECT_EQ(0, TakeBaseName(("x\\" + std::string(100, 'b')).c_str(), base, sizeof base));
    EXPECT_STREQ("", base);
}

} // namespace
