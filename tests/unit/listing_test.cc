// Directory listings and file facts on POSIX: what counts as a file, and a
// failure that is not an empty directory.
#include "platform/file_system.h"
#include "platform/files.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Listing : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
    }
    void TearDown() override {
        RemoveScratch(scratch);
    }
    Scratch scratch;
};

void Collect(const PlatformFileFacts& facts, void* context) {
    (*static_cast<std::map<std::string, std::uint64_t>*>(context))[facts.Name] = facts.Size;
}

TEST_F(Listing, RegularFilesAndWhatLinksLeadToOnly) {
    std::string root = scratch.Root;
    WriteFile(root + "/bundle", "12345");
    MakeDirectory(root + "/folder");
    WriteFile(root + "/folder/inside", "x");
    ASSERT_EQ(0, symlink("bundle", (root + "/link").c_str()));
    ASSERT_EQ(0, symlink("nowhere", (root + "/dangling").c_str()));
    ASSERT_EQ(0, symlink("folder", (root + "/to-folder").c_str()));
    ASSERT_EQ(0, mkfifo((root + "/fifo").c_str(), 0600));
    std::map<std::string, std::uint64_t> files;
    EXPECT_EQ(0u, PlatformListFiles(root.c_str(), Collect, &files));
    EXPECT_EQ((std::map<std::string, std::uint64_t>{{"bundle", 5}, {"link", 5}}), files);
}

TEST_F(Listing, MissingDirectoryIsAFailure) {
    std::map<std::string, std::uint64_t> files;
    EXPECT_TRUE(
        PlatformIsMissing(PlatformListFiles((scratch.Root + "/none").c_str(), Collect, &files)));
    EXPECT_TRUE(files.empty());
}

TEST_F(Listing, FactsOfOneFile) {
    std::string root = scratch.Root;
    WriteFile(root + "/file", "abc");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, (root + "/file").c_str(), times, 0));
    PlatformFileFacts facts;
    ASSERT_EQ(0u, PlatformFileFactsOf((root + "/file").c_str(), &facts));
    EXPECT_EQ(3u, facts.Size);
    EXPECT_EQ(1000000000, facts.Modified);
    // A directory, nothing, and a name below a file all count as missing.
    for (const char* path : {"", "/none", "/file/below"}) {
        EXPECT_TRUE(PlatformIsMissing(PlatformFileFactsOf((root + path).c_str(), &facts))) << path;
    }
}

} // namespace
