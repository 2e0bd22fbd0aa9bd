// Send list validation in-process: the temporary name, and a list that
// another program writes while the validation runs.
#include "host_in_process.h"
#include "platform/files.h"
#include "xfer/claimed_names.h"
#include "xfer/send_list.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const char ListFile[] = "Morlo/Outbound/h.1.200.5";
const std::string N1 = "\\Morlo\\Nodes\\N1\\";

class Validation : public InProcessHost {
  protected:
    void TearDown() override {
        SetBeforeListReplaced(nullptr);
        InProcessHost::TearDown();
    }
    std::string Validate(const std::string& list) {
        WriteFile(Path(ListFile), list);
        ConsoleCapture console;
        handled = ProcessSendList(record, &waiting);
        return console.Both();
    }
    std::string List() const {
        return ReadFile(Path(ListFile));
    }
    int handled = -1; // what the last validation returned
};

// What another program does to the list between KVO's read and its move.
std::string Meanwhile;
bool ReplaceMeanwhile;

void WriteMeanwhile(const char*) {
    std::string path = std::string(getenv("KVO_ROOT")) + "/" + ListFile;
    WriteFile(path, (ReplaceMeanwhile ? "" : ReadFile(path)) + Meanwhile);
}

TEST_F(Validation, TakenTemporaryNameIsNeverOverwritten) {
    FakeCounter(1); // every draw gives 51359172
    WriteFile(Path("51359172.tmp"), "somebody's file");
    WriteFile(Path("Files/a.zip"), "a");
    std::string printed = Validate("^\\Files\\a.zip\r\n");
    APIRET taken = PlatformCode(CONDITION_NAME_TAKEN);
    EXPECT_EQ("Send List Found...Cannot create temporary file 51359172.tmp: " +
                  std::string(PlatformErrorText(taken)) + " (" + std::to_string(taken) +
                  "); "
                  "nothing moved, the list stays as it was.\a\nValidatation Finished.\n",
              printed);
    EXPECT_EQ(0, handled);
    EXPECT_EQ("somebody's file", ReadFile(Path("51359172.tmp")));
    EXPECT_EQ("^\\Files\\a.zip\r\n", List());
    EXPECT_EQ("a", ReadFile(Path("Files/a.zip")));
}

TEST_F(Validation, TakenTemporaryNameIsDrawnAgain) {
    FakeCounterCounting(1); // the next draw reads another counter value
    WriteFile(Path("51359172.tmp"), "somebody's file");
    WriteFile(Path("Files/a.zip"), "a");
    std::string printed = Validate("^\\Files\\a.zip\r\n");
    EXPECT_NE(std::string::npos, printed.find("Adding ^" + N1 + "a.zip to the Xfer List\nMoved: "));
    EXPECT_EQ(std::string::npos, printed.find("Moved: 51359172.tmp"));
    EXPECT_EQ("somebody's file", ReadFile(Path("51359172.tmp")));
    EXPECT_EQ("^" + N1 + "a.zip\r\n", List());
    EXPECT_EQ("51359172.tmp Files KVO.Cfg Morlo sem", ListDirectory(scratch.Root));
}

TEST_F(Validation, LinesAppendedMeanwhileAreCarriedOver) {
    FakeCounter(7); // the same temporary name every time
    WriteFile(Path("Morlo/Nodes/N1/a.pkt"), "a");
    SetBeforeListReplaced(WriteMeanwhile);
    ReplaceMeanwhile = false;
    const std::string ordinary = Validate(N1 + "a.pkt\r\n");
    for (const std::string& appended :
         {std::string("\\Files\\new1\r\n\\Files\\new2\r\n"),
          std::string("\\Files\\new1\n\\Files\\new2"), std::string("\\Files\\new1\r\n\x1a")}) {
        Meanwhile = appended;
        EXPECT_EQ(ordinary, Validate(N1 + "a.pkt\r\n")); // the console is as ever
        EXPECT_EQ(1, handled);
        std::string carried = appended;
        if (carried.back() == '\x1a') {
            carried.pop_back();
        }
        if (carried.back() != '\n') {
            carried += "\r\n";
        }
        EXPECT_EQ("^" + N1 + "a.pkt\r\n" + carried, List());
    }
}

TEST_F(Validation, ListReplacedMeanwhileIsLeftAsTheOtherMadeIt) {
    WriteFile(Path("Files/moved.zip"), "moved");
    WriteFile(Path("Morlo/Nodes/N1/kept.pkt"), "kept");
    SetBeforeListReplaced(WriteMeanwhile);
    ReplaceMeanwhile = true;
    Meanwhile = "^\\Files\\moved.zip\r\n";
    std::string printed = Validate("^\\Files\\moved.zip\r\n^" + N1 + "kept.pkt\r\n");
    EXPECT_NE(std::string::npos,
              printed.find("Adding ^" + N1 +
                           "kept.pkt to the Xfer List\n"
                           "\\Morlo\\Outbound\\h.1.200.5 was changed by another program "
                           "meanwhile; it stays as that made it.\nValidatation Finished.\n"))
        << printed;
    EXPECT_EQ(1, handled); // the list is left to the program that changed it
    EXPECT_EQ("^\\Files\\moved.zip\r\n", List());
    // The marked file stays where that list names it, and its placement is
    // taken back: nothing lies in the node directory unlisted.
    EXPECT_EQ("moved", ReadFile(Path("Files/moved.zip")));
    EXPECT_EQ("kept.pkt", ListDirectory(Path("Morlo/Nodes/N1")));
    EXPECT_EQ("Files KVO.Cfg Morlo sem", ListDirectory(scratch.Root)); // temporary file removed
}

// A marked entry that names a file of the node directory by another spelling
// of its path names the very entry it would be brought in as: it is listed
// there, and nothing of it is deleted.
TEST_F(Validation, NodeDirectoryFileSpeltOtherwiseStays) {
    for (const std::string spelling : {"\\Morlo\\Nodes\\\\N1\\a.pkt", "\\Morlo/\\Nodes\\N1\\a.pkt",
                                       "\\Morlo\\.\\Nodes\\N1\\a.pkt"}) {
        WriteFile(Path("Morlo/Nodes/N1/a.pkt"), "packet");
        std::string printed = Validate("^" + spelling + "\r\n");
        EXPECT_EQ(1, handled) << spelling << printed;
        EXPECT_EQ("packet", ReadFile(Path("Morlo/Nodes/N1/a.pkt"))) << spelling << printed;
        EXPECT_EQ("^" + N1 + "a.pkt\r\n", List()) << spelling;
    }
}

#ifndef _WIN32
// A listed file that lies in the node directory under its made name already
// (a second name that an earlier run placed and did not live to list): it is
// listed there and nothing is copied; a marked one's old name goes.
TEST_F(Validation, FileFoundInTheNodeDirectoryIsListedThere) {
    WriteFile(Path("Files/moved.zip"), "moved");
    WriteFile(Path("Files/kept.zip"), "kept");
    for (const char* name : {"moved.zip", "kept.zip"}) {
        ASSERT_EQ(0, link(Path(std::string("Files/") + name).c_str(),
                          Path(std::string("Morlo/Nodes/N1/") + name).c_str()));
    }
    std::string printed = Validate("^\\Files\\moved.zip\r\n\\Files\\kept.zip\r\n");
    EXPECT_NE(std::string::npos,
              printed.find("moved.zip\nAlready in the node directory as " + N1 +
                           "moved.zip\nAdding ^" + N1 +
                           "moved.zip to the Xfer List\nFile: \\Files\\kept.zip Exist.\n"
                           "kept.zip\nAdding ^" +
                           N1 + "kept.zip to the Xfer List\nMoved: "))
        << printed;
    EXPECT_EQ(std::string::npos, printed.find("Cannot")) << printed;
    EXPECT_EQ(1, handled);
    EXPECT_EQ("^" + N1 + "moved.zip\r\n^" + N1 + "kept.zip\r\n", List());
    EXPECT_EQ("kept.zip", ListDirectory(Path("Files")));
    EXPECT_EQ("kept.zip moved.zip", ListDirectory(Path("Morlo/Nodes/N1")));
}
#endif

TEST_F(Validation, MarkedFileLeavesItsPlaceOnlyOnceTheListNamesTheNewOne) {
    WriteFile(Path("Files/moved.zip"), "moved");
    SetBeforeListReplaced([](const char*) {
        // Up to the list's replacement the file is at both places.
        std::string root = getenv("KVO_ROOT");
        EXPECT_EQ("moved", ReadFile(root + "/Files/moved.zip"));
        EXPECT_EQ("moved", ReadFile(root + "/Morlo/Nodes/N1/moved.zip"));
        EXPECT_EQ("^\\Files\\moved.zip\r\n", ReadFile(root + "/" + ListFile));
    });
    std::string printed = Validate("^\\Files\\moved.zip\r\n");
    EXPECT_NE(std::string::npos,
              printed.find("Moved: \\Files\\moved.zip => " + N1 + "moved.zip\n"));
    EXPECT_EQ("^" + N1 + "moved.zip\r\n", List());
    EXPECT_FALSE(Exists(Path("Files/moved.zip")));
    EXPECT_EQ("moved", ReadFile(Path("Morlo/Nodes/N1/moved.zip")));
}

TEST_F(Validation, ListRewrittenInPlaceWithOtherBytesIsNotReplaced) {
    WriteFile(Path("Morlo/Nodes/N1/a.pkt"), "a");
    SetBeforeListReplaced(WriteMeanwhile);
    ReplaceMeanwhile = true;
    Meanwhile = "^" + N1 + "b.pkt\r\n"; // as long as the old list, other bytes
    Validate("^" + N1 + "a.pkt\r\n");
    EXPECT_EQ("^" + N1 + "b.pkt\r\n", List());
}

TEST_F(Validation, EntryOf248CharactersGetsItsMark) {
    // With its mark the line has 249 characters, the most a line holds.
    std::string name(248 - N1.size(), 'e');
    WriteFile(Path("Morlo/Nodes/N1/" + name), "one short of full");
    std::string entry = N1 + name;
    ASSERT_EQ(248u, entry.size());
    std::string printed = Validate(entry + "\r\n");
    EXPECT_EQ(std::string::npos, printed.find("Entry too long")) << printed;
    EXPECT_EQ("^" + entry + "\r\n", List());
    Validate(List()); // and it keeps it
    EXPECT_EQ("^" + entry + "\r\n", List());
}

} // namespace

namespace {

// The check of claimed names gives the same answers whether its records fit
// one sorted run or are merged from many through the scratch file.
TEST_F(Validation, ClaimedNamesAgreeAcrossSortedRuns) {
    std::string list;
    for (int file = 0; file < 40; ++file) {
        std::string name = "f" + std::to_string(file);
        WriteFile(Path("Files/" + name), "outside " + name);
        WriteFile(Path("Morlo/Nodes/N1/" + name), "waiting " + name);
        list += "\\Files\\" + name + "\r\n";
        if (file % 2 == 0) {
            list += "^" + N1 + name + "\r\n"; // listed: stays; unlisted ones are replaced
        }
    }
    std::string outcome[2];
    for (std::size_t runSize : {std::size_t{65536}, std::size_t{3}}) {
        for (int file = 1; file < 40; file += 2) {
            WriteFile(Path("Morlo/Nodes/N1/f" + std::to_string(file)), "waiting");
        }
        SetClaimRunSize(runSize);
        std::string printed = Validate(list);
        printed.erase(printed.find("Moved: "), 20); // the temporary name
        outcome[runSize == 3] = printed + List();
        SetClaimRunSize(65536);
    }
    EXPECT_EQ(outcome[0], outcome[1]);
    EXPECT_NE(std::string::npos,
              outcome[1].find("Name taken by a later entry, left for a later run: \\Files\\f38\n"));
    for (int file = 0; file < 40; ++file) {
        std::string name = "f" + std::to_string(file);
        EXPECT_EQ((file % 2 == 0 ? "waiting " : "outside ") + name,
                  ReadFile(Path("Morlo/Nodes/N1/" + name)));
    }
}

} // namespace

namespace {

// Another program appends to the list in a tight loop through many
// validations, opening and closing it for every line: not one line is lost,
// not even one written to the old list in the moment of its replacement.
// Each line names a missing file, so that the next validation drops it with
// its "Removing " line, which counts it.
TEST_F(Validation, TightLoopOfAppendsLosesNoLine) {
#ifdef _WIN32
    GTEST_SKIP() << "the appender is a forked process; on Windows a list held open by a writer is "
                    "not replaced at all (the rename fails and the list stays)";
#else
    WriteFile(Path("Morlo/Nodes/N1/a.pkt"), "a");
    WriteFile(Path(ListFile), "^" + N1 + "a.pkt\r\n");
    std::string list = Path(ListFile);
    std::string stop = Path("stop");
    int counted[2];
    ASSERT_EQ(0, pipe(counted));
    pid_t appender = fork();
    if (appender == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test
        long lines = 0;
        while (access(stop.c_str(), F_OK) != 0) {
            int out = open(list.c_str(), O_WRONLY | O_APPEND);
            if (out >= 0) {
                std::string line = "\\Files\\gone" + std::to_string(lines) + "\r\n";
                lines += write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size());
                close(out);
            }
            usleep(20);
        }
        ssize_t written = write(counted[1], &lines, sizeof lines);
        _exit(written == sizeof lines ? 0 : 1);
    }
    std::vector<int> removed;
    auto validate = [&] {
        ConsoleCapture console;
        EXPECT_EQ(1, ProcessSendList(record, &waiting));
        std::string printed = console.Both();
        const std::string removing = "Removing \\Files\\gone";
        for (std::size_t at = 0; (at = printed.find(removing, at)) != std::string::npos;) {
            at += removing.size();
            removed.push_back(std::atoi(printed.c_str() + at));
        }
    };
    const int validations = 120;
    for (int validation = 0; validation < validations; ++validation) {
        validate();
    }
    WriteFile(stop, "");
    long appended = 0;
    ASSERT_EQ(static_cast<ssize_t>(sizeof appended), read(counted[0], &appended, sizeof appended));
    int status = 0;
    waitpid(appender, &status, 0);
    validate();
    validate();
    std::sort(removed.begin(), removed.end());
    long lost = appended;
    for (std::size_t at = 0; at < removed.size(); ++at) {
        lost -= at == 0 || removed[at] != removed[at - 1];
    }
    std::printf("%ld lines appended through %d validations, %ld lost\n", appended, validations,
                lost);
    EXPECT_GT(appended, validations);
    EXPECT_EQ(0, lost);
    EXPECT_EQ(removed.size(), static_cast<std::size_t>(appended)) << "lines handled twice";
    EXPECT_EQ("^" + N1 + "a.pkt\r\n", List());
#endif
}

} // namespace
