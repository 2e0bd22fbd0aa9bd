// Send list validation in-process: the temporary name, and a list that
// another program writes while the validation runs.
#include "host_in_process.h"
#include "platform/files.h"
#include "xfer/send_list.h"

#include <string>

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
        ProcessSendList(record);
        return console.Both();
    }
    std::string List() const {
        return ReadFile(Path(ListFile));
    }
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
    EXPECT_EQ("^\\Files\\moved.zip\r\n", List());
    // The marked file stays where that list names it, and is in the node directory too.
    EXPECT_EQ("moved", ReadFile(Path("Files/moved.zip")));
    EXPECT_EQ("moved", ReadFile(Path("Morlo/Nodes/N1/moved.zip")));
    EXPECT_EQ("Files KVO.Cfg Morlo sem", ListDirectory(scratch.Root)); // temporary file removed
}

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
