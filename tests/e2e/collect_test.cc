// Echomail and netmail collection through the real binary.
#include "host_fixture.h"

#include <gmock/gmock.h>

#include <cctype>
#include <fcntl.h>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Random eight-digit names differ from run to run; they compare as ########.
std::string Masked(const std::string& text) {
    return std::regex_replace(text, std::regex("[0-9]{8}\\.(PKT|tmp)"), "########.$1");
}

class Collect : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        WriteHost(scratch, "1:100/10\r\n", "1.200.5\r\nN1\\\r\n");
        MakeDirectory(Path("Morlo/Nodes/N1"));
        day = TodayCode();
        bundle = "\\Morlo\\Nodes\\N1\\ff9c0005." + day;
    }
    std::string day;
    std::string bundle; // without its sequence character
};

TEST_F(Collect, TypicalRunMovesBothMailsAndListsThem) {
    Write("Morlo/Outbound/a.1.200.5", "echomail bundle");
    Write("Morlo/Outbound/t.1.200.5", "netmail packet");
    RunResult result = Run();
    const std::string packet = "\\Morlo\\Nodes\\N1\\########.PKT";
    EXPECT_EQ(RunOpening() + NodeLines("1.200.5", "N1\\") +
                  "Binkley Style Name: ff9c0005.\n"
                  "EchoMail Found...Moved: \\Morlo\\Outbound\\a.1.200.5 => " +
                  bundle +
                  "0\n"
                  "Adding " +
                  bundle +
                  "0 to Xfer list\n"
                  "Writing: " +
                  bundle +
                  "0 to file \\Morlo\\Outbound\\h.1.200.5\n"
                  "NetMail Found...Moved: \\Morlo\\Outbound\\t.1.200.5 => " +
                  packet +
                  "\n"
                  "Adding " +
                  packet +
                  " to Xfer list\n"
                  "Writing: " +
                  packet +
                  " to file \\Morlo\\Outbound\\h.1.200.5\n"
                  "Send List Found...File: " +
                  bundle +
                  "0 Exist.\n"
                  "Adding ^" +
                  bundle +
                  "0 to the Xfer List\n"
                  "File: " +
                  packet +
                  " Exist.\n"
                  "Adding ^" +
                  packet +
                  " to the Xfer List\n"
                  "Moved: ########.tmp => \\Morlo\\Outbound\\h.1.200.5\n"
                  "Validatation Finished.\n" +
                  RunClosing(),
              Masked(result.Out));
    EXPECT_EQ("", result.Err);
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_EQ("echomail bundle", Read("Morlo/Nodes/N1/ff9c0005." + day + "0"));
    EXPECT_THAT(ListDirectory(Path("Morlo/Nodes/N1")),
                testing::MatchesRegex("[0-9]{8}\\.PKT ff9c0005\\." + day + "0"));
    EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound")));
    EXPECT_EQ("^" + bundle + "0\r\n^" + packet + "\r\n", Masked(Read("Morlo/Outbound/h.1.200.5")));
    EXPECT_EQ("KVO.Cfg Morlo sem", ListDirectory(scratch.Root)); // no temporary list left
}

// A log reader that goes away (a pipe to logger that ended) must not end the
// run on its next console line: the mail is still handed over in full.
// Mail that another program has open for writing is not taken: both mail
// files wait, and the next run, once the writer is done, moves them whole.
TEST_F(Collect, MailThatAWriterHasOpenWaitsForTheNextRun) {
    SKIP_UNDER_WINE("the writer is this Linux process, which Windows' share modes do not meet");
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    int echo = open(Path("Morlo/Outbound/a.1.200.5").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    int net = open(Path("Morlo/Outbound/t.1.200.5").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(echo, 0);
    ASSERT_GE(net, 0);
    EXPECT_RUN(Run(), 0,
               RunOpening() + NodeLines("1.200.5", "N1\\") +
                   "Binkley Style Name: ff9c0005.\n"
                   "EchoMail Found...\\Morlo\\Outbound\\a.1.200.5 is being written by another "
                   "program; left for the next run.\n"
                   "NetMail Found...\\Morlo\\Outbound\\t.1.200.5 is being written by another "
                   "program; left for the next run.\n"
                   "No Send List Found.\n" +
                   RunClosing(),
               "");
    EXPECT_EQ("", ListDirectory(Path("Morlo/Nodes/N1")));
    EXPECT_EQ(5, write(echo, " more", 5));
    close(echo);
    close(net);
    EXPECT_EQ(0, Run().ExitCode);
    EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound")));
    EXPECT_EQ("echomail more", Read("Morlo/Nodes/N1/ff9c0005." + day + "0"));
}

TEST_F(Collect, RunWhoseLogReaderIsGoneStillDoesItsJob) {
    Write("Morlo/Outbound/a.1.200.5", "echomail bundle");
    Write("Morlo/Outbound/t.1.200.5", "netmail packet");
    KvoProcess process = StartKvo(scratch);
    close(process.OutDescriptor);
    process.OutDescriptor = -1;
    RunResult result = FinishKvo(process);
    EXPECT_EQ("", result.Err);
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_EQ("echomail bundle", Read("Morlo/Nodes/N1/ff9c0005." + day + "0"));
    EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound")));
}

// Which sequence character the echomail step takes, given the names present.
struct SequenceCase {
    const char* Name;
    std::string Present; // sequence characters already taken today
    char Taken;
    bool OtherCase = false; // the present names in the other letter case throughout
};

void PrintTo(const SequenceCase& each, std::ostream* stream) {
    *stream << each.Name;
}

// The sequence characters in their order, up to last.
std::string AllUpTo(char last) {
    const std::string order = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ^_~";
    return order.substr(0, order.find(last) + 1);
}

std::string SwapCase(std::string text) {
    for (char& c : text) {
        c = std::isupper(static_cast<unsigned char>(c))
                ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

class Sequence : public Collect, public testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequence, TakesTheFirstFreeCharacter) {
    std::vector<std::string> present;
    for (char c : GetParam().Present) {
        std::string name = "ff9c0005." + day + c;
        present.push_back(GetParam().OtherCase ? SwapCase(name) : name);
        Write("Morlo/Nodes/N1/" + present.back(), "earlier bundle");
    }
    Write("Morlo/Nodes/N1/ff9c0005.XX0", "another day's bundle");
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    RunResult result = Run();
    std::string taken = bundle + GetParam().Taken;
    EXPECT_NE(std::string::npos,
              result.Out.find("EchoMail Found...Moved: \\Morlo\\Outbound\\a.1.200.5 => " + taken +
                              "\nAdding " + taken + " to Xfer list\n"))
        << result.Out;
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_EQ("echomail", Read("Morlo/Nodes/N1/ff9c0005." + day + GetParam().Taken));
    for (const std::string& name : present) {
        EXPECT_EQ("earlier bundle", Read("Morlo/Nodes/N1/" + name));
    }
}

// After the capitals only characters that no shell or FTP client treats
// specially; a name in another letter case is the same name to a node whose
// file system folds case.
INSTANTIATE_TEST_SUITE_P(Characters, Sequence,
                         testing::Values(SequenceCase{"EmptyDirectory", "", '0'},
                                         SequenceCase{"GapIsFilledFirst", "013", '2'},
                                         SequenceCase{"NineAfterEight", AllUpTo('8'), '9'},
                                         SequenceCase{"LetterAfterNine", AllUpTo('9'), 'A'},
                                         SequenceCase{"CaretAfterZ", AllUpTo('Z'), '^'},
                                         SequenceCase{"UnderscoreAfterCaret", AllUpTo('^'), '_'},
                                         SequenceCase{"TildeIsTheLast", AllUpTo('_'), '~'},
                                         SequenceCase{"NameInOtherCaseIsTaken", "01", '2', true},
                                         SequenceCase{"SmallLetterTakesItsCapital", AllUpTo('A'),
                                                      'B', true}),
                         [](const testing::TestParamInfo<SequenceCase>& param) {
                             return std::string(param.param.Name);
                         });

TEST_F(Collect, NoFreeCharacterLeavesTheMailWhereItIs) {
    for (char c : AllUpTo('~')) {
        Write("Morlo/Nodes/N1/ff9c0005." + day + c, "earlier bundle");
    }
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    RunResult result = Run();
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ(RunOpening() + NodeLines("1.200.5", "N1\\") +
                  "Binkley Style Name: ff9c0005.\n"
                  "EchoMail Found...No free bundle name for 1.200.5: every sequence character up "
                  "to ~ is taken after " +
                  bundle +
                  "; EchoMail left in place.\a\n"
                  "No NetMail Found.\nNo Send List Found.\n" +
                  RunClosing(),
              result.Out);
    EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.5"));
    EXPECT_FALSE(Exists(Path("Morlo/Outbound/h.1.200.5")));
}

TEST_F(Collect, NameTakenInAnyFormIsNotFree) {
    // A directory, a dangling link and (for an unprivileged run) a file that
    // cannot be read all hold their names.
    MakeDirectory(Path("Morlo/Nodes/N1/ff9c0005." + day + "0"));
    ASSERT_EQ(0, symlink("nowhere", Path("Morlo/Nodes/N1/ff9c0005." + day + "1").c_str()));
    Write("Morlo/Nodes/N1/ff9c0005." + day + "2", "another user's bundle");
    chmod(Path("Morlo/Nodes/N1/ff9c0005." + day + "2").c_str(), 0600);
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    for (const char* path : {"Morlo/Nodes/N1", "Morlo/Outbound", "Morlo/Outbound/a.1.200.5"}) {
        chmod(Path(path).c_str(), 0777);
    }
    RunOptions asNobody;
    // Under Wine the run is this user's (a prefix is its owner's): the third
    // name is then held by a readable file.
    asNobody.User = UnderWine() ? "" : "nobody";
    RunResult result = Run(asNobody);
    EXPECT_NE(std::string::npos, result.Out.find("=> " + bundle + "3\n"))
        << result.Out << result.Err;
    EXPECT_EQ("echomail", Read("Morlo/Nodes/N1/ff9c0005." + day + "3"));
    EXPECT_EQ("another user's bundle", Read("Morlo/Nodes/N1/ff9c0005." + day + "2"));
    EXPECT_EQ("", ListDirectory(Path("Morlo/Nodes/N1/ff9c0005." + day + "0")));
}

// Names that differ from the bundle's only in letter case can be told only
// from the listing: a directory that cannot be listed keeps the mail back.
TEST_F(Collect, UnlistableNodeDirectoryKeepsTheMail) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    chmod(Path("Morlo/Outbound").c_str(), 0777);
    chmod(Path("Morlo/Outbound/a.1.200.5").c_str(), 0666);
    chmod(Path("Morlo/Nodes/N1").c_str(), 0333);
    RunOptions asNobody;
    asNobody.User = "nobody";
    EXPECT_RUN(Run(asNobody), 1,
               RunOpening() + NodeLines("1.200.5", "N1\\") +
                   "Binkley Style Name: ff9c0005.\n"
                   "EchoMail Found...Cannot read the names in \\Morlo\\Nodes\\N1\\: "
                   "Permission denied (13); EchoMail left in place.\a\n"
                   "No NetMail Found.\nNo Send List Found.\n" +
                   RunClosing(),
               "");
    EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.5"));
    chmod(Path("Morlo/Nodes/N1").c_str(), 0755);
    EXPECT_EQ("", ListDirectory(Path("Morlo/Nodes/N1")));
}

TEST_F(Collect, NoEchomailLineNamesNetAndNode) {
    // The colon form names outbound files that the host never writes: said.
    for (std::string address : {"1:234/56", "1.234.56"}) {
        Write("KVO.Cfg",
              std::string("\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n") + address + "\nN1\\\n");
        bool dotted = address == "1.234.56";
        EXPECT_RUN(Run(), dotted ? 0 : 1,
                   RunOpening() + QuietNode(address, "N1\\", "ff7affd2.", "234/56") + RunClosing(),
                   dotted ? ""
                          : "***ERROR: KVO.Cfg line 3: the address is not in the dotted form, so "
                            "its outbound files are never found; write 1.234.56***\n");
    }
}

TEST_F(Collect, DirectoryWithoutBackslashPutsFilesBesideIt) {
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n1.200.5\nN1\n");
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    RunResult result = Run();
    EXPECT_NE(std::string::npos, result.Out.find("=> \\Morlo\\Nodes\\N1ff9c0005." + day + "0\n"));
    EXPECT_EQ("echomail", Read("Morlo/Nodes/N1ff9c0005." + day + "0"));
}

TEST_F(Collect, FailedMovesKeepTheMailAndTouchNoList) {
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n1.200.5\nMissing\\\n");
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    RunOptions merged;
    merged.Merged = true; // one pipe: the standard error line sits between the others
    RunResult result = Run(merged);
    EXPECT_EQ(1, result.ExitCode);
    std::string target = "\\Morlo\\Nodes\\Missing\\ff9c0005." + day + "0";
    EXPECT_EQ(RunOpening() + NodeLines("1.200.5", "Missing\\") +
                  "Binkley Style Name: ff9c0005.\n"
                  "EchoMail Found...Cannot move file: \\Morlo\\Outbound\\a.1.200.5 to " +
                  target +
                  "\n"
                  "Cannot move file!\a\nDosCopy Error: return code = " +
                  std::to_string(Codes().MissingDirectory) + "\n  Copying " +
                  Where("Morlo/Outbound/a.1.200.5") + " to " +
                  Where("Morlo/Nodes/Missing/ff9c0005." + day + "0") + ": " +
                  Codes().MissingDirectoryText +
                  "\n"
                  "NetMail Found...Cannot move file: \\Morlo\\Outbound\\t.1.200.5 to "
                  "\\Morlo\\Nodes\\Missing\\########.PKT\n"
                  "Cannot move file!\a\nDosCopy Error: return code = " +
                  std::to_string(Codes().MissingDirectory) + "\n  Copying " +
                  Where("Morlo/Outbound/t.1.200.5") + " to " +
                  Where("Morlo/Nodes/Missing/########.PKT") + ": " + Codes().MissingDirectoryText +
                  "\n"
                  "No Send List Found.\n" +
                  RunClosing(),
              Masked(result.Out));
    EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.5"));
    EXPECT_EQ("netmail", Read("Morlo/Outbound/t.1.200.5"));
    EXPECT_FALSE(Exists(Path("Morlo/Outbound/h.1.200.5")));
}

// The outbound file cannot be deleted: the delete's lines, and on the next
// runs the placement is recognised as done and only the delete is tried
// again, so no second copy is placed or listed.
TEST_F(Collect, UndeletableMailIsPlacedOnceAndItsDeleteTriedAgain) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    Write("Morlo/Outbound/h.1.200.5", "");
    chmod(Path("Morlo/Outbound/h.1.200.5").c_str(), 0666);
    chmod(Path("Morlo/Nodes/N1").c_str(), 0777);
    chmod(Path("Morlo/Outbound").c_str(), 0555);
    RunOptions asNobody;
    asNobody.User = "nobody";
    asNobody.Merged = true;
    const std::string echomail = "\\Morlo\\Outbound\\a.1.200.5";
    const std::string netmail = "\\Morlo\\Outbound\\t.1.200.5";
    const std::string packet = "\\Morlo\\Nodes\\N1\\########.PKT";
    auto failedDelete = [this](const std::string& source, const std::string& target) {
        return "Cannot move file: " + source + " to " + target +
               "\nCannot move file!\a\nDosDelete Error: return code = 13\n  Deleting " +
               Where(source) + ": Permission denied\n";
    };
    RunResult firstRun = Run(asNobody);
    EXPECT_EQ(1, firstRun.ExitCode);
    // The deletes wait for the list to be on stable storage, at the end of the
    // node's send list step, and are reported there.
    std::string first = Masked(firstRun.Out);
    EXPECT_THAT(first, testing::HasSubstr(
                           "EchoMail Found...Moved: " + echomail + " => " + bundle + "0\nAdding " +
                           bundle + "0 to Xfer list\nWriting: " + bundle +
                           "0 to file \\Morlo\\Outbound\\h.1.200.5\n" + "NetMail Found...Moved: "));
    EXPECT_THAT(first,
                testing::HasSubstr(failedDelete(echomail, bundle + "0") +
                                   failedDelete(netmail, packet) + "Validatation Finished.\n"));
    for (int again = 0; again < 2; ++again) {
        if (again == 1) {
            chmod(Path("Morlo/Outbound").c_str(), 0777);
        }
        RunResult run = Run(asNobody);
        EXPECT_EQ(again == 0 ? 1 : 0, run.ExitCode); // 0 once the delete could be done
        std::string printed = Masked(run.Out);
        std::string ending =
            again == 0 ? failedDelete(echomail, bundle + "0") + failedDelete(netmail, packet) : "";
        EXPECT_THAT(printed,
                    testing::HasSubstr("EchoMail Found...Already in the node directory as " +
                                       bundle + "0, not placed again.\nAdding " + bundle +
                                       "0 to Xfer list\nNetMail"));
        EXPECT_THAT(printed,
                    testing::HasSubstr("NetMail Found...Already in the node directory as " +
                                       packet + ", not placed again.\nAdding " + packet +
                                       " to Xfer list\nSend List Found..."));
        EXPECT_THAT(printed, testing::HasSubstr(ending + "Validatation Finished.\n"));
        EXPECT_EQ(again == 0, printed.find("DosDelete") != std::string::npos);
        EXPECT_THAT(ListDirectory(Path("Morlo/Nodes/N1")),
                    testing::MatchesRegex("[0-9]{8}\\.PKT ff9c0005\\." + day + "0"));
    }
    EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound")));
    EXPECT_EQ("^" + bundle + "0\r\n^" + packet + "\r\n", Masked(Read("Morlo/Outbound/h.1.200.5")));
}

// A run killed after it placed a copy of the mail and before it listed it:
// the next run lists that copy, with the same bytes under the name just
// before the first free one (or, for a packet, any packet name), and places
// no second one.
// A copy carries its source's modification time over; a file of the same bytes
// with another time is another mail.
void CopyTime(const std::string& from, const std::string& to) {
    struct stat source;
    ASSERT_EQ(0, stat(from.c_str(), &source));
    struct timespec times[2] = {source.st_atim, source.st_mtim};
    ASSERT_EQ(0, utimensat(AT_FDCWD, to.c_str(), times, 0));
}

// When the file came into being, in nanoseconds; -1 where the file system
// does not tell.
long long BirthOf(const std::string& path) {
    struct statx facts;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &facts) != 0 ||
        !(facts.stx_mask & STATX_BTIME)) {
        return -1;
    }
    return static_cast<long long>(facts.stx_btime.tv_sec) * 1000000000 + facts.stx_btime.tv_nsec;
}

// The record that KVO's copy of the file carries: its device, number, size
// and time of writing, and its birth time where the system tells it (an
// earlier KVO wrote no birth time).
std::string SourceRecordOf(const std::string& from, bool withBirth) {
    struct stat source;
    EXPECT_EQ(0, stat(from.c_str(), &source));
    std::string record = std::to_string(source.st_dev) + " " + std::to_string(source.st_ino) + " " +
                         std::to_string(source.st_size) + " " +
                         std::to_string(static_cast<long long>(source.st_mtim.tv_sec) * 1000000000 +
                                        source.st_mtim.tv_nsec);
    long long born = BirthOf(from);
    return withBirth && born >= 0 ? record + " " + std::to_string(born) : record;
}

void GiveSourceRecord(const std::string& there, const std::string& record) {
    ASSERT_EQ(0, setxattr(there.c_str(), "user.kvo.source", record.data(), record.size(), 0));
}

// A file at there of the mail's time of writing, with these bytes and this
// record of its source (none when empty).
void PlaceLike(const std::string& mail, const std::string& there, const std::string& bytes,
               const std::string& record) {
    WriteFile(there, bytes);
    CopyTime(mail, there);
    if (!record.empty()) {
        GiveSourceRecord(there, record);
    }
}

// A copy of a mail as KVO makes one: its bytes, its time, and the record of
// which file it was made of (where Windows keeps no record, the bytes and the
// time tell a copy).
void CopyAsKvoDoes(const std::string& from, const std::string& to) {
    PlaceLike(from, to, ReadFile(from), SourceRecordOf(from, true));
}

// Makes the mail a new file of the same bytes and time that came into being
// after the file at there, as a later mail that gets a freed number does.
void MakeMailAnewAfter(const std::string& there, const std::string& mail) {
    const std::string bytes = ReadFile(mail);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        WriteFile(mail + ".new", bytes);
        ASSERT_EQ(0, rename((mail + ".new").c_str(), mail.c_str()));
        CopyTime(there, mail);
        if (BirthOf(mail) > BirthOf(there)) {
            return;
        }
        usleep(1000); // the clock that stamps a birth moves in ticks
    }
    FAIL() << "the mail was never born after " << there;
}

TEST_F(Collect, CopyPlacedBeforeAKillIsListedNotPlacedAgain) {
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    // The bundles before the copy were fetched and removed meanwhile, and one
    // came after it: the copy need not stand just before the first free name.
    // The run that placed it ran the day before.
    const std::string dayBefore = day == "MO" ? "SU" : "MO";
    const std::string earlier = "\\Morlo\\Nodes\\N1\\ff9c0005." + dayBefore + "1";
    CopyAsKvoDoes(Path("Morlo/Outbound/a.1.200.5"),
                  Path("Morlo/Nodes/N1/ff9c0005." + dayBefore + "1"));
    Write("Morlo/Nodes/N1/ff9c0005." + dayBefore + "2", "a later bundle");
    CopyAsKvoDoes(Path("Morlo/Outbound/t.1.200.5"), Path("Morlo/Nodes/N1/12345678.PKT"));
    std::string printed = Masked(Run().Out);
    EXPECT_THAT(printed, testing::HasSubstr("EchoMail Found...Already in the node directory as " +
                                            earlier + ", not placed again.\nAdding " + earlier +
                                            " to Xfer list\nWriting: " + earlier + " to file "));
    EXPECT_THAT(printed,
                testing::HasSubstr("NetMail Found...Already in the node directory as "
                                   "\\Morlo\\Nodes\\N1\\########.PKT, not placed again.\n"));
    EXPECT_EQ("12345678.PKT ff9c0005." + dayBefore + "1 ff9c0005." + dayBefore + "2",
              ListDirectory(Path("Morlo/Nodes/N1")));
    EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound")));
    EXPECT_EQ("^" + earlier + "\r\n^\\Morlo\\Nodes\\N1\\12345678.PKT\r\n",
              Read("Morlo/Outbound/h.1.200.5"));
}

// A node directory text without a separator at its end makes the bundle's
// name begin with the directory's own name; the copy that a kill left is found
// under that longer name all the same, also where no backslash is in the path
// at all and only a drive stands before the name, or where a slash separates.
TEST_F(Collect, CopyPlacedBeforeAKillUnderAnyFormOfThePathIsNotPlacedAgain) {
    const struct {
        std::string NodeRoot;
        std::string NodeDir;
        std::string Placed; // the bundle's path without its sequence character
        std::string File;   // where it lies
    } cases[] = {
        {"\\Morlo\\Nodes\\", "N1", "\\Morlo\\Nodes\\N1ff9c0005." + day,
         "Morlo/Nodes/N1ff9c0005." + day},
        {"S:", "N1", "S:N1ff9c0005." + day, "Morlo/Nodes/N1ff9c0005." + day},
        {"\\Morlo\\Nodes\\", "N1/", "\\Morlo\\Nodes\\N1/ff9c0005." + day,
         "Morlo/Nodes/N1/ff9c0005." + day},
    };
    for (const auto& [root, directory, placed, file] : cases) {
        RemoveTree(Path("Morlo/Nodes"));
        MakeDirectory(Path("Morlo/Nodes"));
        MakeDirectory(Path("Morlo/Nodes/N1"));
        RemoveTree(Path("Morlo/Outbound/h.1.200.5"));
        Write("KVO.Cfg", "\\Morlo\\Outbound\\\r\n" + root + "\r\n1.200.5\r\n" + directory + "\r\n");
        Write("Morlo/Outbound/a.1.200.5", "echomail");
        CopyAsKvoDoes(Path("Morlo/Outbound/a.1.200.5"), Path(file + "1"));
        RunOptions options;
        options.Environment = {"KVO_DRIVE_S=" + Path("Morlo/Nodes")};
        RunResult result = Run(options);
        // A node directory text that does not end with a separator is said,
        // and makes the run end with 1.
        EXPECT_EQ(directory == "N1" ? 1 : 0, result.ExitCode) << root << directory;
        EXPECT_THAT(result.Out, testing::HasSubstr("EchoMail Found...Already in the node directory "
                                                   "as " +
                                                   placed + "1, not placed again.\n"))
            << root << directory;
        EXPECT_EQ(directory == "N1" ? "N1 N1ff9c0005." + day + "1" : "N1",
                  ListDirectory(Path("Morlo/Nodes")))
            << root << directory;
        EXPECT_EQ(directory == "N1" ? "" : "ff9c0005." + day + "1",
                  ListDirectory(Path("Morlo/Nodes/N1")))
            << root << directory;
        EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound"))) << root << directory;
        EXPECT_EQ("^" + placed + "1\r\n", Read("Morlo/Outbound/h.1.200.5")) << root << directory;
    }
}

// The same for a packet: under a node directory text without a separator at
// its end, a packet's name begins with the directory's own name, and the copy
// is looked for beside the directory, not in it; a packet of the same bytes in
// a directory of that name is another file, and the mail is not listed under
// a name that does not exist.
TEST_F(Collect, PacketPlacedBeforeAKillUnderALongerNameIsNotPlacedAgain) {
    for (const std::string& root : {std::string("\\Morlo\\Nodes\\"), std::string("S:")}) {
        RemoveTree(Path("Morlo/Nodes"));
        MakeDirectory(Path("Morlo/Nodes"));
        MakeDirectory(Path("Morlo/Nodes/N1"));
        RemoveTree(Path("Morlo/Outbound/h.1.200.5"));
        Write("KVO.Cfg", "\\Morlo\\Outbound\\\r\n" + root + "\r\n1.200.5\r\nN1\r\n");
        Write("Morlo/Outbound/t.1.200.5", "netmail");
        CopyAsKvoDoes(Path("Morlo/Outbound/t.1.200.5"), Path("Morlo/Nodes/N112345678.PKT"));
        CopyAsKvoDoes(Path("Morlo/Outbound/t.1.200.5"), Path("Morlo/Nodes/N1/87654321.PKT"));
        RunOptions options;
        options.Environment = {"KVO_DRIVE_S=" + Path("Morlo/Nodes")};
        RunResult result = Run(options);
        // The node directory text without its separator is said, and counts.
        EXPECT_EQ(1, result.ExitCode) << root;
        EXPECT_EQ("***ERROR: KVO.Cfg line 4: NodeDir does not end with a backslash, and names are "
                  "joined to it with nothing between***\n",
                  result.Err)
            << root;
        EXPECT_THAT(result.Out, testing::HasSubstr("NetMail Found...Already in the node directory "
                                                   "as " +
                                                   root + "N112345678.PKT, not placed again.\n"))
            << root;
        EXPECT_EQ("N1 N112345678.PKT", ListDirectory(Path("Morlo/Nodes"))) << root;
        EXPECT_EQ("87654321.PKT", ListDirectory(Path("Morlo/Nodes/N1"))) << root;
        EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound"))) << root;
        EXPECT_EQ("^" + root + "N112345678.PKT\r\n", Read("Morlo/Outbound/h.1.200.5")) << root;
    }
}

// Only this mail's own bundle names count: a copy under a longer name or
// another base name is somebody else's file.
TEST_F(Collect, CopyUnderAnotherBundleNameIsNotThePlacement) {
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    for (const std::string& name : {"ff9c0005." + day + "0.bak", "ff9c0006." + day + "0"}) {
        CopyAsKvoDoes(Path("Morlo/Outbound/a.1.200.5"), Path("Morlo/Nodes/N1/" + name));
    }
    RunResult result = Run();
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_THAT(result.Out, testing::HasSubstr("EchoMail Found...Moved: "
                                               "\\Morlo\\Outbound\\a.1.200.5 => " +
                                               bundle + "0\n"));
    EXPECT_EQ("^" + bundle + "0\r\n", Read("Morlo/Outbound/h.1.200.5"));
}

// A file in the node directory under a name the waiting mail could have had:
// only the mail itself, or a copy of it, counts as placed; a file that merely
// matches it in size, time or bytes is another mail, and the waiting one is
// placed too. A copy has the mail's bytes and time and came into being after
// it; its record of its source, where it carries one, names the mail, birth
// time included, as a later file that gets the mail's freed number does not.
struct EarlierFile {
    const char* Name;
    void (*Make)(const std::string& mail, const std::string& there);
    bool Placed;                        // taken as this mail, placed already
    const char* NotUnderWine = nullptr; // why the case cannot be made there
};

const char NoRecordOnWindows[] = "Windows keeps no record on a copy: its bytes and times tell it";
const char NoBirthUnderWine[] = "Wine gives a file's time of writing for its creation time";

void PrintTo(const EarlierFile& each, std::ostream* stream) {
    *stream << each.Name;
}

class WaitingMail : public Collect, public testing::WithParamInterface<EarlierFile> {};

TEST_P(WaitingMail, CountsAsPlacedOnlyWhenItIsThatFile) {
    if (GetParam().NotUnderWine != nullptr) {
        SKIP_UNDER_WINE(GetParam().NotUnderWine);
    }
    Write("Morlo/Outbound/a.1.200.5", "same");
    Write("Morlo/Outbound/t.1.200.5", "same");
    const std::string earlierBundle = "ff9c0005." + day + "0";
    GetParam().Make(Path("Morlo/Outbound/a.1.200.5"), Path("Morlo/Nodes/N1/" + earlierBundle));
    GetParam().Make(Path("Morlo/Outbound/t.1.200.5"), Path("Morlo/Nodes/N1/12345678.PKT"));
    RunResult result = Run();
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound")));
    if (GetParam().Placed) {
        EXPECT_THAT(result.Out, testing::HasSubstr("EchoMail Found...Already in the node "
                                                   "directory as " +
                                                   bundle + "0, not placed again.\n"));
        EXPECT_THAT(result.Out, testing::HasSubstr("NetMail Found...Already in the node directory "
                                                   "as \\Morlo\\Nodes\\N1\\12345678.PKT, not "
                                                   "placed again.\n"));
        EXPECT_EQ("12345678.PKT " + earlierBundle, ListDirectory(Path("Morlo/Nodes/N1")));
    } else {
        EXPECT_THAT(result.Out, testing::Not(testing::HasSubstr("Already in the node directory")));
        EXPECT_THAT(ListDirectory(Path("Morlo/Nodes/N1")),
                    testing::MatchesRegex("([0-9]{8}\\.PKT ){2}ff9c0005\\." + day +
                                          "0 ff9c0005\\." + day + "1"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Collect, WaitingMail,
    testing::Values(EarlierFile{"SameBytesOtherTime",
                                [](const std::string&, const std::string& there) {
                                    WriteFile(there, "same");
                                    struct timespec earlier[2] = {{1000000000, 0}, {1000000000, 0}};
                                    ASSERT_EQ(0, utimensat(AT_FDCWD, there.c_str(), earlier, 0));
                                },
                                false},
                    EarlierFile{"SameSizeAndTimeOtherBytes",
                                [](const std::string& mail, const std::string& there) {
                                    PlaceLike(mail, there, "sane", "");
                                },
                                false},
                    EarlierFile{"SameFile",
                                [](const std::string& mail, const std::string& there) {
                                    ASSERT_EQ(0, link(mail.c_str(), there.c_str()));
                                },
                                true},
                    EarlierFile{"CopyThatKvoMade", CopyAsKvoDoes, true},
                    EarlierFile{"CopyThatAnEarlierKvoMade",
                                [](const std::string& mail, const std::string& there) {
                                    PlaceLike(mail, there, ReadFile(mail),
                                              SourceRecordOf(mail, false));
                                },
                                true},
                    // Where the record could not be stored (a full attribute space),
                    // the copy is told as on a file system that keeps none.
                    EarlierFile{"CopyWithoutItsRecord",
                                [](const std::string& mail, const std::string& there) {
                                    PlaceLike(mail, there, ReadFile(mail), "");
                                },
                                true},
                    // Another mail of the same bytes and time, placed before this one
                    // came: a copy is never older than its source.
                    EarlierFile{"OlderFileOfTheSameBytesAndTime",
                                [](const std::string& mail, const std::string& there) {
                                    PlaceLike(mail, there, ReadFile(mail), "");
                                    MakeMailAnewAfter(there, mail);
                                },
                                false, NoBirthUnderWine},
                    // The copy of an earlier mail whose number the waiting one got, its
                    // record made by an earlier KVO: the number alone does not tell it.
                    EarlierFile{"OlderCopyWhoseRecordNamesTheNumber",
                                [](const std::string& mail, const std::string& there) {
                                    PlaceLike(mail, there, ReadFile(mail), "");
                                    MakeMailAnewAfter(there, mail);
                                    GiveSourceRecord(there, SourceRecordOf(mail, false));
                                },
                                false, NoBirthUnderWine},
                    // The same, recorded with the earlier mail's birth time.
                    EarlierFile{"RecordOfAnEarlierFileOfTheNumber",
                                [](const std::string& mail, const std::string& there) {
                                    PlaceLike(mail, there, ReadFile(mail),
                                              SourceRecordOf(mail, false) + " " +
                                                  std::to_string(BirthOf(mail) - 1));
                                },
                                false, NoRecordOnWindows},
                    // A record that names the mail is checked against the bytes.
                    EarlierFile{"RecordOfTheNumberOtherBytes",
                                [](const std::string& mail, const std::string& there) {
                                    PlaceLike(mail, there, "sane", SourceRecordOf(mail, false));
                                },
                                false},
                    EarlierFile{"RecordOfTheMailOtherBytes",
                                [](const std::string& mail, const std::string& there) {
                                    PlaceLike(mail, there, "sane", SourceRecordOf(mail, true));
                                },
                                false}),
    [](const testing::TestParamInfo<EarlierFile>& param) { return std::string(param.param.Name); });

TEST_F(Collect, PathsTooLongForTheNodeDirectoryLeaveTheMail) {
    std::string root = "\\Morlo\\Nodes\\" + std::string(130, 'r') + "\\"; // 144 characters
    std::string directory = std::string(100, 'd') + "\\";                 // 101 characters
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n" + root + "\n1.200.5\n" + directory + "\n");
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    RunResult result = Run();
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ(RunOpening() + NodeLines("1.200.5", directory) +
                  "Binkley Style Name: ff9c0005.\n"
                  "EchoMail Found...Path in the node directory would be 257 characters long, more "
                  "than 249; EchoMail left in place.\a\n"
                  "NetMail Found...Path in the node directory would be 257 characters long, more "
                  "than 249; NetMail left in place.\a\n"
                  "No Send List Found.\n" +
                  RunClosing(),
              result.Out);
    EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.5"));
    EXPECT_EQ("netmail", Read("Morlo/Outbound/t.1.200.5"));
}

TEST_F(Collect, MissingAddressListEndsTheRunAtTheFirstNode) {
    RemoveTree(Path("Morlo/System/Addresses"));
    EXPECT_RUN(Run(), 255,
               RunOpening() + NodeLines("1.200.5", "N1\\") +
                   "\\Morlo\\System\\Addresses not found.  Please Fix and Restart KVO\n\a",
               "  File-system path tried: " + Path("Morlo/System/Addresses") + "\n");
}

TEST_F(Collect, OverlongAddressPartEndsTheRun) {
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n1.200.123456789012345\nN1\\\n");
    Write("Morlo/Outbound/a.1.200.123456789012345", "echomail");
    EXPECT_RUN(Run(), 255,
               RunOpening() + NodeLines("1.200.123456789012345", "N1\\") +
                   "Address Part Too Long in \"1.200.123456789012345\": at most 14 characters "
                   "fit\a\n",
               "");
    EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.123456789012345"));
}

TEST_F(Collect, DayCodeIsTheLocalDatesWeekday) {
    OtherDay other = DayAwayFromUtc();
    ASSERT_NE(other.UtcCode, other.Code);
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    RunOptions local;
    local.Environment = {"TZ=" + other.Tz};
    RunResult result = Run(local);
    std::string target = "\\Morlo\\Nodes\\N1\\ff9c0005." + other.Code + "0";
    EXPECT_NE(std::string::npos, result.Out.find("=> " + target + "\n")) << "TZ=" << other.Tz;
    EXPECT_EQ("echomail", Read("Morlo/Nodes/N1/ff9c0005." + other.Code + "0"));
}

TEST_F(Collect, PathOf249CharactersFitsAnd250DoNot) {
    // 144 characters of node root; the directory text makes up the rest of
    // "ff9c0005.XX0" or "########.PKT", twelve characters each.
    std::string rootName(130, 'r');
    std::string root = "\\Morlo\\Nodes\\" + rootName + "\\";
    ASSERT_EQ(144u, root.size());
    for (std::size_t length : {249u, 250u}) {
        std::string directory = std::string(length - 144 - 12 - 1, 'd') + "\\";
        MakeDirectory(
            Path("Morlo/Nodes/" + rootName + "/" + directory.substr(0, directory.size() - 1)));
        Write("KVO.Cfg", "\\Morlo\\Outbound\\\n" + root + "\n1.200.5\n" + directory + "\n");
        Write("Morlo/Outbound/a.1.200.5", "echomail");
        Write("Morlo/Outbound/t.1.200.5", "netmail");
        RunResult result = Run();
        EXPECT_EQ(length == 249 ? 0 : 1, result.ExitCode);
        std::string place =
            "Morlo/Nodes/" + rootName + "/" + directory.substr(0, directory.size() - 1);
        if (length == 249) {
            std::string echo = root + directory + "ff9c0005." + day + "0";
            ASSERT_EQ(249u, echo.size());
            EXPECT_NE(std::string::npos, result.Out.find("EchoMail Found...Moved: "
                                                         "\\Morlo\\Outbound\\a.1.200.5 => " +
                                                         echo + "\n"))
                << result.Out;
            EXPECT_EQ("echomail", Read(place + "/ff9c0005." + day + "0"));
            EXPECT_THAT(
                Masked(result.Out),
                testing::HasSubstr("NetMail Found...Moved: \\Morlo\\Outbound\\t.1.200.5 => " +
                                   root + directory + "########.PKT\n"));
            EXPECT_FALSE(Exists(Path("Morlo/Outbound/t.1.200.5")));
        } else {
            EXPECT_NE(std::string::npos,
                      result.Out.find("EchoMail Found...Path in the node directory would be 250 "
                                      "characters long, more than 249; EchoMail left in "
                                      "place.\a\nNetMail Found...Path in the node directory would "
                                      "be 250 characters long, more than 249; NetMail left in "
                                      "place.\a\n"))
                << result.Out;
            EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.5"));
            EXPECT_EQ("netmail", Read("Morlo/Outbound/t.1.200.5"));
            EXPECT_EQ("", ListDirectory(Path(place)));
        }
    }
}

TEST_F(Collect, NameThatCannotBeLookedAtIsNeitherTakenNorFree) {
    SKIP_UNDER_WINE("runs as nobody, and a Wine prefix serves only its owner");
    // Only "no such file" proves a name free: behind a link loop (ELOOP) or in
    // a directory without search right (EACCES) no name is, and no move can
    // be made: the mail stays, said. A loop cannot even be listed.
    ASSERT_EQ(0, symlink("loop", Path("Morlo/Nodes/loop").c_str()));
    MakeDirectory(Path("Morlo/Nodes/closed"));
    chmod(Path("Morlo/Nodes/closed").c_str(), 0666);
    const std::map<std::string, std::pair<std::string, int>> failures = {
        {"loop", {"Too many levels of symbolic links", 40}}, {"closed", {"Permission denied", 13}}};
    for (const char* directory : {"loop", "closed"}) {
        Write("KVO.Cfg",
              std::string("\\Morlo\\Outbound\\\n\\Morlo\\Nodes\\\n1.200.5\n") + directory + "\\\n");
        Write("Morlo/Outbound/a.1.200.5", "echomail");
        Write("Morlo/Outbound/t.1.200.5", "netmail");
        RunOptions asNobody;
        asNobody.User = "nobody"; // the owner would search the closed directory
        RunResult result = Run(asNobody);
        const std::string node = std::string("\\Morlo\\Nodes\\") + directory + "\\";
        const std::string code = std::to_string(failures.at(directory).second);
        const std::string echomail =
            std::string(directory) == "loop"
                ? "Cannot read the names in " + node + ": " + failures.at(directory).first + " (" +
                      code + "); EchoMail left in place.\a\n"
                : "Cannot move file: \\Morlo\\Outbound\\a.1.200.5 to " + node + "ff9c0005." + day +
                      "0\nDosCopy Error: return code = " + code + "\n";
        EXPECT_EQ(RunOpening() + NodeLines("1.200.5", directory + std::string("\\")) +
                      "Binkley Style Name: ff9c0005.\n"
                      "EchoMail Found..." +
                      echomail +
                      "NetMail Found...Cannot move file: \\Morlo\\Outbound\\t.1.200.5 to " + node +
                      "########.PKT\nDosCopy Error: return code = " + code +
                      "\n"
                      "No Send List Found.\n" +
                      RunClosing(),
                  Masked(result.Out))
            << directory;
        EXPECT_THAT(result.Err,
                    testing::HasSubstr("t.1.200.5 to " + Path("Morlo/Nodes/") + directory + "/"))
            << directory;
        EXPECT_THAT(result.Err, testing::HasSubstr(".PKT: " + failures.at(directory).first + "\n"))
            << directory;
        EXPECT_EQ(1, result.ExitCode) << directory;
        EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.5")) << directory;
        EXPECT_EQ("netmail", Read("Morlo/Outbound/t.1.200.5")) << directory;
    }
    chmod(Path("Morlo/Nodes/closed").c_str(), 0777);
    EXPECT_EQ("", ListDirectory(Path("Morlo/Nodes/closed")));
}

// The echomail's line goes into the list's rewrite, whatever the list held:
// nothing, only entries that go, an unfinished last line that no one is
// writing, or the bundle's own line already (then it is not written again).
TEST_F(Collect, MailIsListedByTheRewriteOfAnyList) {
    Write("Morlo/Nodes/N1/kept.zip", "kept");
    const std::string kept = "\\Morlo\\Nodes\\N1\\kept.zip";
    struct Case {
        const char* Name;
        std::string Before;
        std::string After; // with the bundle's name as ####
        bool Said;         // "Writing:" for the bundle
    };
    for (const Case& each :
         {Case{"empty", "", "^####\r\n", true},
          Case{"only gone entries", "\\Files\\gone\r\n", "^####\r\n", true},
          Case{"unfinished last line", "^" + kept, "^" + kept + "\r\n^####\r\n", true},
          Case{"the bundle's line", "####\r\n", "^####\r\n", false}}) {
        RemoveTree(Path("Morlo/Nodes/N1/ff9c0005." + day + "0"));
        std::string before = each.Before;
        std::string name = bundle + "0";
        for (std::size_t at; (at = before.find("####")) != std::string::npos;) {
            before.replace(at, 4, name);
        }
        Write("Morlo/Outbound/h.1.200.5", before);
        Write("Morlo/Outbound/a.1.200.5", "echomail");
        RunResult result = Run();
        EXPECT_EQ(0, result.ExitCode) << each.Name << result.Out;
        EXPECT_EQ(each.Said, result.Out.find("Writing: " + name) != std::string::npos)
            << each.Name << result.Out;
        EXPECT_THAT(result.Out, testing::HasSubstr("File: " + name + " Exist.\nAdding ^" + name +
                                                   " to the Xfer List\n"))
            << each.Name;
        std::string after = Read("Morlo/Outbound/h.1.200.5");
        for (std::size_t at; (at = after.find(name)) != std::string::npos;) {
            after.replace(at, name.size(), "####");
        }
        EXPECT_EQ(each.After, after) << each.Name;
        EXPECT_EQ("h.1.200.5", ListDirectory(Path("Morlo/Outbound"))) << each.Name;
    }
}

TEST_F(Collect, MoveWithinOneFileSystemGivesTheFileASecondLink) {
    // No copy is made: the bundle is the waiting file itself, under its new
    // name, and the old name is gone.
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    ASSERT_EQ(0, link(Path("Morlo/Outbound/a.1.200.5").c_str(), Path("Morlo/kept").c_str()));
    struct stat before;
    ASSERT_EQ(0, stat(Path("Morlo/kept").c_str(), &before));
    ASSERT_EQ(2u, before.st_nlink);
    RunResult result = Run();
    EXPECT_EQ(0, result.ExitCode);
    struct stat bundleStatus;
    struct stat keptStatus;
    ASSERT_EQ(0, stat(Path("Morlo/Nodes/N1/ff9c0005." + day + "0").c_str(), &bundleStatus));
    ASSERT_EQ(0, stat(Path("Morlo/kept").c_str(), &keptStatus));
    EXPECT_EQ(before.st_ino, bundleStatus.st_ino);
    EXPECT_EQ(2u, keptStatus.st_nlink); // the bundle and the test's own link
    EXPECT_FALSE(Exists(Path("Morlo/Outbound/a.1.200.5")));
}

TEST_F(Collect, NoZoneMatchIsReportedOnStandardOutput) {
    Write("Morlo/System/Addresses", "2:5020/1\r\n");
    Write("Morlo/Outbound/a.1.200.5", "echomail");
    EXPECT_RUN(Run(), 255,
               RunOpening() + NodeLines("1.200.5", "N1\\") +
                   "Error, No Zone Match Found in Addresses File\a\n",
               "");
    EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.5"));
}

} // namespace
