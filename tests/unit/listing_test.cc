// Directory listings and file facts on POSIX: what counts as a file, and a
// failure that is not an empty directory.
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/listing.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <set>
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

int Note(const char* name, void* context) {
    static_cast<std::set<std::string>*>(context)->insert(name);
    return 1;
}

// One listing serves the looks after it: what the program placed there since
// is added, and nothing else changes what they see.
TEST_F(Listing, KeptNamesServeTheLooksThatFollow) {
    std::string directory = scratch.Root + "/listed/";
    MakeDirectory(directory);
    WriteFile(directory + "a", "");
    MakeDirectory(directory + "sub");
    PlatformNames names;
    names.Kept = 0;
    auto look = [&names](const std::string& at) {
        std::set<std::string> seen;
        EXPECT_EQ(0u, PlatformListKeptNames(at.c_str(), &names, Note, &seen)) << at;
        return seen;
    };
    EXPECT_EQ((std::set<std::string>{"a", "sub"}), look(directory));
    WriteFile(directory + "b", "");
    PlatformKeepPlaced(&names, (directory + "c").c_str());
    PlatformKeepPlaced(&names, (directory + "sub/d").c_str()); // not a name of the directory
    EXPECT_EQ((std::set<std::string>{"a", "c", "sub"}), look(directory));
    // Another directory is listed, and the first one again after it.
    EXPECT_EQ((std::set<std::string>{}), look(directory + "sub/"));
    EXPECT_EQ((std::set<std::string>{"a", "b", "sub"}), look(directory));
    // A directory that cannot be listed says so to every look.
    std::set<std::string> seen;
    for (int again = 0; again < 2; ++again) {
        EXPECT_TRUE(PlatformIsMissing(
            PlatformListKeptNames((directory + "none/").c_str(), &names, Note, &seen)));
    }
    EXPECT_TRUE(seen.empty());
}

} // namespace
