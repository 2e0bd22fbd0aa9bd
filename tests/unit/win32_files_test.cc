// The Windows forms of the file promises: the copy refuses the source itself
// by any form of its path (letter case, a hard link), keeps the time and the
// attributes, leaves no temporary file, and refuses directories.
#include "console_capture.h"
#include "platform/files.h"
#include "scratch.h"
#include "test_env.h"
#include "xfer/file_ops.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Gives each test its own scratch tree with the directories in and out, and makes KVO_ROOT name
// it. The code under test gets paths such as \in\mail that resolve below that root, while Path
// gives the real location for direct Windows calls and checks.
class Win32Files : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
        setenv("KVO_ROOT", scratch.Root.c_str(), 1);
        // Follows each change of the environment, since the roots are taken over by this call.
        PlatformReadRoots();
        MakeDirectory(Path("in"));
        MakeDirectory(Path("out"));
    }
    void TearDown() override {
        unsetenv("KVO_ROOT");
        PlatformReadRoots();
        RemoveScratch(scratch);
    }
    std::string Path(const std::string& relative) const {
        return At(scratch, relative);
    }
    Scratch scratch;
};

TEST_F(Win32Files, CopyOntoTheSourceItselfIsRefusedByEveryPathForm) {
    WriteFile(Path("in/mail"), "precious");
    // A second name for the same file: no comparison of path text can match it to mail.
    ASSERT_TRUE(CreateHardLinkA(Path("in/hardlink").c_str(), Path("in/mail").c_str(), nullptr));
    const char* forms[] = {"\\in\\mail",   "\\IN\\MAIL", "\\in\\.\\mail", "\\out\\..\\in\\mail",
                           "\\in\\\\mail", "\\in/mail",  "\\in\\hardlink"};
    for (const char* form : forms) {
        // FileCopy refuses with a nonzero code, FileMove with 0, so both expectations mean a
        // refusal.
        EXPECT_NE(0u, FileCopy("\\in\\mail", form)) << form;
        ConsoleCapture console;
        EXPECT_EQ(0, FileMove("\\in\\mail", form)) << form;
        // Checked for each form, because every one leads to the only copy of the data: truncating
        // the target or deleting the source would lose it.
        EXPECT_EQ("precious", ReadFile(Path("in/mail"))) << form;
    }
    EXPECT_EQ("hardlink mail", ListDirectory(Path("in")));
    EXPECT_EQ("", ListDirectory(Path("out")));
}

TEST_F(Win32Files, CopyKeepsTimeAndReadOnlyAndLeavesNoTemporaryFile) {
    WriteFile(Path("in/mail"), "mail");
    HANDLE file = CreateFileA(Path("in/mail").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    // The low half comes first. The value lies in the year 2000, so a copy stamped with the
    // current time would fail the comparison.
    FILETIME written = {0x12345678u, 0x01C00000u};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
    ASSERT_TRUE(SetFileAttributesA(Path("in/mail").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0u, FileCopy("\\in\\mail", "\\out\\copy"));
    WIN32_FILE_ATTRIBUTE_DATA copy;
    ASSERT_TRUE(GetFileAttributesExA(Path("out/copy").c_str(), GetFileExInfoStandard, &copy));
    EXPECT_TRUE(copy.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, CompareFileTime(&written, &copy.ftLastWriteTime));
    EXPECT_EQ("mail", ReadFile(Path("out/copy")));
    EXPECT_EQ("copy", ListDirectory(Path("out")));
}

TEST_F(Win32Files, CopyReplacesTheTargetAndRefusesDirectories) {
    WriteFile(Path("in/mail"), "new");
    WriteFile(Path("out/mail"), "old");
    EXPECT_EQ(0u, FileCopy("\\in\\mail", "\\out\\mail"));
    EXPECT_EQ("new", ReadFile(Path("out/mail")));
    MakeDirectory(Path("in/folder"));
    MakeDirectory(Path("out/taken"));
    // Here only the source is a directory, in the next call only the target.
    EXPECT_EQ(PlatformCode(CONDITION_IS_DIRECTORY), FileCopy("\\in\\folder", "\\out\\mail"));
    EXPECT_EQ(PlatformCode(CONDITION_IS_DIRECTORY), FileCopy("\\in\\mail", "\\out\\taken"));
    EXPECT_EQ("new", ReadFile(Path("out/mail")));
    EXPECT_EQ("mail taken", ListDirectory(Path("out")));
}

TEST_F(Win32Files, DriveLettersAndRootsNameTheTestDirectories) {
    WriteFile(Path("in/mail"), "mail");
    MakeDirectory(Path("drive"));
    setenv("KVO_DRIVE_Q", Path("drive").c_str(), 1);
    PlatformReadRoots();
    ConsoleCapture console;
    EXPECT_EQ(1, FileMove("\\in\\mail", "Q:\\moved"));
    // Without a backslash after the colon the name still means the file that the first move
    // placed.
    EXPECT_EQ(1, FileMove("Q:moved", "C:\\in\\back")); // no KVO_DRIVE_C: KVO_ROOT stands in
    // TearDown clears only KVO_ROOT, so this variable would otherwise stay set for later tests.
    unsetenv("KVO_DRIVE_Q");
    PlatformReadRoots();
    EXPECT_EQ("mail", ReadFile(Path("in/back")));
    EXPECT_EQ("", ListDirectory(Path("drive")));
}

} // namespace
