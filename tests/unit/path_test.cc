// The drive root is a boundary: a ".." at the root of a drive stays there, on
// both systems, so that no program path reaches above the directory that
// stands for a drive by its text.
#include "platform/dot_parts.h"
#include "platform/files.h"
#include "scratch.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(DotParts, ResolveByTheirText) {
    struct Case {
        const char* Path;
        std::size_t Above;
        const char* Resolved;
    };
    const Case cases[] = {
        {"..\\x", 0, "x"},
        {"..\\..\\..\\etc\\shadow", 0, "etc/shadow"},
        {"a\\..\\..\\x", 0, "x"},
        {"a\\b\\..\\c\\", 0, "a/c/"},
        {"a\\.\\b\\\\c", 0, "a/b/c"},
        {"a\\..", 0, ""},
        {"..", 0, ""},
        {"..\\..\\x", 1, "../x"},
        {"..\\a\\..\\..\\x", 2, "../../x"},
        {"..\\..\\..\\x", 2, "../../x"},
        {"a/../../b", 1, "../b"},
    };
    for (const Case& each : cases) {
        char resolved[64];
        ASSERT_EQ(1, ResolveDotParts(each.Path, each.Above, '/', resolved, sizeof resolved))
            << each.Path;
        EXPECT_STREQ(each.Resolved, resolved) << each.Path << " above " << each.Above;
    }
    EXPECT_EQ(1, HasParentPart("\\Morlo\\..\\x"));
    EXPECT_EQ(1, HasParentPart(".."));
    EXPECT_EQ(0, HasParentPart("\\Morlo\\..x\\x..\\.\\y"));
    char small[4];
    EXPECT_EQ(0, ResolveDotParts("abc\\def", 0, '/', small, sizeof small));
}

// 1 when a readable file lies under the program path.
int Opens(const char* path) {
    APIRET code = 0;
    return PlatformExistence(path, &code) == Existence::There;
}

class DriveRoot : public testing::Test {
  protected:
    void SetUp() override {
        before = std::filesystem::current_path();
        scratch = MakeScratch();
        MakeDirectory(At(scratch, "root/sub"));
        MakeDirectory(At(scratch, "drive"));
        MakeDirectory(At(scratch, "outside"));
        WriteFile(At(scratch, "outside/secret"), "above the root");
        setenv("KVO_ROOT", At(scratch, "root").c_str(), 1);
        setenv("KVO_DRIVE_S", At(scratch, "drive").c_str(), 1);
        PlatformReadRoots();
        ASSERT_EQ(0, chdir(At(scratch, "root").c_str()));
    }
    void TearDown() override {
        std::filesystem::current_path(before);
        unsetenv("KVO_ROOT");
        unsetenv("KVO_DRIVE_S");
        PlatformReadRoots();
        RemoveScratch(scratch);
    }
    Scratch scratch;
    std::filesystem::path before;
};

// Program paths that climb above the root by their text: none reaches the
// file above it, each reaches the root's own file of that name once there is
// one, and a ".." inside the tree still goes up.
TEST_F(DriveRoot, NoPathReachesAboveItsDrivesRoot) {
    const char* climbing[] = {"\\..\\outside\\secret", "\\..\\..\\..\\..\\outside\\secret",
                              "\\sub\\..\\..\\outside\\secret", "C:\\..\\outside\\secret",
                              "..\\outside\\secret"};
    const char* onDrive = "S:\\..\\outside\\secret";
    for (const char* path : climbing) {
        EXPECT_EQ(0, Opens(path)) << path;
    }
    EXPECT_EQ(0, Opens(onDrive));
    MakeDirectory(At(scratch, "root/outside"));
    WriteFile(At(scratch, "root/outside/secret"), "the root's own");
    MakeDirectory(At(scratch, "drive/outside"));
    WriteFile(At(scratch, "drive/outside/secret"), "drive S's own");
    for (const char* path : climbing) {
        EXPECT_EQ(1, Opens(path)) << path;
    }
    EXPECT_EQ(1, Opens(onDrive));
    EXPECT_EQ(1, Opens("\\sub\\..\\outside\\secret"));
    // From a directory below the root, a relative path goes up to the root
    // and no further.
    ASSERT_EQ(0, chdir(At(scratch, "root/sub").c_str()));
    EXPECT_EQ(1, Opens("..\\outside\\secret"));
    EXPECT_EQ(1, Opens("..\\..\\..\\outside\\secret"));
    EXPECT_EQ(1, Opens("..\\sub\\..\\outside\\secret"));
}

#ifndef _WIN32
// A link inside the tree is still followed (a host may link its file areas);
// the user KVO works as is what bounds it.
TEST_F(DriveRoot, LinksInsideTheTreeAreStillFollowed) {
    ASSERT_EQ(0, symlink(At(scratch, "outside").c_str(), At(scratch, "root/area").c_str()));
    EXPECT_EQ(1, Opens("\\area\\secret"));
    EXPECT_EQ(0, Opens("\\area\\..\\outside\\secret")) << "by its text";
}
#endif

} // namespace
