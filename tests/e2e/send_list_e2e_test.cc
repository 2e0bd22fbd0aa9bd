// Send list validation through the real binary.
#include "host_fixture.h"

#include <gmock/gmock.h>

#include <ostream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string Masked(const std::string& text) {
    return std::regex_replace(text, std::regex("[0-9]{8}\\.tmp"), "########.tmp");
}

const char ListFile[] = "Morlo/Outbound/h.1.200.5";
const std::string Replaced = "Moved: ########.tmp => \\Morlo\\Outbound\\h.1.200.5\n";

class SendList : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        WriteHost(scratch, "1:100/10\n", "1.200.5\nN1\\\n");
        MakeDirectory(Path("Morlo/Nodes/N1"));
        MakeDirectory(Path("Files"));
    }
    // The output of the node's first two steps when no mail waits.
    static std::string Before() {
        return RunOpening() + NodeLines("1.200.5", "N1\\") +
               "Binkley Style Name: ff9c0005.\nNo EchoMail Found for 200/5.\nNo NetMail Found.\n";
    }
    // Runs over the list; returns the send list step's output alone.
    std::string Validate(const std::string& list, const RunOptions& options = {}) {
        if (!list.empty() || !Exists(Path(ListFile))) {
            Write(ListFile, list);
        }
        return Step(options);
    }
    std::string Step(const RunOptions& options = {}) {
        RunResult result = Run(options);
        EXPECT_EQ(exitCode, result.ExitCode);
        err = result.Err;
        std::string out = Masked(result.Out);
        EXPECT_EQ(0u, out.find(Before())) << out;
        EXPECT_EQ(out.size() - RunClosing().size(), out.rfind(RunClosing())) << out;
        return out.substr(Before().size(), out.size() - Before().size() - RunClosing().size());
    }
    std::string err;  // standard error of the last run
    int exitCode = 0; // what the runs are to end with: 1 when they leave a file not brought in
    std::string Listing() const {
        return ListDirectory(Path("Morlo/Nodes/N1"));
    }
};

struct RowCase {
    const char* Name;
    std::string Line;
    std::string Printed;
    std::string Written;
    std::string NodeDirectory; // what the node directory holds afterwards
    std::string Files;         // what Files holds afterwards
};

void PrintTo(const RowCase& each, std::ostream* stream) {
    *stream << each.Name;
}

const std::string N1 = "\\Morlo\\Nodes\\N1\\";

class ValidationRow : public SendList, public testing::WithParamInterface<RowCase> {};

TEST_P(ValidationRow, PrintsWritesAndBringsInAsTheTableSays) {
    Write("Morlo/Nodes/N1/in.zip", "in node directory");
    Write("Files/out.zip", "elsewhere");
    Write("loose.zip", "in the current directory");
    const RowCase& row = GetParam();
    EXPECT_EQ("Send List Found..." + row.Printed + Replaced + "Validatation Finished.\n",
              Validate(row.Line + "\r\n"));
    EXPECT_EQ(row.Written, Read(ListFile));
    EXPECT_EQ(row.NodeDirectory, Listing());
    EXPECT_EQ(row.Files, ListDirectory(Path("Files")));
    if (row.NodeDirectory.find("out.zip") != std::string::npos) {
        EXPECT_EQ("elsewhere", Read("Morlo/Nodes/N1/out.zip"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidationRow,
    testing::Values(
        RowCase{"UnmarkedMissing", "\\Files\\gone",
                "File: \\Files\\gone Does Not Exist.\nRemoving \\Files\\gone from the Xfer List\n",
                "", "in.zip", "out.zip"},
        RowCase{"UnmarkedInNodeDirectory", N1 + "in.zip",
                "File: " + N1 + "in.zip Exist.\nAdding ^" + N1 + "in.zip to the Xfer List\n",
                "^" + N1 + "in.zip\r\n", "in.zip", "out.zip"},
        RowCase{"UnmarkedElsewhereIsCopied", "\\Files\\out.zip",
                "File: \\Files\\out.zip Exist.\nout.zip\nAdding ^" + N1 +
                    "out.zip to the Xfer List\n",
                "^" + N1 + "out.zip\r\n", "in.zip out.zip", "out.zip"},
        RowCase{"MarkedMissing", "^\\Files\\gone",
                "File: \\Files\\gone Does Not Exist.\n"
                "File: \\Files\\gone is marked for delete. Status:  0\n"
                "File: \\Files\\gone Does Not Exist.\n"
                "Removing \\Files\\gone from the Xfer List\n",
                "", "in.zip", "out.zip"},
        RowCase{"MarkedInNodeDirectory", "^" + N1 + "in.zip",
                "File: " + N1 + "in.zip Exist.\nFile: " + N1 +
                    "in.zip is marked for delete. Status:  1\nAdding ^" + N1 +
                    "in.zip to the Xfer List\n",
                "^" + N1 + "in.zip\r\n", "in.zip", "out.zip"},
        RowCase{"MarkedElsewhereIsMoved", "^\\Files\\out.zip",
                "File: \\Files\\out.zip Exist.\n"
                "File: \\Files\\out.zip is marked for delete. Status:  1\n"
                "out.zip\nMoved: \\Files\\out.zip => " +
                    N1 +
                    "out.zip\n"
                    "Adding ^" +
                    N1 + "out.zip to the Xfer List\n",
                "^" + N1 + "out.zip\r\n", "in.zip out.zip", ""},
        RowCase{"EmptyLine", "", "File:  Does Not Exist.\nRemoving  from the Xfer List\n", "",
                "in.zip", "out.zip"},
        RowCase{"PathWithoutBackslash", "loose.zip",
                "File: loose.zip Exist.\nAdding ^" + N1 + "loose.zip to the Xfer List\n",
                "^" + N1 + "loose.zip\r\n", "in.zip loose.zip", "out.zip"}),
    [](const testing::TestParamInfo<RowCase>& param) { return std::string(param.param.Name); });

TEST_F(SendList, EmptyListStaysUntouchedWithoutTemporaryFile) {
    Write(ListFile, "");
    chmod(Path(ListFile).c_str(), 0640);
    EXPECT_EQ("Send List Found...Validatation Finished.\n", Validate(""));
    struct stat status;
    ASSERT_EQ(0, stat(Path(ListFile).c_str(), &status));
    EXPECT_EQ(0, status.st_size);
    EXPECT_EQ(0640u, status.st_mode & 0777); // the same file, never rewritten
    EXPECT_EQ("Files KVO.Cfg Morlo sem", ListDirectory(scratch.Root));
}

TEST_F(SendList, ListWhoseFilesAreAllGoneBecomesEmpty) {
    Validate("\\Files\\a\r\n^\\Files\\b\r\n");
    EXPECT_EQ("", Read(ListFile));
    EXPECT_EQ("Files KVO.Cfg Morlo sem", ListDirectory(scratch.Root));
}

TEST_F(SendList, ValidatedListComesOutTheSame) {
    Write("Files/a.zip", "a");
    Write("Morlo/Nodes/N1/b.pkt", "b");
    Validate("\\Files\\a.zip\r\n" + N1 + "b.pkt\r\n");
    std::string once = Read(ListFile);
    EXPECT_EQ("^" + N1 + "a.zip\r\n^" + N1 + "b.pkt\r\n", once);
    std::string printed = Step();
    EXPECT_EQ("Send List Found...File: " + N1 + "a.zip Exist.\nFile: " + N1 +
                  "a.zip is marked for delete. Status:  1\nAdding ^" + N1 +
                  "a.zip to the Xfer List\nFile: " + N1 + "b.pkt Exist.\nFile: " + N1 +
                  "b.pkt is marked for delete. Status:  1\nAdding ^" + N1 +
                  "b.pkt to the Xfer List\n" + Replaced + "Validatation Finished.\n",
              printed);
    EXPECT_EQ(once, Read(ListFile));
}

TEST_F(SendList, EmptyNodeDirectoryTextOnlyAddsMarks) {
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n\n1.200.5\n\n");
    Write("Files/a.zip", "a");
    Write(ListFile, "\\Files\\a.zip\r\n");
    RunResult result = Run();
    EXPECT_NE(std::string::npos, Masked(result.Out)
                                     .find("Send List Found...File: \\Files\\a.zip Exist.\n"
                                           "Adding ^\\Files\\a.zip to the Xfer List\n" +
                                           Replaced));
    EXPECT_EQ("^\\Files\\a.zip\r\n", Read(ListFile));
    EXPECT_EQ("a.zip", ListDirectory(Path("Files")));
}

TEST_F(SendList, ContainmentIsCaseSensitive) {
    MakeDirectory(Path("Morlo/nodes/N1"));
    Write("Morlo/nodes/N1/d.zip", "other case");
    std::string printed = Validate("\\Morlo\\nodes\\N1\\d.zip\r\n");
    EXPECT_NE(std::string::npos, printed.find("d.zip\nAdding ^" + N1 + "d.zip to the Xfer List\n"));
    EXPECT_EQ("other case", Read("Morlo/Nodes/N1/d.zip"));
    EXPECT_EQ("other case", Read("Morlo/nodes/N1/d.zip"));
}

// A line longer than an entry holds is one line all the same: it is kept
// whole, not validated, and said; a line of just 249 characters fits.
TEST_F(SendList, LongLineIsKeptWholeAndSaid) {
    std::string line = "\\Files\\" + std::string(253, 'x'); // 260 characters
    std::string full = "\\Files\\" + std::string(242, 'y'); // 249 characters
    exitCode = 1;
    std::string printed = Validate(line + "\r\n" + full + "\r\n");
    EXPECT_EQ("Send List Found...Line of 260 characters, more than the 249 an entry holds, kept "
              "as it was: " +
                  line.substr(0, 249) + "...\a\nFile: " + full + " Does Not Exist.\nRemoving " +
                  full + " from the Xfer List\n" + Replaced + "Validatation Finished.\n",
              printed);
    EXPECT_EQ(line + "\r\n", Read(ListFile));
}

TEST_F(SendList, TwoEntriesWithOneBaseNameLoseNothing) {
    MakeDirectory(Path("Files/x"));
    MakeDirectory(Path("Files/y"));
    Write("Files/x/same.zip", "first");
    Write("Files/y/same.zip", "second");
    Write("Files/z.zip", "third");
    Write("Morlo/Nodes/N1/z.zip", "kept");
    std::string printed = Validate("\\Files\\x\\same.zip\r\n^\\Files\\y\\same.zip\r\n" + N1 +
                                   "z.zip\r\n\\Files\\z.zip\r\n");
    EXPECT_NE(
        std::string::npos,
        printed.find("same.zip\nName taken by an earlier entry, left for a later run: "
                     "\\Files\\y\\same.zip\nAdding ^\\Files\\y\\same.zip to the Xfer List\n"));
    EXPECT_EQ("^" + N1 + "same.zip\r\n^\\Files\\y\\same.zip\r\n^" + N1 +
                  "z.zip\r\n\\Files\\z.zip\r\n",
              Read(ListFile));
    EXPECT_EQ("first", Read("Morlo/Nodes/N1/same.zip"));
    EXPECT_EQ("second", Read("Files/y/same.zip"));
    EXPECT_EQ("kept", Read("Morlo/Nodes/N1/z.zip"));
}

// A file waiting in the node directory that a line further down names is
// never replaced by an entry with its base name; an unlisted one is.
TEST_F(SendList, FileThatALaterLineNamesIsNotReplaced) {
    Write("Files/b.txt", "outside");
    Write("Files/c.txt", "outside too");
    Write("Morlo/Nodes/N1/b.txt", "waiting");
    Write("Morlo/Nodes/N1/c.txt", "unlisted");
    for (const char* mark : {"", "^"}) {
        std::string list = std::string(mark) + "\\Files\\b.txt\r\n" + mark + "\\Files\\c.txt\r\n^" +
                           N1 + "b.txt\r\n";
        std::string printed = Validate(list);
        EXPECT_NE(std::string::npos,
                  printed.find("b.txt\nName taken by a later entry, left for a later run: "
                               "\\Files\\b.txt\nAdding " +
                               std::string(mark) + "\\Files\\b.txt to the Xfer List\n"))
            << printed;
        EXPECT_EQ(mark + ("\\Files\\b.txt\r\n^" + N1 + "c.txt\r\n^" + N1 + "b.txt\r\n"),
                  Read(ListFile));
        EXPECT_EQ("waiting", Read("Morlo/Nodes/N1/b.txt"));
        EXPECT_EQ("outside", Read("Files/b.txt"));
        EXPECT_EQ("outside too", Read("Morlo/Nodes/N1/c.txt")); // unlisted: replaced
        Write("Morlo/Nodes/N1/c.txt", "unlisted");
        Write("Files/c.txt", "outside too");
    }
}

// The same marked line twice: the first moves the file in, the second names a
// file that is gone once the new list is in place, and is dropped as missing.
TEST_F(SendList, SameMarkedLineTwiceIsListedOnce) {
    Write("Files/d.txt", "d");
    std::string printed = Validate("^\\Files\\d.txt\r\n^\\Files\\d.txt\r\n");
    EXPECT_NE(std::string::npos,
              printed.find("Adding ^" + N1 +
                           "d.txt to the Xfer List\nSame file as an earlier entry, dropped: "
                           "\\Files\\d.txt\nRemoving \\Files\\d.txt from the Xfer List\n"))
        << printed;
    EXPECT_EQ("^" + N1 + "d.txt\r\n", Read(ListFile));
    EXPECT_EQ("d", Read("Morlo/Nodes/N1/d.txt"));
    EXPECT_FALSE(Exists(Path("Files/d.txt")));
}

// A marked entry naming the list itself: its copy goes to the node directory,
// and the list's own name, which holds the new list by then, stays.
// An entry naming the list itself, however spelt, is not brought in: the
// list is the node's requests, not a file to send.
TEST_F(SendList, EntryNamingTheListItselfIsNotBroughtIn) {
    Write("Files/x.zip", "x");
    exitCode = 1;
    for (const std::string& self : {std::string("\\Morlo\\Outbound\\h.1.200.5"),
                                    std::string("\\Morlo\\.\\Outbound\\h.1.200.5")}) {
        std::string printed = Validate("^\\Files\\x.zip\r\n^" + self + "\r\n");
        EXPECT_NE(std::string::npos,
                  printed.find("Names KVO's own file or a node's waiting mail or list, not brought "
                               "in: " +
                               self + "\nAdding ^" + self + " to the Xfer List\n"))
            << printed;
        EXPECT_EQ("^" + N1 + "x.zip\r\n^" + self + "\r\n", Read(ListFile));
        EXPECT_EQ("x.zip", Listing());
        RemoveTree(Path("Morlo/Nodes/N1/x.zip"));
        Write("Files/x.zip", "x");
    }
}

// A node directory that holds the list: an entry with the list's base name
// would replace the list, and with it every request it holds.
TEST_F(SendList, EntryWithTheListsOwnNameIsNotBroughtIn) {
    WriteHost(scratch, "1:100/10\n", "1.200.5\n..\\Outbound\\\n");
    const std::string outbound = "\\Morlo\\Nodes\\..\\Outbound\\";
    Write("Morlo/Outbound/waiting.pkt", "waiting");
    Write("Files/h.1.200.5", "another list");
    for (const char* mark : {"", "^"}) {
        const std::string entry = std::string(mark) + "\\Files\\h.1.200.5";
        Write(ListFile, "^" + outbound + "waiting.pkt\r\n" + entry + "\r\n");
        RunResult result = Run();
        EXPECT_NE(std::string::npos,
                  result.Out.find("h.1.200.5\nName of the transfer list itself, not brought in: "
                                  "\\Files\\h.1.200.5\nAdding " +
                                  entry + " to the Xfer List\n"))
            << result.Out;
        EXPECT_EQ("^" + outbound + "waiting.pkt\r\n" + entry + "\r\n", Read(ListFile));
        EXPECT_EQ("another list", Read("Files/h.1.200.5"));
        EXPECT_EQ(1, result.ExitCode); // the request can never be met there
    }
}

TEST_F(SendList, BaseNamesThatWouldLeaveTheNodeDirectoryAreNotBroughtIn) {
    MakeDirectory(Path("Files/sub"));
    Write("Files/sub/evil", "evil");
    exitCode = 1;
    for (const std::string& entry : {std::string("\\Files\\sub/../sub/evil"),
                                     std::string("\\Files\\sub/../../Files/sub/evil")}) {
        std::string printed = Validate(entry + "\r\n");
        EXPECT_NE(std::string::npos,
                  printed.find("Base name would leave the node directory, not brought in: " +
                               entry + "\nAdding " + entry + " to the Xfer List\n"))
            << printed;
        EXPECT_EQ(entry + "\r\n", Read(ListFile));
        EXPECT_EQ("", Listing());
    }
    EXPECT_EQ("evil", Read("Files/sub/evil"));
}

TEST_F(SendList, TextsBeyondTheBuffersAreLeftAsTheyAre) {
    std::string longBase = "\\Files\\" + std::string(100, 'b');
    Write("Files/" + std::string(100, 'b'), "long name");
    exitCode = 1;
    EXPECT_NE(std::string::npos,
              Validate(longBase + "\r\n")
                  .find("Base name longer than 99 characters, not brought in: " + longBase +
                        "\nAdding " + longBase + " to the Xfer List\n"));
    EXPECT_EQ(longBase + "\r\n", Read(ListFile));
    EXPECT_EQ("", Listing());
}

TEST_F(SendList, MadePathTooLongForTheMarkIsNotBroughtIn) {
    std::string root = "\\Morlo\\Nodes\\" + std::string(135, 'r') + "\\"; // 149 characters
    MakeDirectory(Path("Morlo/Nodes/" + std::string(135, 'r') + "/N1"));
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n" + root + "\n1.200.5\nN1\\\n");
    std::string base(99, 'b');
    Write("Files/" + base, "file");
    Write(ListFile, "\\Files\\" + base + "\r\n");
    RunResult result = Run();
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_NE(std::string::npos,
              result.Out.find("Path in the node directory would be longer than 248 characters, "
                              "not brought in: \\Files\\" +
                              base + "\n"));
    EXPECT_EQ("\\Files\\" + base + "\r\n", Read(ListFile));
    EXPECT_EQ("file", Read("Files/" + base));
}

// A list that is not read may name files to bring in: the run says it left it.
TEST_F(SendList, NodeDirectoryTextTooLongLeavesTheListUnread) {
    std::string root = "\\Morlo\\Nodes\\" + std::string(135, 'r') + "\\"; // 149 characters
    std::string directory = std::string(100, 'd') + "\\";                 // 101 characters
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n" + root + "\n1.200.5\n" + directory + "\n");
    Write(ListFile, "\\Files\\a.zip\r\n");
    Write("Files/a.zip", "a");
    RunResult result = Run();
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_THAT(result.Out,
                testing::HasSubstr("No NetMail Found.\nSend List Found...Node directory "
                                   "text longer than 249 characters; the list stays "
                                   "as it was.\a\nValidatation Finished.\n"));
    EXPECT_EQ("\\Files\\a.zip\r\n", Read(ListFile));
    EXPECT_EQ("a", Read("Files/a.zip"));
}

TEST_F(SendList, EntryOf249CharactersKeepsItsRequest) {
    std::string name(249 - N1.size(), 'e');
    Write("Morlo/Nodes/N1/" + name, "full length");
    std::string entry = N1 + name;
    ASSERT_EQ(249u, entry.size());
    for (int run = 0; run < 2; ++run) {
        std::string printed = Validate(run == 0 ? entry + "\r\n" : "");
        EXPECT_NE(std::string::npos,
                  printed.find("Entry too long for the delete mark, kept without it: " + entry +
                               "\nAdding " + entry + " to the Xfer List\n"))
            << printed;
        EXPECT_EQ(entry + "\r\n", Read(ListFile));
    }
}

TEST_F(SendList, FileOfTheNodeDirectoryByAnotherFormIsMarkedInPlace) {
    Write("Morlo/Nodes/N1/e.zip", "itself");
    std::string other = "\\Morlo\\Nodes\\.\\N1\\e.zip";
    Validate(other + "\r\n");
    EXPECT_EQ("^" + N1 + "e.zip\r\n", Read(ListFile));
    EXPECT_EQ("itself", Read("Morlo/Nodes/N1/e.zip"));
    Step();
    EXPECT_EQ("^" + N1 + "e.zip\r\n", Read(ListFile));
}

TEST_F(SendList, FailedMoveOrCopyKeepsTheRequest) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    // The node directory cannot be written by the unprivileged run.
    Write("Files/marked.zip", "marked");
    Write("Files/plain.zip", "plain");
    for (const char* path : {"Files", "Morlo/Outbound"}) {
        chmod(Path(path).c_str(), 0777);
    }
    const std::string list = "^\\Files\\marked.zip\r\n\\Files\\plain.zip\r\n";
    RunOptions asNobody;
    asNobody.User = "nobody";
    exitCode = 1;
    std::string printed = Validate(list, asNobody);
    EXPECT_EQ("Cannot move file!\a\n  Copying " + Path("Files/marked.zip") + " to " +
                  Path("Morlo/Nodes/N1/marked.zip") + ": Permission denied\n  Copying " +
                  Path("Files/plain.zip") + " to " + Path("Morlo/Nodes/N1/plain.zip") +
                  ": Permission denied\n",
              err);
    EXPECT_NE(std::string::npos,
              printed.find("Cannot move file: \\Files\\marked.zip to " + N1 + "marked.zip\n"));
    EXPECT_NE(std::string::npos, printed.find("Adding ^\\Files\\marked.zip to the Xfer List\n"
                                              "File: \\Files\\plain.zip Exist.\nplain.zip\n"
                                              "Cannot copy file: \\Files\\plain.zip to " +
                                              N1 +
                                              "plain.zip\a\nDosCopy Error: return code = 13\n"
                                              "Adding \\Files\\plain.zip to the Xfer List\n"))
        << printed;
    EXPECT_EQ(list, Read(ListFile));
    EXPECT_EQ("marked.zip plain.zip", ListDirectory(Path("Files")));
    chmod(Path("Morlo/Nodes/N1").c_str(), 0777);
    exitCode = 0;
    Step(asNobody);
    EXPECT_EQ("^" + N1 + "marked.zip\r\n^" + N1 + "plain.zip\r\n", Read(ListFile));
    EXPECT_EQ("marked.zip plain.zip", Listing());
}

// An entry that is a symbolic link brings in the file it leads to; a marked
// one's link goes once the list names the new place, and the file it led to
// stays where it is.
TEST_F(SendList, EntryThatIsALinkBringsInItsFile) {
    SKIP_UNDER_WINE("symbolic links are made with POSIX calls here");
    Write("Files/real.zip", "real");
    Write("Files/other.zip", "other");
    ASSERT_EQ(0, symlink("real.zip", Path("Files/link.zip").c_str()));
    ASSERT_EQ(0, symlink("other.zip", Path("Files/marked.zip").c_str()));
    Validate("\\Files\\link.zip\r\n^\\Files\\marked.zip\r\n");
    EXPECT_EQ("^" + N1 + "link.zip\r\n^" + N1 + "marked.zip\r\n", Read(ListFile));
    EXPECT_EQ("real", Read("Morlo/Nodes/N1/link.zip"));
    EXPECT_EQ("other", Read("Morlo/Nodes/N1/marked.zip"));
    EXPECT_EQ("link.zip other.zip real.zip", ListDirectory(Path("Files")));
}

// A listed file that may be there but cannot be looked at is not a gone
// one: its line, marked or not, is written back as it was read, and said.
TEST_F(SendList, FileThatCannotBeLookedAtKeepsItsLine) {
    SKIP_UNDER_WINE("a loop of links, and runs as nobody: neither applies under Wine");
    ASSERT_EQ(0, symlink("loop", Path("Files/loop").c_str()));
    Write("Files/closed.zip", "closed");
    chmod(Path("Files/closed.zip").c_str(), 0);
    // The same in the node directory, where a file is kept rather than brought in.
    Write("Morlo/Nodes/N1/shut.zip", "shut");
    chmod(Path("Morlo/Nodes/N1/shut.zip").c_str(), 0);
    chmod(Path("Morlo/Outbound").c_str(), 0777);
    chmod(Path("Morlo/Nodes/N1").c_str(), 0777);
    const std::string list =
        "\\Files\\loop\r\n^\\Files\\closed.zip\r\n" + N1 + "shut.zip\r\n";
    RunOptions asNobody;
    asNobody.User = "nobody";
    exitCode = 1;
    std::string printed = Validate(list, asNobody);
    EXPECT_EQ("Send List Found...File: \\Files\\loop cannot be looked at: Too many levels of "
              "symbolic links (40); kept as it was.\a\nAdding \\Files\\loop to the Xfer List\n"
              "File: \\Files\\closed.zip cannot be looked at: Permission denied (13); kept as it "
              "was.\a\nAdding ^\\Files\\closed.zip to the Xfer List\nFile: " +
                  N1 + "shut.zip cannot be looked at: Permission denied (13); kept as it was.\a\n" +
                  "Adding " + N1 + "shut.zip to the Xfer List\n" + Replaced +
                  "Validatation Finished.\n",
              printed);
    EXPECT_EQ(list, Read(ListFile));
    EXPECT_EQ("shut.zip", Listing());
}

// The rewritten list is the list's: another program that may write it (a
// tosser in the list's group) still may; and KVO's mark, which tells a new
// list that a kill left, goes once the list has its name.
TEST_F(SendList, RewrittenListKeepsItsModeAndGroupAndNoMark) {
    SKIP_UNDER_WINE("modes, groups and the mark are Linux's; Windows lists inherit their rights");
    Write("Morlo/Nodes/N1/a.pkt", "a");
    Write(ListFile, N1 + "a.pkt\r\n");
    ASSERT_EQ(0, chown(Path(ListFile).c_str(), static_cast<uid_t>(-1), 1));
    ASSERT_EQ(0, chmod(Path(ListFile).c_str(), 0664));
    Validate("");
    EXPECT_EQ("^" + N1 + "a.pkt\r\n", Read(ListFile));
    struct stat status;
    ASSERT_EQ(0, stat(Path(ListFile).c_str(), &status));
    EXPECT_EQ(1u, status.st_gid);
    EXPECT_EQ(0664u, status.st_mode & 07777);
    char value[64];
    EXPECT_GT(0, getxattr(Path(ListFile).c_str(), "user.kvo", value, sizeof value));
}

TEST_F(SendList, NoTemporaryFileMeansNothingMoves) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    Write("Files/marked.zip", "marked");
    chmod(Path("Morlo/Nodes/N1").c_str(), 0777);
    chmod(Path("Morlo/Outbound").c_str(), 0777);
    chmod(Path("Files").c_str(), 0777);
    MakeDirectory(Path("readonly"));
    RunOptions asNobody;
    asNobody.User = "nobody";
    asNobody.Directory = Path("readonly");
    Write("readonly/KVO.Cfg", Read("KVO.Cfg"));
    chmod(Path("readonly").c_str(), 0555);
    Write(ListFile, "^\\Files\\marked.zip\r\n");
    RunResult result = Run(asNobody);
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_THAT(result.Out, testing::HasSubstr("Send List Found...Cannot create temporary file "));
    EXPECT_THAT(result.Out, testing::ContainsRegex(
                                "[0-9]{8}\\.tmp: Permission denied \\(13\\); nothing moved, the "
                                "list stays as it was.\a\nValidatation Finished.\n"));
    EXPECT_EQ("^\\Files\\marked.zip\r\n", Read(ListFile));
    EXPECT_EQ("marked.zip", ListDirectory(Path("Files")));
    EXPECT_EQ("", Listing());
}

// A temporary list left by a kill in the moment of its move carries KVO's
// mark and is cleared by the next validation; a stranger's file of that form
// stays, and so does a marked file of another form than eight digits and
// ".tmp".
TEST_F(SendList, LeftoverTemporaryListIsClearedOnlyWhenItIsKVOs) {
    SKIP_UNDER_WINE("KVO's mark is a Linux extended attribute; on Windows the system deletes "
                    "a temporary list that a kill left, and there is nothing to mark");
    const struct {
        const char* Name;
        bool Marked;
        bool Cleared;
    } files[] = {
        {"11111111.tmp", true, true},   {"09999999.tmp", true, true}, {"00000000.tmp", true, true},
        {"22222222.tmp", false, false}, {"1234567.tmp", true, false}, {"1234567a.tmp", true, false},
        {"12345678.tmpx", true, false},
    };
    const char mark[] = "temporary list";
    for (const auto& file : files) {
        Write(file.Name, "^\\Files\\a.zip\r\n");
        if (file.Marked &&
            setxattr(Path(file.Name).c_str(), "user.kvo", mark, sizeof mark, 0) != 0) {
            GTEST_SKIP() << "no user attributes on this file system";
        }
    }
    Write("Morlo/Nodes/N1/a.zip", "a");
    Validate(N1 + "a.zip\r\n");
    for (const auto& file : files) {
        EXPECT_EQ(!file.Cleared, Exists(Path(file.Name))) << file.Name;
    }
}

// A list on another file system than the current directory is rewritten
// beside itself, on its own file system, and takes its place by a rename: the
// output is as for any list, nothing is left in either directory, and a
// leftover of KVO's there is cleared while a stranger's file stays.
TEST_F(SendList, ListOnAnotherFileSystemIsRewrittenBesideItself) {
    const std::string other = "/dev/shm/kvo-e2e-" + std::to_string(getpid());
    RemoveTree(other);
    MakeDirectory(other);
    MakeDirectory(other + "/Outbound");
    Write("KVO.Cfg", "S:\\Outbound\\\n\\Morlo\\Nodes\\\n1.200.5\nN1\\\n");
    WriteFile(other + "/Outbound/h.1.200.5", "\\Morlo\\Nodes\\N1\\a.zip\r\n");
    WriteFile(other + "/Outbound/11111111.tmp", "^\\Files\\a.zip\r\n");
    WriteFile(other + "/Outbound/22222222.tmp", "somebody's");
    const char mark[] = "temporary list";
    // Windows has no mark to set: the system deletes what a kill left.
    int marked = !UnderWine() && setxattr((other + "/Outbound/11111111.tmp").c_str(), "user.kvo",
                                          mark, sizeof mark, 0) == 0;
    Write("Morlo/Nodes/N1/a.zip", "a");
    RunOptions options;
    options.Environment = {"KVO_DRIVE_S=" + other};
    RunResult result = Run(options);
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_THAT(Masked(result.Out),
                testing::HasSubstr("Send List Found...File: \\Morlo\\Nodes\\N1\\a.zip Exist.\n"
                                   "Adding ^\\Morlo\\Nodes\\N1\\a.zip to the Xfer List\n"
                                   "Moved: ########.tmp => S:\\Outbound\\h.1.200.5\n"
                                   "Validatation Finished.\n"));
    EXPECT_EQ("^\\Morlo\\Nodes\\N1\\a.zip\r\n", ReadFile(other + "/Outbound/h.1.200.5"));
    EXPECT_EQ("Files KVO.Cfg Morlo sem", ListDirectory(scratch.Root));
    EXPECT_EQ(marked ? "22222222.tmp h.1.200.5" : "11111111.tmp 22222222.tmp h.1.200.5",
              ListDirectory(other + "/Outbound"));
    RemoveTree(other);
}

} // namespace

namespace {

// One file, one line, one placement: a file that several lines name, however
// spelt, is listed once; a line that names the waiting mail by another
// spelling does not place it twice; a path that merely spells the node
// directory is not taken for one in it.
TEST_F(SendList, OneFileIsListedOnceHoweverSpelt) {
    Write("Files/F", "f");
    std::string printed = Validate("^\\Files\\F\r\n^\\\\Files\\\\F\r\n^\\.\\Files\\F\r\n"
                                   "^C:\\Files\\..\\Files\\F\r\n");
    for (const std::string& other : {std::string("\\\\Files\\\\F"), std::string("\\.\\Files\\F"),
                                     std::string("C:\\Files\\..\\Files\\F")}) {
        EXPECT_NE(std::string::npos,
                  printed.find("Same file as an earlier entry, dropped: " + other + "\nRemoving " +
                               other + " from the Xfer List\n"))
            << other << printed;
    }
    EXPECT_EQ("^" + N1 + "F\r\n", Read(ListFile));
    EXPECT_EQ("f", Read("Morlo/Nodes/N1/F"));
    EXPECT_FALSE(Exists(Path("Files/F")));
}

TEST_F(SendList, WaitingMailNamedByAnotherSpellingIsPlacedOnce) {
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    Write(ListFile, "^\\Morlo\\Outbound\\.\\a.1.200.5\r\n");
    RunResult result = Run();
    EXPECT_EQ(0, result.ExitCode);
    const std::string bundle = "ff9c0005." + TodayCode() + "0";
    EXPECT_THAT(result.Out, testing::HasSubstr("File: \\Morlo\\Outbound\\.\\a.1.200.5 Does Not "
                                               "Exist.\n"));
    EXPECT_EQ(bundle, Listing());
    EXPECT_EQ("^" + N1 + bundle + "\r\n", Read(ListFile));
    EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound")));
}

TEST_F(SendList, PathThatSpellsTheNodeDirectoryElsewhereIsBroughtIn) {
    MakeDirectory(Path("Backup/Morlo/Nodes/N1"));
    Write("Backup/Morlo/Nodes/N1/keep.zip", "kept");
    std::string printed = Validate("\\Backup\\Morlo\\Nodes\\N1\\keep.zip\r\n");
    EXPECT_NE(std::string::npos, printed.find("Adding ^" + N1 + "keep.zip to the Xfer List\n"))
        << printed;
    EXPECT_EQ("^" + N1 + "keep.zip\r\n", Read(ListFile));
    EXPECT_EQ("kept", Read("Morlo/Nodes/N1/keep.zip"));
    EXPECT_EQ("kept", Read("Backup/Morlo/Nodes/N1/keep.zip")); // unmarked: copied, never marked
}

// Names that the file system takes for one are one name: a later entry whose
// name differs only in letter case does not replace what an earlier one
// brought in, where the file system folds letter case (Windows).
TEST_F(SendList, NamesOfOneFileInAnyLetterCaseAreOneName) {
    Write("Files/A.ZIP", "first");
    MakeDirectory(Path("Other"));
    Write("Other/a.zip", "second");
    std::string printed = Validate("^\\Files\\A.ZIP\r\n^\\Other\\a.zip\r\n");
    if (UnderWine()) {
        EXPECT_NE(std::string::npos,
                  printed.find("Name taken by an earlier entry, left for a later run: "
                               "\\Other\\a.zip\n"))
            << printed;
        EXPECT_EQ("first", Read("Morlo/Nodes/N1/A.ZIP"));
        EXPECT_EQ("second", Read("Other/a.zip"));
    } else {
        EXPECT_EQ("first", Read("Morlo/Nodes/N1/A.ZIP"));
        EXPECT_EQ("second", Read("Morlo/Nodes/N1/a.zip"));
    }
}

} // namespace
