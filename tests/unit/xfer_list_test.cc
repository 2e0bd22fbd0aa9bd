// Appending to a node's transfer list.
#include "console_capture.h"
#include "platform/files.h"
#include "scratch.h"
#include "test_env.h"
#include "xfer/xfer_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The same list in two forms: below the scratch root for the test's own reads and writes, and as
// the program prints it, which is the record's OutboundPrefix, then "h." and its NodeNumber.
const char ListPath[] = "Morlo/Outbound/h.1.200.5";
const char ListName[] = "\\Morlo\\Outbound\\h.1.200.5";
const char Bundle[] = "\\Morlo\\Nodes\\N1\\ff9c0005.MO0";

// Runs AddToXferList against a scratch root, with a record that carries just the outbound prefix
// and the node number. Add returns the console output and List the bytes of the file, so a test
// can compare both effects of one call.
class AddToXferListTest : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
        setenv("KVO_ROOT", scratch.Root.c_str(), 1);
        PlatformReadRoots();
        MakeDirectory(At(scratch, "Morlo/Outbound"));
        // Clears the whole record first, so that the fields not set below hold zeros instead of
        // leftover bytes.
        std::memset(&record, 0, sizeof record);
        std::strcpy(record.OutboundPrefix, "\\Morlo\\Outbound\\");
        std::strcpy(record.NodeNumber, "1.200.5");
    }
    void TearDown() override {
        unsetenv("KVO_ROOT");
        PlatformReadRoots();
        RemoveScratch(scratch);
    }
    // Appends the path; returns what was printed.
    std::string Add(const std::string& path) {
        ConsoleCapture console;
        (void)AddToXferList(path.c_str(), record); // the tests look at what it printed and wrote
        return console.Both();
    }
    std::string List() {
        return ReadFile(At(scratch, ListPath));
    }
    Scratch scratch;
    UserFile record;
};

std::string Writing(const std::string& path) {
    return "Writing: " + path + " to file " + ListName + "\n";
}

TEST_F(AddToXferListTest, CreatesAMissingList) {
    EXPECT_EQ(Writing(Bundle), Add(Bundle));
    EXPECT_EQ(std::string(Bundle) + "\r\n", List());
}

// A path counts as listed when it occurs anywhere in a line with the same letter case, even inside
// a longer name. An append first ends an unfinished last line and drops a final Ctrl-Z, but leaves
// the other bytes alone.
TEST_F(AddToXferListTest, AppendsWhenNoLineContainsThePath) {
    struct Case {
        const char* Name;
        std::string Before;
        std::string After; // empty: unchanged and nothing printed
    };
    const std::string line = std::string(Bundle) + "\r\n";
    // In the last case 280 filler characters precede the 28 of the path. A piece of 299 ends after
    // 19 of them and the other 9 fall into the next piece, so the path is not found and is
    // appended again.
    const Case cases[] = {
        {"empty list", "", line},
        {"other entries", "^C:\\other\r\n", "^C:\\other\r\n" + line},
        {"bare line", "x\r\n" + line, ""},
        {"marked line", "^" + line, ""},
        {"inside a longer line", "D:\\copy" + std::string(Bundle) + ".bak\r\n", ""},
        {"last line without line end", "x\r\n" + std::string(Bundle), ""},
        {"other letter case", "\\MORLO\\NODES\\N1\\FF9C0005.MO0\r\n",
         "\\MORLO\\NODES\\N1\\FF9C0005.MO0\r\n" + line},
        {"no final line end", "^C:\\other", "^C:\\other\r\n" + line},
        {"LF line ends", "^C:\\other\n", "^C:\\other\n" + line},
        {"final Ctrl-Z", "^C:\\other\r\n\x1a", "^C:\\other\r\n" + line},
        {"Ctrl-Z inside", "^C:\\o\x1ar\r\n", "^C:\\o\x1ar\r\n" + line},
        {"straddles two pieces of 299", std::string(280, 'p') + Bundle + "\r\n",
         std::string(280, 'p') + Bundle + "\r\n" + line},
    };
    for (const Case& each : cases) {
        WriteFile(At(scratch, ListPath), each.Before);
        std::string printed = Add(Bundle);
        // Empty can stand for "unchanged" because a list that was appended to is never empty.
        if (each.After.empty()) {
            EXPECT_EQ("", printed) << each.Name;
            EXPECT_EQ(each.Before, List()) << each.Name;
        } else {
            EXPECT_EQ(Writing(Bundle), printed) << each.Name;
            EXPECT_EQ(each.After, List()) << each.Name;
        }
    }
}

TEST_F(AddToXferListTest, UnreadableListIsAppendedToNeverEmptied) {
#ifdef _WIN32
    GTEST_SKIP() << "a write-only file needs POSIX permission bits and a run as nobody";
#else
    // The list may be written but not read; root reads anyway, so the append
    // runs as nobody, who owns the list, in a child process.
    WriteFile(At(scratch, ListPath), "^C:\\waiting\r\n");
    const passwd* nobody = getpwnam("nobody");
    // Without root the list already belongs to the user running the test, and the mode set below
    // is enough to stop reads.
    bool privileged = geteuid() == 0;
    if (privileged) {
        ASSERT_NE(nullptr, nobody);
        ASSERT_EQ(0, chown(At(scratch, ListPath).c_str(), nobody->pw_uid, nobody->pw_gid));
    }
    chmod(At(scratch, ListPath).c_str(), 0200); // write only
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The user goes last: once setuid has given up root, the groups could no longer be
        // changed.
        if (privileged && (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                           setuid(nobody->pw_uid) != 0)) {
            _exit(2);
        }
        if (access(At(scratch, ListPath).c_str(), R_OK) == 0) {
            _exit(3); // the list can be read after all
        }
        // Leaves by _exit so that the child never reaches TearDown, which would remove the scratch
        // directory the parent still needs. The result travels in the exit status, since the
        // parent does not see expectations that fail in the child.
        _exit(Add(Bundle) == Writing(Bundle) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: other output; 2: no user change; 3: readable";
    // List reads the file in the parent, which needs the read permission back when it is not root.
    chmod(At(scratch, ListPath).c_str(), 0600);
    EXPECT_EQ("^C:\\waiting\r\n" + std::string(Bundle) + "\r\n", List());
#endif
}

TEST_F(AddToXferListTest, ListThatCannotBeWrittenIsReportedAllTheSame) {
    // This directory is never made, so no list can be created in it. The line is printed even so,
    // and only the returned code tells of the failure.
    std::strcpy(record.OutboundPrefix, "\\Morlo\\Missing\\");
    ConsoleCapture console;
    EXPECT_NE(0u, AddToXferList(Bundle, record));
    EXPECT_EQ("Writing: " + std::string(Bundle) + " to file \\Morlo\\Missing\\h.1.200.5\n",
              console.Out());
    std::strcpy(record.OutboundPrefix, "\\Morlo\\Outbound\\");
    MakeDirectory(At(scratch, ListPath)); // a directory under the list's name
    EXPECT_EQ(Writing(Bundle), Add(Bundle));
    // Nothing was created inside the directory that stands in the list's place.
    EXPECT_EQ("", ListDirectory(At(scratch, ListPath)));
}

} // namespace
