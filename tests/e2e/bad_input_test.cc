// Garbage, NUL bytes, very long lines and odd path forms in every file KVO
// reads: each run ends with one of its exit codes, and no mail is lost.
#include "host_fixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using testing::AnyOf;
using testing::Eq;
using testing::HasSubstr;

std::string Garbage(std::size_t size, unsigned seed) {
    std::string bytes(size, 0);
    for (std::size_t at = 0; at < size; ++at) {
        seed = seed * 1103515245u + 12345u;
        bytes[at] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// Standard error carries KVO's own lines and nothing else: no sanitizer
// report, no stray text, no line left open.
testing::AssertionResult OnlyOwnErrorLines(const std::string& err) {
    static const std::regex own(
        "\\*\\*\\*ERROR: Cannot open KVO\\.Cfg for read!\\*\\*\\*|"
        "\\*\\*\\*ERROR: KVO\\.Cfg line [1-9][0-9]*: (OutboundPrefix|NodeRoot|NodeNumber|NodeDir) "
        "has [0-9]+ characters, more than the (149|29) that fit(!|; node skipped!)\\*\\*\\*|"
        "\\*\\*\\*ERROR: KVO\\.Cfg line [1-9][0-9]*: ((OutboundPrefix|NodeDir) does not end with a "
        "backslash, and names are joined to it with nothing between|the outbound directory does "
        "not exist|an empty node from a blank line \\(.*\\)|the address is not in the dotted "
        "form, .*)\\*\\*\\*|"
        "Cannot move file!\a|Computer Date/Timer Error\a|"
        "  (Copying .+ to .+|Deleting .+|Lock (file|mutex) .+): .+");
    std::size_t start = 0;
    for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = err.substr(start, end - start);
        if (!std::regex_match(line, own)) {
            return testing::AssertionFailure() << "not one of KVO's lines: " << line;
        }
    }
    if (start != err.size()) {
        return testing::AssertionFailure() << "line without its end: " << err.substr(start);
    }
    return testing::AssertionSuccess();
}

class BadInput : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        WriteHost(scratch, "1:100/10\r\n", "1.200.5\r\nN1\\\r\n");
        MakeDirectory(Path("Morlo/Nodes/N1"));
        MakeDirectory(Path("Files"));
        Write("Morlo/Outbound/a.1.200.5", "echomail");
        Write("Files/a.zip", "a");
        Write("Files/b.zip", "b");
    }
    // The run ended by itself, and every file is whole at its place or in the
    // node directory.
    void ExpectSurvived(const RunResult& result) {
        EXPECT_THAT(result.ExitCode, AnyOf(Eq(0), Eq(1), Eq(100), Eq(255)))
            << result.Out << result.Err;
        EXPECT_TRUE(OnlyOwnErrorLines(result.Err));
        EXPECT_TRUE(Read("Morlo/Outbound/a.1.200.5") == "echomail" ||
                    ListDirectory(Path("Morlo/Nodes/N1")).find("ff9c0005") != std::string::npos)
            << "echomail lost";
        for (const char* name : {"a.zip", "b.zip"}) {
            std::string content(1, name[0]);
            EXPECT_TRUE(Read(std::string("Files/") + name) == content ||
                        Read(std::string("Morlo/Nodes/N1/") + name) == content)
                << name << " lost";
        }
    }
};

TEST_F(BadInput, GarbageConfiguration) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Write("KVO.Cfg", Garbage(4096 * seed, seed));
        ExpectSurvived(Run());
    }
}

TEST_F(BadInput, NulBytesEndAValue) {
    const char config[] = "\\Morlo\\Outbound\\\0junk\r\n\\Morlo\\Nodes\\\r\n1.200.5\0x\r\nN1\\\r\n";
    Write("KVO.Cfg", std::string(config, sizeof config - 1));
    RunResult result = Run();
    EXPECT_THAT(result.Out, HasSubstr("Processing Node 1.200.5\n"));
    EXPECT_THAT(result.Out, HasSubstr("EchoMail Found...Moved: "));
    ExpectSurvived(result);
}

TEST_F(BadInput, GarbageAddressList) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Write("Morlo/System/Addresses", Garbage(2000, seed));
        RunResult result = Run();
        EXPECT_EQ(255, result.ExitCode);
        ExpectSurvived(result);
    }
    const char list[] = "1:100/10\0garbage\r\n";
    Write("Morlo/System/Addresses", std::string(list, sizeof list - 1));
    RunResult result = Run();
    EXPECT_THAT(result.Out, HasSubstr("Binkley Style Name: ff9c0005.\n"));
    ExpectSurvived(result);
}

TEST_F(BadInput, GarbageAmongListEntries) {
    Write("Morlo/Outbound/h.1.200.5", "^\\Files\\a.zip\r\n" + Garbage(3000, 7) + "\r\n" +
                                          std::string("\0\0\0\r\n", 5) + "\\Files\\b.zip\r\n" +
                                          Garbage(500, 9));
    RunResult result = Run();
    EXPECT_EQ(1, result.ExitCode); // the garbage line longer than an entry is kept, and said
    ExpectSurvived(result);
    EXPECT_EQ("a", Read("Morlo/Nodes/N1/a.zip"));
    EXPECT_EQ("b", Read("Morlo/Nodes/N1/b.zip"));
}

TEST_F(BadInput, VeryLongLinesEverywhere) {
    std::string line(100000, 'L');
    Write("Morlo/System/Addresses", "1:100/10\r\n" + line + "\r\n");
    Write("Morlo/Outbound/h.1.200.5", line + "\r\n\\Files\\a.zip\r\n" + line);
    Write("KVO.Cfg", "\\Morlo\\Outbound\\\r\n\\Morlo\\Nodes\\\r\n1.200.5\r\nN1\\\r\n" + line);
    RunResult result = Run();
    ExpectSurvived(result);
    EXPECT_EQ(1, result.ExitCode); // the last line, a node number too long: that node skipped
    EXPECT_EQ("a", Read("Morlo/Nodes/N1/a.zip"));
}

TEST_F(BadInput, OddPathFormsReachTheSameFiles) {
    // Dots, doubled separators and a drive letter, all taken from the same root.
    Write("KVO.Cfg",
          "C:\\Morlo\\..\\Morlo\\Outbound\\\\\r\n\\\\Morlo\\.\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
    Write("Morlo/Outbound//h.1.200.5", "c:Files\\..\\Files\\a.zip\r\n\\\\Files\\\\b.zip\r\n");
    RunResult result = Run();
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_THAT(result.Out, HasSubstr("Moved: C:\\Morlo\\..\\Morlo\\Outbound\\\\a.1.200.5 => "
                                      "\\\\Morlo\\.\\Nodes\\N1\\ff9c0005."));
    EXPECT_EQ("a", Read("Morlo/Nodes/N1/a.zip"));
    EXPECT_EQ("b", Read("Morlo/Nodes/N1/b.zip"));
    EXPECT_EQ("a", Read("Files/a.zip")); // unmarked: copied
    ExpectSurvived(result);
}

// Only a regular file is a file: a FIFO anywhere KVO reads, tests or appends
// blocks nothing; it counts as missing, or the append fails and the mail stays.
struct FifoCase {
    const char* Name;
    const char* Fifo;    // made a FIFO
    const char* List;    // the node's transfer list, if any
    const char* Printed; // what the run prints about it
    int ExitCode;
};

class FifoInput : public BadInput, public testing::WithParamInterface<FifoCase> {};

TEST_P(FifoInput, CountsAsMissingAndBlocksNothing) {
    const FifoCase& each = GetParam();
    Write("Morlo/Outbound/t.1.200.5", "netmail");
    if (each.List[0] != 0) {
        Write("Morlo/Outbound/h.1.200.5", each.List);
    }
    unlink(Path(each.Fifo).c_str());
    ASSERT_EQ(0, mkfifo(Path(each.Fifo).c_str(), 0666));
    KvoProcess process = StartKvo(scratch);
    bool ended = WaitForOutput(process, "deiniting", 10000) || each.ExitCode != 0;
    if (!ended) {
        kill(process.Pid, SIGKILL);
    }
    RunResult result = FinishKvo(process);
    ASSERT_TRUE(ended) << "blocked: " << result.Out;
    EXPECT_EQ(each.ExitCode, result.ExitCode) << result.Out;
    EXPECT_THAT(result.Out, HasSubstr(each.Printed));
    struct stat status;
    EXPECT_EQ(0, lstat(Path(each.Fifo).c_str(), &status));
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "left as it was";
    unlink(Path(each.Fifo).c_str()); // nobody reads the file's lines from a FIFO here
}

INSTANTIATE_TEST_SUITE_P(
    Everywhere, FifoInput,
    testing::Values(
        FifoCase{"EchoMail", "Morlo/Outbound/a.1.200.5", "", "No EchoMail Found for 200/5.\n", 0},
        FifoCase{"NetMail", "Morlo/Outbound/t.1.200.5", "", "No NetMail Found.\n", 0},
        FifoCase{
            "ListEntry", "Files/a.zip", "\\Files\\a.zip\r\n",
            "File: \\Files\\a.zip Does Not Exist.\nRemoving \\Files\\a.zip from the Xfer List\n",
            0},
        FifoCase{"AddressList", "Morlo/System/Addresses", "",
                 "\\Morlo\\System\\Addresses not found.  Please Fix and Restart KVO\n\a", 255}),
    [](const testing::TestParamInfo<FifoCase>& each) { return std::string(each.param.Name); });

// A FIFO named as the transfer list: the append fails, and the mail stays in
// the outbound area.
TEST_F(BadInput, FifoAsTransferListKeepsTheMail) {
    ASSERT_EQ(0, mkfifo(Path("Morlo/Outbound/h.1.200.5").c_str(), 0666));
    RunResult result = Run();
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_THAT(result.Out, HasSubstr("Cannot write the transfer list: "));
    EXPECT_THAT(result.Out, HasSubstr("; the mail stays where it was.\a\n"));
    EXPECT_THAT(result.Out, HasSubstr("No Send List Found.\n"));
    EXPECT_EQ("echomail", Read("Morlo/Outbound/a.1.200.5"));
    EXPECT_EQ("", ListDirectory(Path("Morlo/Nodes/N1")));
}

// KVO.Cfg alone is a stream: a FIFO may feed it.
TEST_F(BadInput, ConfigurationFedThroughAFifo) {
    std::string config = Read("KVO.Cfg");
    unlink(Path("KVO.Cfg").c_str());
    ASSERT_EQ(0, mkfifo(Path("KVO.Cfg").c_str(), 0666));
    std::thread feeder([&] {
        int out = open(Path("KVO.Cfg").c_str(), O_WRONLY);
        EXPECT_EQ(static_cast<ssize_t>(config.size()), write(out, config.data(), config.size()));
        close(out);
    });
    RunResult result = Run();
    feeder.join();
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_THAT(result.Out, HasSubstr("EchoMail Found...Moved: "));
    ExpectSurvived(result);
    // --check reads it as a run does.
    std::thread again([&] {
        int out = open(Path("KVO.Cfg").c_str(), O_WRONLY);
        EXPECT_EQ(static_cast<ssize_t>(config.size()), write(out, config.data(), config.size()));
        close(out);
    });
    RunOptions check;
    check.Arguments = {"--check"};
    RunResult checked = Run(check);
    again.join();
    EXPECT_THAT(checked.Out, HasSubstr("\nNode 1.200.5, KVO.Cfg lines 3 and 4\n"));
    EXPECT_THAT(checked.Out, testing::Not(HasSubstr("cannot be opened")));
}

} // namespace
