// Failing disks and refused rights: each fault is reported with KVO's lines
// and loses nothing. A preloaded shim makes the chosen system call fail.
#include "host_fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

using testing::HasSubstr;

// One node; its outbound area lies on a memory file system (drive S:), its
// directory on the scratch tree's, so that mail is copied between the two.
class Faults : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        shm = "/dev/shm/kvo-faults-" + std::to_string(getpid());
        MakeDirectory(shm + "/Outbound");
        MakeDirectory(shm + "/Files");
        MakeDirectory(Path("Morlo/System"));
        MakeDirectory(Path("Nodes/N1"));
        Write("Morlo/System/Addresses", "1:100/10\r\n");
        Write("KVO.Cfg", "S:\\Outbound\\\r\n\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
        WriteFile(shm + "/Outbound/a.1.200.5", "echomail");
        WriteFile(shm + "/Outbound/t.1.200.5", "netmail");
        WriteFile(shm + "/Files/marked.zip", "marked");
        WriteFile(shm + "/Files/plain.zip", "plain");
        list = "^S:\\Files\\marked.zip\r\nS:\\Files\\plain.zip\r\n";
        WriteFile(shm + "/Outbound/h.1.200.5", list);
        for (const std::string& directory :
             {shm, shm + "/Outbound", shm + "/Files", Path("Nodes/N1")}) {
            chmod(directory.c_str(), 0777);
        }
    }
    void TearDown() override {
        RemoveTree(shm);
        HostTest::TearDown();
    }
    RunResult RunWith(const std::string& call, int error, const std::string& path,
                      const std::string& user = "", const std::string& renameAppend = "") {
        RunOptions options;
        options.Environment = {"KVO_DRIVE_S=" + shm,     "LD_PRELOAD=" KVO_FAULT_SHIM,
                               "KVO_FAULT_CALL=" + call, "KVO_FAULT_ERRNO=" + std::to_string(error),
                               "KVO_FAULT_PATH=" + path, PreloadAsanOptions()};
        if (!renameAppend.empty()) {
            options.Environment.push_back("KVO_RENAME_APPEND=" + renameAppend);
        }
        options.User = user;
        return Run(options);
    }
    // Another program renames a list of its own, naming theirs.zip, over
    // node 1.200.5's list right after KVO's next placement.
    RunResult RunWithListReplaced() {
        RunOptions options;
        options.Environment = {"KVO_DRIVE_S=" + shm, "LD_PRELOAD=" KVO_FAULT_SHIM,
                               "KVO_WRITE_REPLACE=S:\\Files\\theirs.zip\r\n",
                               "KVO_LINK_REPLACE=" + shm + "/Outbound/h.1.200.5",
                               PreloadAsanOptions()};
        return Run(options);
    }
    // Node 1.200.7's marked link to node 1.200.5's list was refused, and
    // the list that the other program put in place stayed its one name.
    void ExpectListLinkRefused(const RunResult& result, const std::string& label) {
        EXPECT_THAT(result.Out, HasSubstr("Names KVO's own file or a node's waiting mail or list, "
                                          "not brought in: \\Links\\list\n"
                                          "Adding ^\\Links\\list to the Xfer List\n"))
            << label;
        EXPECT_EQ(1, result.ExitCode) << label;
        EXPECT_EQ(std::string::npos, ListDirectory(Path("Nodes/N2")).find("list")) << label << "\n"
                                                                                   << result.Out;
        EXPECT_EQ("S:\\Files\\theirs.zip\r\n", Outbound("h.1.200.5")) << label;
        struct stat status;
        ASSERT_EQ(0, stat((shm + "/Outbound/h.1.200.5").c_str(), &status)) << label;
        EXPECT_EQ(1u, status.st_nlink) << label;
    }
    std::string Outbound(const std::string& name) const {
        return ReadFile(shm + "/Outbound/" + name);
    }
    // Nothing left the outbound area or the files' places, and the node
    // directory holds no partial file.
    void ExpectAllInPlace() {
        EXPECT_EQ("echomail", Outbound("a.1.200.5"));
        EXPECT_EQ("netmail", Outbound("t.1.200.5"));
        EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
        EXPECT_EQ("plain", ReadFile(shm + "/Files/plain.zip"));
        EXPECT_EQ(list, Outbound("h.1.200.5"));
        EXPECT_EQ("", ListDirectory(Path("Nodes/N1")));
    }
    std::string shm;
    std::string list;
};

TEST_F(Faults, FullDiskWhileCopyingMailIntoTheNodeDirectory) {
    // A free name takes the durable copy at once: no rename to fail.
    for (const char* call : {"write", "fsync"}) {
        RunResult result = RunWith(call, 28, "/Nodes/N1");
        EXPECT_THAT(result.Out,
                    HasSubstr("EchoMail Found...Cannot move file: S:\\Outbound\\a.1.200.5"))
            << call;
        EXPECT_THAT(result.Out, HasSubstr("DosCopy Error: return code = 28\n")) << call;
        EXPECT_EQ(1, result.ExitCode);
        ExpectAllInPlace();
    }
}

// The list cannot be replaced (every rename fails): the listed files brought
// in are taken back, so that nothing lies in the node directory unlisted, and
// a later run brings them in.
TEST_F(Faults, ListNotReplacedTakesBackTheFilesBroughtIn) {
    RunResult result = RunWith("rename", 5, "");
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
    EXPECT_EQ("plain", ReadFile(shm + "/Files/plain.zip"));
    EXPECT_THAT(Outbound("h.1.200.5"), testing::StartsWith(list));
    EXPECT_EQ(std::string::npos, ListDirectory(Path("Nodes/N1")).find(".zip"));
    RunResult again = RunWith("none", 0, "");
    EXPECT_EQ(0, again.ExitCode) << again.Out;
    EXPECT_EQ("plain.zip", ListDirectory(shm + "/Files"));
    EXPECT_THAT(ListDirectory(Path("Nodes/N1")), HasSubstr("marked.zip plain.zip"));
}

// Writes to the list fail. Where it is there, the mail's lines go into its
// rewrite, through a new file, which succeeds; where the mail's appends
// make it, they fail, and the mail stays, said.
TEST_F(Faults, FailingWritesToTheListLeaveItToTheRewrite) {
    RunResult result = RunWith("write", 5, "h.1.200.5");
    EXPECT_EQ(0, result.ExitCode) << result.Out;
    EXPECT_EQ("h.1.200.5", ListDirectory(shm + "/Outbound"));
    EXPECT_THAT(Outbound("h.1.200.5"),
                testing::MatchesRegex(
                    "\\^\\\\Nodes\\\\N1\\\\marked\\.zip\r\n\\^\\\\Nodes\\\\N1\\\\plain\\.zip\r\n"
                    "\\^\\\\Nodes\\\\N1\\\\ff9c0005\\...0\r\n"
                    "\\^\\\\Nodes\\\\N1\\\\[0-9]{8}\\.PKT\r\n"));
}

class FailingDiskWhileAppendingToTheList : public Faults,
                                           public testing::WithParamInterface<const char*> {};

TEST_P(FailingDiskWhileAppendingToTheList, KeepsTheMailAndSaysSo) {
    // The echomail's append makes the list, and its one write fails; the
    // netmail's line then goes into the rewrite of the list that it made.
    RemoveTree(shm + "/Outbound/h.1.200.5");
    RunResult result = RunWith(GetParam(), 5, "h.1.200.5");
    EXPECT_THAT(result.Out,
                HasSubstr("Writing: \\Nodes\\N1\\ff9c0005." + TodayCode() +
                          "0 to file S:\\Outbound\\h.1.200.5\nCannot write the transfer list: "
                          "Input/output error (5); the mail stays where it was.\a\n"));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ("echomail", Outbound("a.1.200.5"));
    EXPECT_EQ("<missing>", Outbound("t.1.200.5"));
    EXPECT_THAT(ListDirectory(Path("Nodes/N1")), testing::MatchesRegex("[0-9]{8}\\.PKT"));
    EXPECT_THAT(Outbound("h.1.200.5"),
                testing::MatchesRegex("\\^\\\\Nodes\\\\N1\\\\[0-9]{8}\\.PKT\r\n"));
    RunResult again = RunWith("none", 0, "");
    EXPECT_EQ(0, again.ExitCode);
    EXPECT_EQ("h.1.200.5", ListDirectory(shm + "/Outbound"));
    EXPECT_THAT(ListDirectory(Path("Nodes/N1")),
                testing::MatchesRegex("[0-9]{8}\\.PKT ff9c0005\\...0"));
}

INSTANTIATE_TEST_SUITE_P(Calls, FailingDiskWhileAppendingToTheList, testing::Values("write"));

// A list that the validation cannot read (write-only to this user) is not
// rewritten; the appends are then flushed in the list itself, and when that
// fails, the mail stays where it was and says so at the end of the node.
TEST_F(Faults, ListNotRewrittenIsFlushedBeforeTheMailLeaves) {
    chmod((shm + "/Outbound/h.1.200.5").c_str(), 0222);
    RunResult result = RunWith("fsync", 5, "/Outbound/h.1.200.5", "nobody");
    const std::string notWritten = "Cannot write the transfer list: Input/output error (5); the "
                                   "mail stays where it was.\a\n";
    // A list that is there but cannot be read is not taken for none.
    const std::string unread =
        "Cannot read S:\\Outbound\\h.1.200.5: Permission denied (13); it stays as it was.\a\n";
    EXPECT_THAT(result.Out, HasSubstr(unread + notWritten + notWritten + "deiniting semaphore\n"));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ("echomail", Outbound("a.1.200.5"));
    EXPECT_EQ("netmail", Outbound("t.1.200.5"));
    EXPECT_EQ("", ListDirectory(Path("Nodes/N1")));
    RunResult again = RunWith("none", 0, "", "nobody");
    EXPECT_THAT(again.Out, HasSubstr(unread + "deiniting semaphore\n"));
    EXPECT_EQ(1, again.ExitCode); // its entries wait
    EXPECT_EQ("h.1.200.5", ListDirectory(shm + "/Outbound"));
    EXPECT_THAT(ListDirectory(Path("Nodes/N1")),
                testing::MatchesRegex("[0-9]{8}\\.PKT ff9c0005\\...0"));
}

// The first append makes the list; until the list's name is on stable
// storage, the mail does not leave the outbound area. Here the new list,
// written beside the list on its file system, is renamed into place, and the
// flush of the list's directory fails.
TEST_F(Faults, ListMadeByTheFirstAppendReachesStableStorage) {
    RemoveTree(shm + "/Outbound/h.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    RunResult result = RunWith("fsync", 5, "/Outbound$");
    EXPECT_THAT(result.Out, HasSubstr("Writing: \\Nodes\\N1\\ff9c0005." + TodayCode() +
                                      "0 to file S:\\Outbound\\h.1.200.5\nNo NetMail Found.\n"));
    EXPECT_THAT(result.Out, testing::ContainsRegex("Moved: [0-9]{8}\\.tmp => S:\\\\Outbound\\\\h"
                                                   "\\.1\\.200\\.5\nCannot write the transfer "
                                                   "list: Input/output error \\(5\\); the mail "
                                                   "stays where it was.\a\nValidatation "
                                                   "Finished.\n"));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ("echomail", Outbound("a.1.200.5"));
    EXPECT_EQ("", ListDirectory(Path("Nodes/N1")));
}

// A writer appends to the old list in the moment of its replacement: the late
// line is appended to the new list, and when that cannot be put on stable
// storage, the run says so by its exit code.
TEST_F(Faults, LateLineThatCannotReachStableStorage) {
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    for (int error : {0, 5}) {
        WriteFile(shm + "/Outbound/h.1.200.5", "\\Nodes\\N1\\kept.zip\r\n");
        Write("Nodes/N1/kept.zip", "kept");
        // The late line goes in through the new list's own descriptor, whose
        // path is that of the unnamed file it was made as; its flush is the
        // second of that file's.
        RunOptions options;
        options.Environment = {"KVO_DRIVE_S=" + shm,
                               "LD_PRELOAD=" KVO_FAULT_SHIM,
                               "KVO_FAULT_CALL=" + std::string(error == 0 ? "none" : "fsync"),
                               "KVO_FAULT_ERRNO=" + std::to_string(error),
                               "KVO_FAULT_PATH=" + shm + "/Outbound/#",
                               "KVO_FAULT_AFTER=1",
                               "KVO_RENAME_APPEND=S:\\Files\\late.zip\r\n",
                               "KVO_RENAME_APPEND_TO=/Outbound/h.1.200.5",
                               PreloadAsanOptions()};
        RunResult result = Run(options);
        // A failure is said where it happens.
        const std::string said = error == 0 ? ""
                                            : "Cannot carry the lines appended meanwhile over into "
                                              "S:\\\\Outbound\\\\h\\.1\\.200\\.5: Input/output "
                                              "error \\(5\\); they may be lost.\a\n";
        EXPECT_THAT(result.Out,
                    testing::ContainsRegex("Adding \\^\\\\Nodes\\\\N1\\\\kept\\.zip to the Xfer "
                                           "List\nMoved: [0-9]{8}\\.tmp => S:\\\\Outbound\\\\h\\.1"
                                           "\\.200\\.5\n" +
                                           said + "Validatation Finished.\n"));
        EXPECT_EQ(error == 0 ? 0 : 1, result.ExitCode) << "flush failing with " << error;
        EXPECT_EQ("^\\Nodes\\N1\\kept.zip\r\nS:\\Files\\late.zip\r\n", Outbound("h.1.200.5"));
    }
}

// Another program puts a list of its own in the list's place right after
// KVO placed the echomail, before the validation reads the list: the list it
// made names the echomail before the echomail leaves the outbound area.
TEST_F(Faults, ListReplacedAfterTheMailsPlacementListsTheMail) {
    RemoveTree(shm + "/Outbound/t.1.200.5");
    WriteFile(shm + "/Files/theirs.zip", "theirs");
    RunResult result = RunWithListReplaced();
    EXPECT_EQ(0, result.ExitCode) << result.Out << result.Err;
    std::string listed = Outbound("h.1.200.5");
    EXPECT_THAT(listed, HasSubstr("\\Nodes\\N1\\ff9c0005.")) << result.Out;
    EXPECT_EQ("<missing>", Outbound("a.1.200.5"));
    EXPECT_THAT(listed, HasSubstr("theirs.zip\r\n")) << result.Out;
}

// Node 1.200.5's list is rewritten; during node 1.200.7's steps, right after
// its echomail's placement, the tosser renames a list of its own over node
// 1.200.5's. Node 1.200.7's list holds a marked link to node 1.200.5's list:
// that is another node's list all the same, and is not brought in.
TEST_F(Faults, ALinkToAListItsWriterReplacedAfterItsNodesStepsIsNotBroughtIn) {
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    MakeDirectory(Path("Nodes/N2"));
    MakeDirectory(Path("Links"));
    Write("KVO.Cfg", "S:\\Outbound\\\r\n\\Nodes\\\r\n1.200.5\r\nN1\\\r\n1.200.7\r\nN2\\\r\n");
    WriteFile(shm + "/Outbound/h.1.200.5", "S:\\Files\\gone.zip\r\n");
    WriteFile(shm + "/Outbound/a.1.200.7", "node 2's echomail");
    ASSERT_EQ(0, symlink((shm + "/Outbound/h.1.200.5").c_str(), Path("Links/list").c_str()));
    WriteFile(shm + "/Outbound/h.1.200.7", "^\\Links\\list\r\n");
    ExpectListLinkRefused(RunWithListReplaced(), "one link");
}

// The same with links that the system follows although their texts, joined,
// pass the longest path: one relative link of 4095 characters beside a link
// to the outbound directory, and a chain of 30 relative links of some 140
// characters each. Either still leads to node 1.200.5's list.
TEST_F(Faults, ALinkWhoseJoinedTextIsLongerThanAPathIsNotBroughtInEither) {
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    Write("KVO.Cfg", "S:\\Outbound\\\r\n\\Nodes\\\r\n1.200.5\r\nN1\\\r\n1.200.7\r\nN2\\\r\n");
    std::string dots; // "./" again and again: no name, only length
    for (int count = 0; count < 70; ++count) {
        dots += "./";
    }
    struct Layout {
        const char* Name;
        std::vector<std::string> Targets; // Links/list, then Links/l1, Links/l2, ...
    };
    std::string single; // 4095 characters, the most a link holds
    while (single.size() < 4095 - std::string("out/h.1.200.5").size()) {
        single += "./";
    }
    single += "out/h.1.200.5";
    std::vector<std::string> chain;
    for (int index = 1; index < 30; ++index) {
        chain.push_back(dots + "l" + std::to_string(index));
    }
    chain.push_back(dots + "out/h.1.200.5");
    for (const Layout& layout : {Layout{"one long link", {single}}, Layout{"a chain", chain}}) {
        RemoveTree(Path("Nodes/N2"));
        RemoveTree(Path("Links"));
        MakeDirectory(Path("Nodes/N2"));
        MakeDirectory(Path("Links"));
        chmod(Path("Nodes/N2").c_str(), 0777);
        RemoveTree(shm + "/Outbound/h.1.200.5");
        WriteFile(shm + "/Outbound/h.1.200.5", "S:\\Files\\gone.zip\r\n");
        WriteFile(shm + "/Outbound/a.1.200.7", "node 2's echomail");
        WriteFile(shm + "/Outbound/h.1.200.7", "^\\Links\\list\r\n");
        ASSERT_EQ(0, symlink((shm + "/Outbound").c_str(), Path("Links/out").c_str()));
        for (std::size_t index = 0; index < layout.Targets.size(); ++index) {
            std::string name = index == 0 ? "Links/list" : "Links/l" + std::to_string(index);
            ASSERT_EQ(0, symlink(layout.Targets[index].c_str(), Path(name).c_str())) << layout.Name;
        }
        ASSERT_EQ("S:\\Files\\gone.zip\r\n", Read("Links/list")) << layout.Name;
        ExpectListLinkRefused(RunWithListReplaced(), layout.Name);
    }
}

// A writer that opened the old list in the moment of its replacement and
// keeps it open: its whole lines are carried over, a last line it may still
// be writing is not ended by KVO, and the run says what it cannot carry.
TEST_F(Faults, WriterThatKeepsTheReplacedListOpen) {
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    WriteFile(shm + "/Outbound/h.1.200.5", "\\Nodes\\N1\\kept.zip\r\n");
    Write("Nodes/N1/kept.zip", "kept");
    RunOptions options;
    options.Environment = {"KVO_DRIVE_S=" + shm,
                           "LD_PRELOAD=" KVO_FAULT_SHIM,
                           "KVO_RENAME_APPEND=S:\\Files\\late.zip\r\nS:\\Files\\hal",
                           "KVO_RENAME_APPEND_TO=/Outbound/h.1.200.5",
                           "KVO_RENAME_HOLD=1",
                           PreloadAsanOptions()};
    RunResult result = Run(options);
    EXPECT_THAT(result.Out,
                testing::ContainsRegex(
                    "Moved: [0-9]{8}\\.tmp => S:\\\\Outbound\\\\h\\.1\\.200\\.5\n"
                    "S:\\\\Outbound\\\\h\\.1\\.200\\.5: a last line that another program was "
                    "still writing into the replaced file is not carried over.\a\n"
                    "S:\\\\Outbound\\\\h\\.1\\.200\\.5: another program still has the replaced "
                    "file open for writing; what it writes there from now on is not carried "
                    "over.\a\nValidatation Finished.\n"));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ("^\\Nodes\\N1\\kept.zip\r\nS:\\Files\\late.zip\r\n", Outbound("h.1.200.5"));
}

// Another program puts a list of its own in the list's place (a new file
// renamed over it) in the moment before KVO's move: that list stays, the
// files brought in are taken back, and the mail is listed there.
TEST_F(Faults, ListReplacedInTheMomentOfTheMoveStays) {
    RunOptions options;
    options.Environment = {"KVO_DRIVE_S=" + shm, "LD_PRELOAD=" KVO_FAULT_SHIM,
                           "KVO_RENAME_REPLACE=S:\\Files\\theirs.zip\r\n",
                           "KVO_RENAME_APPEND_TO=/Outbound/h.1.200.5", PreloadAsanOptions()};
    RunResult result = Run(options);
    EXPECT_THAT(result.Out, HasSubstr("S:\\Outbound\\h.1.200.5 was changed by another program "
                                      "meanwhile; it stays as that made it.\n"));
    EXPECT_EQ(0, result.ExitCode) << result.Out;
    std::string theirs = Outbound("h.1.200.5");
    EXPECT_EQ(0u, theirs.find("S:\\Files\\theirs.zip\r\n")) << theirs;
    EXPECT_THAT(theirs, HasSubstr(".TH0\r\n")); // the mail, listed there
    EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
    EXPECT_EQ("plain", ReadFile(shm + "/Files/plain.zip"));
    EXPECT_EQ(std::string::npos, ListDirectory(Path("Nodes/N1")).find(".zip"));
    EXPECT_EQ("h.1.200.5", ListDirectory(shm + "/Outbound"));
}

// Another program puts its list in the list's place in the moment before
// KVO's move, and a newer one of its own right after it: KVO gives the first
// its name back only while the name holds KVO's list, so the newer one stays.
TEST_F(Faults, NewerListPutInPlaceRightAfterTheMoveStays) {
    RunOptions options;
    options.Environment = {
        "KVO_DRIVE_S=" + shm,
        "LD_PRELOAD=" KVO_FAULT_SHIM,
        "KVO_RENAME_REPLACE=S:\\Files\\theirs.zip\r\n",
        "KVO_RENAME_REPLACE_AFTER=S:\\Files\\theirs.zip\r\nS:\\Files\\newer.zip\r\n",
        "KVO_RENAME_APPEND_TO=/Outbound/h.1.200.5",
        PreloadAsanOptions()};
    RunResult result = Run(options);
    EXPECT_EQ(0, result.ExitCode) << result.Out;
    std::string theirs = Outbound("h.1.200.5");
    EXPECT_EQ(0u, theirs.find("S:\\Files\\theirs.zip\r\nS:\\Files\\newer.zip\r\n"))
        << theirs << result.Out;
    EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
}

// Another program renames a list of its own over the list right after KVO's
// move: the files brought in that its list does not name leave the node
// directory again, and the mail is listed there anew.
TEST_F(Faults, ListPutInPlaceRightAfterTheMoveLeavesNothingUnlisted) {
    RunOptions options;
    options.Environment = {"KVO_DRIVE_S=" + shm, "LD_PRELOAD=" KVO_FAULT_SHIM,
                           "KVO_RENAME_REPLACE_AFTER=S:\\Files\\theirs.zip\r\n",
                           "KVO_RENAME_APPEND_TO=/Outbound/h.1.200.5", PreloadAsanOptions()};
    RunResult result = Run(options);
    EXPECT_EQ(0, result.ExitCode) << result.Out;
    std::string theirs = Outbound("h.1.200.5");
    EXPECT_EQ(0u, theirs.find("S:\\Files\\theirs.zip\r\n")) << theirs;
    EXPECT_THAT(theirs, HasSubstr(".TH0\r\n"));
    EXPECT_THAT(theirs, HasSubstr(".PKT\r\n"));
    EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
    EXPECT_EQ("plain", ReadFile(shm + "/Files/plain.zip"));
    EXPECT_EQ(std::string::npos, ListDirectory(Path("Nodes/N1")).find(".zip")) << result.Out;
}

// Another program writes the list anew in place, shorter, right after KVO's
// move: the mail is listed there anew before it leaves the outbound area, and
// the files brought in that the list does not name leave the node directory.
TEST_F(Faults, ListShortenedInPlaceRightAfterTheMoveListsTheMailAnew) {
    RunOptions options;
    options.Environment = {"KVO_DRIVE_S=" + shm, "LD_PRELOAD=" KVO_FAULT_SHIM,
                           "KVO_RENAME_REWRITE_AFTER=S:\\Files\\x\r\n",
                           "KVO_RENAME_APPEND_TO=/Outbound/h.1.200.5", PreloadAsanOptions()};
    RunResult result = Run(options);
    EXPECT_EQ(0, result.ExitCode) << result.Out;
    std::string now = Outbound("h.1.200.5");
    EXPECT_EQ(0u, now.find("S:\\Files\\x\r\n")) << now;
    EXPECT_THAT(now, HasSubstr(".TH0\r\n")) << result.Out;
    EXPECT_THAT(now, HasSubstr(".PKT\r\n")) << result.Out;
    EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
    EXPECT_EQ(std::string::npos, ListDirectory(Path("Nodes/N1")).find(".zip")) << result.Out;
}

// Another program makes a file under the bundle name or the packet name KVO
// chose, between its look and its move: the echomail takes the next name, the
// netmail waits as for any name that is taken, and the other file stays.
TEST_F(Faults, BundleNameTakenBetweenTheLookAndTheMoveGivesTheNextName) {
    RunOptions options;
    options.Environment = {"KVO_DRIVE_S=" + shm, "LD_PRELOAD=" KVO_FAULT_SHIM, "KVO_LINK_TAKEN=.TH",
                           PreloadAsanOptions()};
    RunResult result = Run(options);
    EXPECT_EQ(0, result.ExitCode) << result.Out << result.Err;
    EXPECT_EQ("theirs", Read("Nodes/N1/ff9c0005." + TodayCode() + "0"));
    EXPECT_EQ("echomail", Read("Nodes/N1/ff9c0005." + TodayCode() + "1"));
    EXPECT_EQ("<missing>", Outbound("a.1.200.5"));
}

TEST_F(Faults, PacketNameTakenBetweenTheLookAndTheMoveLeavesTheNetmail) {
    RunOptions options;
    options.Environment = {"KVO_DRIVE_S=" + shm, "LD_PRELOAD=" KVO_FAULT_SHIM,
                           "KVO_LINK_TAKEN=.PKT", PreloadAsanOptions()};
    RunResult result = Run(options);
    EXPECT_EQ(0, result.ExitCode) << result.Out << result.Err;
    EXPECT_THAT(result.Out, HasSubstr("NetMail Found...leaving for now (Dupe FileName)\n"));
    EXPECT_EQ("netmail", Outbound("t.1.200.5"));
}

// The placements' directory entries are flushed once, before the outbound
// files go; when that fails, the mail stays where it was.
TEST_F(Faults, NodeDirectoryThatCannotBeFlushed) {
    RunResult result = RunWith("fsync", 5, "/Nodes/N1$");
    const std::string copied = "\nDosCopy Error: return code = 5\n";
    EXPECT_THAT(result.Out,
                HasSubstr("Cannot move file: S:\\Outbound\\a.1.200.5 to \\Nodes\\N1\\ff9c0005." +
                          TodayCode() + "0" + copied +
                          "Cannot move file: S:\\Outbound\\t.1.200.5"));
    EXPECT_THAT(result.Out, HasSubstr(".PKT" + copied + "Validatation Finished.\n"));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ("echomail", Outbound("a.1.200.5"));
    EXPECT_EQ("netmail", Outbound("t.1.200.5"));
    EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
}

TEST_F(Faults, FullDiskWhileWritingTheNewList) {
    Write("KVO.Cfg", "S:\\Outbound\\\r\n\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    // The new list is written beside the list, on its file system.
    RunResult result = RunWith("write", 28, shm + "/Outbound/#"); // the unnamed new list
    EXPECT_THAT(result.Out, testing::ContainsRegex("Cannot write temporary file [0-9]{8}\\.tmp: No "
                                                   "space left on device \\(28\\); the list stays "
                                                   "as it was.\a\nValidatation Finished.\n"));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ(list, Outbound("h.1.200.5"));
    EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
    EXPECT_EQ("plain", ReadFile(shm + "/Files/plain.zip"));
    EXPECT_EQ("KVO.Cfg Morlo Nodes sem", ListDirectory(scratch.Root)); // no temporary file left
    EXPECT_EQ("h.1.200.5", ListDirectory(shm + "/Outbound"));
}

// The new list cannot take the list's place, or cannot be written beside it
// on the list's file system: the old list stays, and the temporary list is
// removed, not left behind once per node and run.
TEST_F(Faults, NewListThatCannotTakeTheListsPlace) {
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    const struct {
        const char* Call;
        int Error;
        std::string Says;
    } cases[] = {
        {"rename", 5,
         "Cannot move file: [0-9]{8}\\.tmp to S:\\\\Outbound\\\\h\\.1\\.200\\.5\nDosCopy Error: "
         "return code = 5\n"},
        {"write", 28,
         "Cannot write temporary file [0-9]{8}\\.tmp: No space left on device \\(28\\); the list "
         "stays as it was.\a\n"},
    };
    for (const auto& [call, error, says] : cases) {
        RunResult result = RunWith(call, error, "/Outbound/");
        EXPECT_THAT(result.Out, testing::ContainsRegex(says + "Validatation Finished")) << call;
        EXPECT_EQ(1, result.ExitCode) << call;
        EXPECT_EQ(list, Outbound("h.1.200.5"));
        EXPECT_EQ("marked", ReadFile(shm + "/Files/marked.zip"));
        EXPECT_EQ("Outbound h.1.200.5", "Outbound " + ListDirectory(shm + "/Outbound"));
        EXPECT_EQ("KVO.Cfg Morlo Nodes sem", ListDirectory(scratch.Root)) << call;
    }
}

// A slash separates in a list's name too: the new list is written in the
// list's own directory, which this user may write, and not in the directory
// before the last backslash, the drive's root, which it may not.
TEST_F(Faults, ListNamedWithASlashIsRewrittenInItsOwnDirectory) {
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    Write("KVO.Cfg", "S:\\Outbound/\r\n\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
    chmod(shm.c_str(), 0555);
    RunResult result = RunWith("none", 0, "", "nobody");
    chmod(shm.c_str(), 0777);
    EXPECT_THAT(result.Out,
                testing::ContainsRegex("Moved: [0-9]{8}\\.tmp => S:\\\\Outbound/h\\.1\\.200"
                                       "\\.5\nValidatation Finished.\n"));
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_EQ("^\\Nodes\\N1\\marked.zip\r\n^\\Nodes\\N1\\plain.zip\r\n", Outbound("h.1.200.5"));
    EXPECT_EQ("Files Outbound", ListDirectory(shm));
    EXPECT_EQ("h.1.200.5", ListDirectory(shm + "/Outbound"));
}

// The copies could not carry the record of their source (the file system's
// space for attributes was full), and the mail stayed in the outbound area
// (its delete failed, or a kill came first): the next run tells its own
// copies by their bytes and times, lists them and places nothing twice.
TEST_F(Faults, CopyThatCouldNotCarryItsRecordIsNotPlacedAgain) {
    // A second name keeps each outbound file, to give it its name back as a
    // failed delete leaves it.
    for (const std::string mail : {"a.1.200.5", "t.1.200.5"}) {
        ASSERT_EQ(0, link((shm + "/Outbound/" + mail).c_str(), (shm + "/kept." + mail).c_str()));
    }
    EXPECT_EQ(0, RunWith("fsetxattr", 28, "/Nodes/N1").ExitCode);
    EXPECT_GT(0, getxattr(Path("Nodes/N1/ff9c0005." + TodayCode() + "0").c_str(), "user.kvo.source",
                          nullptr, 0));
    for (const std::string mail : {"a.1.200.5", "t.1.200.5"}) {
        ASSERT_EQ(0, rename((shm + "/kept." + mail).c_str(), (shm + "/Outbound/" + mail).c_str()));
    }
    RunResult again = RunWith("none", 0, "");
    const std::string bundle = "\\Nodes\\N1\\ff9c0005." + TodayCode() + "0";
    EXPECT_THAT(again.Out, HasSubstr("EchoMail Found...Already in the node directory as " + bundle +
                                     ", not placed again.\n"));
    EXPECT_THAT(again.Out, testing::ContainsRegex(R"(NetMail Found...Already in the node )"
                                                  R"(directory as \\Nodes\\N1\\[0-9]{8}\.PKT, )"
                                                  R"(not placed again\.)"));
    EXPECT_EQ(0, again.ExitCode);
    EXPECT_EQ("h.1.200.5", ListDirectory(shm + "/Outbound"));
    EXPECT_THAT(ListDirectory(Path("Nodes/N1")),
                testing::MatchesRegex(R"([0-9]{8}\.PKT ff9c0005\...0 marked\.zip plain\.zip)"));
    // Each listed once.
    const std::string listed =
        std::regex_replace(Outbound("h.1.200.5"), std::regex("[0-9]{8}\\.PKT"), "########.PKT");
    EXPECT_EQ("^\\Nodes\\N1\\marked.zip\r\n^\\Nodes\\N1\\plain.zip\r\n^" + bundle +
                  "\r\n^\\Nodes\\N1\\########.PKT\r\n",
              listed);
}

TEST_F(Faults, ReadOnlyNodeDirectoryAndUnreadableMail) {
    chmod(Path("Nodes/N1").c_str(), 0555);
    chmod((shm + "/Outbound/t.1.200.5").c_str(), 0);
    RunResult result = RunWith("none", 0, "", "nobody");
    EXPECT_THAT(result.Out, HasSubstr("EchoMail Found...Cannot move file: "));
    // Unreadable mail is not missing mail: it is said, and stays.
    EXPECT_THAT(result.Out, HasSubstr("DosCopy Error: return code = 13\nNetMail "
                                      "S:\\Outbound\\t.1.200.5 cannot be read: Permission "
                                      "denied (13); it stays where it is.\a\n"));
    EXPECT_EQ(1, result.ExitCode);
    chmod((shm + "/Outbound/t.1.200.5").c_str(), 0644);
    ExpectAllInPlace();
}

TEST_F(Faults, DateThatCannotBeHadEndsTheRunOnStandardError) {
    RunResult result = RunWith("localtime_r", 75, "");
    EXPECT_EQ(RunOpening() + NodeLines("1.200.5", "N1\\"), result.Out);
    EXPECT_EQ("Computer Date/Timer Error\a\n", result.Err);
    EXPECT_EQ(255, result.ExitCode);
    ExpectAllInPlace();
}

} // namespace

namespace {

// A list past the size that the name check keeps in memory: the check sorts
// part of it in an unnamed scratch file in the current directory. When that
// file cannot be written, nothing is handled and the list stays whole.
TEST_F(Faults, ScratchFileOfTheNameCheckOnAFullDisk) {
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    std::string big;
    for (int line = 0; line < 70000; ++line) {
        big += "S:\\Files\\gone" + std::to_string(line) + "\r\n";
    }
    WriteFile(shm + "/Outbound/h.1.200.5", big);
    RunResult result = RunWith("write", 28, scratch.Root + "/#");
    EXPECT_THAT(result.Out,
                HasSubstr("Send List Found...Cannot check the names claimed by "
                          "S:\\Outbound\\h.1.200.5: No space left on device (28); nothing moved, "
                          "the list stays as it was.\a\nValidatation Finished.\n"));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ(big, Outbound("h.1.200.5"));
    EXPECT_EQ("marked.zip plain.zip", ListDirectory(shm + "/Files"));
}

} // namespace

namespace {

// A read error is not the end of a file: what could not be read is not taken
// for nothing, and the run says so and ends with 1 (or, for the address list,
// ends at once, as for one that cannot be opened).
TEST_F(Faults, ReadErrorIsNotTheEndOfTheFile) {
    RemoveTree(shm + "/Outbound/a.1.200.5");
    RemoveTree(shm + "/Outbound/t.1.200.5");
    std::string big;
    for (int line = 0; big.size() < 24000; ++line) {
        big += "S:\\Files\\gone" + std::to_string(line) + "\r\n";
    }
    const std::string config = "S:\\Outbound\\\r\n\\Nodes\\\r\n1.200.5\r\nN1\\\r\n";
    const struct {
        const char* Name;
        std::string Path; // of the file whose reads fail
        std::string From; // the offset from which they fail
        std::string Says;
        int ExitCode;
        bool ListKept; // else the node was read whole and its list validated
    } cases[] = {
        {"a list past its first 16 KiB", "/Outbound/h.1.200.5$", "16384",
         "Send List Found...Cannot check the names claimed by S:\\Outbound\\h.1.200.5: "
         "Input/output error (5); nothing moved, the list stays as it was.\a\n",
         1, true},
        {"KVO.Cfg from its start", "/KVO.Cfg$", "0", "", 1, true},
        {"KVO.Cfg past its last line", "/KVO.Cfg$", std::to_string(config.size()),
         "Validatation Finished.\n", 1, false},
        {"the address list", "/Addresses$", "0",
         "\\Morlo\\System\\Addresses cannot be read: Input/output error.  Please Fix and "
         "Restart KVO\n\a",
         255, true},
    };
    for (const auto& [name, path, from, says, code, kept] : cases) {
        WriteFile(shm + "/Outbound/h.1.200.5", big);
        Write("KVO.Cfg", config);
        RunOptions options;
        options.Environment = {"KVO_DRIVE_S=" + shm,     "LD_PRELOAD=" KVO_FAULT_SHIM,
                               "KVO_FAULT_CALL=read",    "KVO_FAULT_ERRNO=5",
                               "KVO_FAULT_PATH=" + path, "KVO_FAULT_OFFSET=" + from,
                               PreloadAsanOptions()};
        RunResult result = Run(options);
        EXPECT_THAT(result.Out, HasSubstr(says)) << name;
        EXPECT_EQ(code, result.ExitCode) << name;
        // A node read whole had its list validated: every file it named is gone.
        EXPECT_EQ(kept ? big : std::string(), Outbound("h.1.200.5")) << name;
        EXPECT_EQ("marked.zip plain.zip", ListDirectory(shm + "/Files")) << name;
        if (path == "/KVO.Cfg$") {
            EXPECT_EQ("***ERROR: KVO.Cfg cannot be read from line " +
                          std::string(from == "0" ? "1" : "5") +
                          " on: Input/output error (5); the nodes from there on are not "
                          "handled!***\n",
                      result.Err)
                << name;
        }
    }
}

} // namespace
