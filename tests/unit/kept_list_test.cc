// The node's list kept open from one look to the next: each look reads the
// list as its name holds it then, whatever another program did between them.
#include "host_in_process.h"
#include "scratch.h"
#include "xfer/kept_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string ListFile = "Morlo/Outbound/h.1.200.5";
const char ListName[] = "\\Morlo\\Outbound\\h.1.200.5";

std::vector<std::string> Lines(KeptList* kept) {
    std::vector<std::string> lines;
    char line[300];
    std::string rest;
    for (ProbeEndOfFile(&kept->Stream); !StreamFailed(&kept->Stream);
         ProbeEndOfFile(&kept->Stream)) {
        (void)ReadWholeLine(&kept->Stream, line, sizeof line, &rest);
        lines.push_back(line);
    }
    EXPECT_EQ(0u, StreamError(&kept->Stream));
    return lines;
}

class KeptListLooks : public InProcessHost {};

TEST_F(KeptListLooks, EachLookReadsTheListAsItStandsThen) {
    struct Case {
        const char* Name;
        std::function<void(const std::string& path)> Between;
        std::vector<std::string> Second;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const std::string&) {}, {"a"}},
        {"a line appended",
         [](const std::string& path) {
             std::FILE* file = std::fopen(path.c_str(), "ab");
             ASSERT_NE(nullptr, file);
             std::fputs("b\r\n", file);
             std::fclose(file);
         },
         {"a", "b"}},
        // Of another size: the times alone tell a rewrite of the same size
        // only as finely as the file system keeps them.
        {"rewritten in place", [](const std::string& path) { WriteFile(path, "zz\r\n"); }, {"zz"}},
        {"another file renamed over it",
         [](const std::string& path) {
             WriteFile(path + ".new", "c\r\n");
             ASSERT_EQ(0, std::rename((path + ".new").c_str(), path.c_str()));
         },
         {"c"}},
    };
    for (const Case& each : cases) {
        WriteFile(Path(ListFile), "a\r\n");
        KeptList kept{};
        ASSERT_EQ(0u, OpenKeptList(ListName, &kept)) << each.Name;
        EXPECT_EQ(std::vector<std::string>{"a"}, Lines(&kept)) << each.Name;
        EndListLook(&kept);
        each.Between(Path(ListFile));
        ASSERT_EQ(0u, OpenKeptList(ListName, &kept)) << each.Name;
        EXPECT_EQ(each.Second, Lines(&kept)) << each.Name;
        CloseKeptList(&kept);
    }
}

TEST_F(KeptListLooks, ListGoneMeanwhileIsMissing) {
    WriteFile(Path(ListFile), "a\r\n");
    KeptList kept{};
    ASSERT_EQ(0u, OpenKeptList(ListName, &kept));
    EndListLook(&kept);
    ASSERT_EQ(0, std::remove(Path(ListFile).c_str()));
    EXPECT_TRUE(PlatformIsMissing(OpenKeptList(ListName, &kept)));
    EXPECT_FALSE(PlatformIsOpen(kept.Stream.File));
}

} // namespace
