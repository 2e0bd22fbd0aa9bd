// Programs that write beside KVO while it runs, each in a loop of its own
// process through hundreds of runs: a tosser that adds packets to a node's
// waiting echomail, and writers of the transfer list. Afterwards every byte
// the tosser wrote lies in what the node fetched exactly once, and every line
// a writer added was handled exactly once, none of them joined to another.
#include "host_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <regex>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int Runs = 200;

// A writer in a process of its own, until the file stop appears; it then
// tells how many records it wrote. It never outlives the test.
class Writer {
  public:
    template <typename Write> Writer(const std::string& stop, Write write) : stopFile(stop) {
        int counted[2];
        if (pipe(counted) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(counted[0]);
            long written = 0;
            while (access(stopFile.c_str(), F_OK) != 0) {
                written += write(written);
            }
            _exit(::write(counted[1], &written, sizeof written) == sizeof written ? 0 : 1);
        }
        close(counted[1]);
        reader = counted[0];
    }
    ~Writer() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Stops the writer; how many records it wrote, -1 when that is unknown.
    long Stop() {
        WriteFile(stopFile, "");
        long written = -1;
        if (read(reader, &written, sizeof written) != sizeof written) {
            written = -1;
        }
        close(reader);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return written;
    }

  private:
    std::string stopFile;
    pid_t pid = -1;
    int reader = -1;
};

void Pause(long written) {
    usleep(static_cast<useconds_t>(50 + written % 7 * 150));
}

// A packet of 32 bytes that carries its number.
std::string Packet(long number) {
    char packet[33];
    std::snprintf(packet, sizeof packet, "%010ld.....................\n", number);
    return packet;
}

// How each of the numbers 0 to written - 1 occurs in bytes, which must be
// made of whole packets only.
void ExpectEachPacketOnce(const std::string& bytes, long written) {
    ASSERT_GT(written, 0);
    ASSERT_EQ(0u, bytes.size() % 32) << "a packet cut";
    std::vector<int> seen(static_cast<std::size_t>(written), 0);
    for (std::size_t at = 0; at < bytes.size(); at += 32) {
        long number = std::strtol(bytes.c_str() + at, nullptr, 10);
        ASSERT_EQ(Packet(number), bytes.substr(at, 32)) << "not a packet at " << at;
        ASSERT_LT(number, written);
        ++seen[static_cast<std::size_t>(number)];
    }
    long lost = std::count(seen.begin(), seen.end(), 0);
    long doubled = static_cast<long>(seen.size()) - lost - std::count(seen.begin(), seen.end(), 1);
    std::printf("%ld packets written, %ld lost, %ld placed more than once\n", written, lost,
                doubled);
    EXPECT_EQ(0, lost);
    EXPECT_EQ(0, doubled);
}

enum class Tosser {
    Appender, // opens the echomail file, appends a packet, closes it
    Renamer,  // writes the file anew with one more packet and renames it over the old one
};

struct TosserCase {
    const char* Name;
    Tosser Kind;
    bool AcrossFileSystems; // the outbound area on a memory file system
};

class TosserBesideKvo : public HostTest, public testing::WithParamInterface<TosserCase> {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        shm = "/dev/shm/kvo-writers-" + std::to_string(getpid());
        outbound = GetParam().AcrossFileSystems ? shm + "/Outbound" : Path("Outbound");
        MakeDirectory(outbound);
        MakeDirectory(Path("Morlo/System"));
        MakeDirectory(Path("Nodes/N1"));
        MakeDirectory(Path("fetched"));
        Write("Morlo/System/Addresses", "1:100/10\r\n");
        Write("KVO.Cfg", std::string(GetParam().AcrossFileSystems ? "S:" : "") +
                             "\\Outbound\\\r\n\\Nodes\\\r\n1.200.5\r\nN1\\\r\n");
    }
    void TearDown() override {
        RemoveTree(shm);
        HostTest::TearDown();
    }
    RunResult RunOnce() {
        RunOptions options;
        options.Environment = {"KVO_DRIVE_S=" + shm};
        return Run(options);
    }
    // The node fetches what lies in its directory.
    void Fetch() {
        std::string names = ListDirectory(Path("Nodes/N1"));
        for (std::size_t at = 0; at < names.size();) {
            std::size_t end = std::min(names.find(' ', at), names.size());
            std::string name = names.substr(at, end - at);
            at = end + 1;
            std::string to = Path("fetched/" + std::to_string(fetched++));
            ASSERT_EQ(0, rename(Path("Nodes/N1/" + name).c_str(), to.c_str()));
        }
    }
    std::string shm;
    std::string outbound;
    int fetched = 0;
};

// Appends one packet; 1 when it was written.
int AppendPacket(const std::string& mail, long number) {
    int out = open(mail.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out < 0) {
        return 0;
    }
    std::string packet = Packet(number);
    int written = write(out, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size());
    close(out);
    return written;
}

// Writes the file anew with one packet more, as a tosser that packs into a
// new file and renames it into place does. It holds the old file open while
// it does so, and takes it as gone when it no longer has the name (KVO took
// it meanwhile). 1 when the packet went in.
int RenamePacketIn(const std::string& mail, long number) {
    std::string content;
    int old = open(mail.c_str(), O_RDWR | O_CLOEXEC);
    struct stat opened;
    struct stat named;
    if (old >= 0 && (fstat(old, &opened) != 0 || lstat(mail.c_str(), &named) != 0 ||
                     opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)) {
        close(old);
        old = -1;
    }
    char buffer[65536];
    for (ssize_t got; old >= 0 && (got = read(old, buffer, sizeof buffer)) > 0;) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    content += Packet(number);
    std::string fresh = mail + ".new";
    int out = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int done = out >= 0 &&
               write(out, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (out >= 0) {
        close(out);
    }
    done = done && rename(fresh.c_str(), mail.c_str()) == 0;
    if (old >= 0) {
        close(old);
    }
    return done;
}

TEST_P(TosserBesideKvo, EveryPacketReachesTheNodeOnce) {
    SKIP_UNDER_WINE("the tosser is a forked Linux process, which Windows' share modes do not "
                    "meet; the Windows build keeps writers off by its share mode");
    std::string mail = outbound + "/a.1.200.5";
    Tosser kind = GetParam().Kind;
    Writer tosser(Path("stop"), [&](long written) {
        int wrote =
            kind == Tosser::Appender ? AppendPacket(mail, written) : RenamePacketIn(mail, written);
        Pause(written);
        return wrote;
    });
    std::map<int, int> exits;
    for (int run = 0; run < Runs; ++run) {
        RunResult result = RunOnce();
        ++exits[result.ExitCode];
        if (getenv("KVO_SHOW_RUNS") && result.ExitCode != 0)
            std::printf("%s", result.Out.c_str());
        ASSERT_TRUE(result.ExitCode == 0 || result.ExitCode == 1) << result.Out << result.Err;
        Fetch();
    }
    long written = tosser.Stop();
    for (int run = 0; run < 3 && Exists(mail); ++run) {
        EXPECT_EQ(0, RunOnce().ExitCode);
        Fetch();
    }
    EXPECT_FALSE(Exists(mail));
    std::printf("%d runs ended 0, %d ended 1\n", exits[0], exits[1]);
    std::string bytes;
    for (int file = 0; file < fetched; ++file) {
        bytes += ReadFile(Path("fetched/" + std::to_string(file)));
    }
    ExpectEachPacketOnce(bytes, written);
}

INSTANTIATE_TEST_SUITE_P(
    Tossers, TosserBesideKvo,
    testing::Values(TosserCase{"AppenderOnOneFileSystem", Tosser::Appender, false},
                    TosserCase{"AppenderAcrossFileSystems", Tosser::Appender, true},
                    TosserCase{"RenamerOnOneFileSystem", Tosser::Renamer, false},
                    TosserCase{"RenamerAcrossFileSystems", Tosser::Renamer, true}),
    [](const testing::TestParamInfo<TosserCase>& each) { return std::string(each.param.Name); });

enum class ListWriter {
    WholeLines, // opens the list, appends one line, closes it
    KeptOpen,   // keeps the list open for a few lines
    TwoPieces,  // writes each line in two pieces with a pause between, as stdio may
};

struct ListCase {
    const char* Name;
    ListWriter Kind;
    bool Leases; // KVO may have leases on the list (else as on a file system without)
    // Between the writer's lines. With leases KVO sees when a writer is done
    // and keeps up with a tight loop; without, it waits for a moment of
    // stillness, which a writer that pauses between its lines gives.
    useconds_t Pause;
};

class ListWriterBesideKvo : public HostTest, public testing::WithParamInterface<ListCase> {};

// The line that names the missing file of the given number.
std::string GoneLine(long number) {
    return "\\Files\\gone" + std::to_string(number) + "\r\n";
}

int WriteAll(int out, const std::string& bytes) {
    return write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Writes lines from number on; how many went in.
int WriteLines(const std::string& list, ListWriter kind, long number) {
    int out = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (out < 0) {
        return 0;
    }
    int wrote = 0;
    switch (kind) {
    case ListWriter::WholeLines:
        wrote = WriteAll(out, GoneLine(number));
        break;
    case ListWriter::KeptOpen:
        for (int line = 0; line < 4 && WriteAll(out, GoneLine(number + line)); ++line) {
            ++wrote;
            usleep(100);
        }
        break;
    case ListWriter::TwoPieces: {
        std::string line = GoneLine(number);
        std::size_t half = line.size() / 2;
        if (WriteAll(out, line.substr(0, half))) {
            usleep(200);
            wrote = WriteAll(out, line.substr(half));
        }
        break;
    }
    }
    close(out);
    return wrote;
}

TEST_P(ListWriterBesideKvo, EveryLineIsHandledOnce) {
    SKIP_UNDER_WINE("the writer is a forked Linux process; under Windows a list that a writer "
                    "holds open is not replaced at all");
    WriteHost(scratch, "1:100/10\r\n", "1.200.5\r\nN1\\\r\n");
    MakeDirectory(Path("Morlo/Nodes/N1"));
    Write("Morlo/Nodes/N1/a.pkt", "a");
    std::string list = Path("Morlo/Outbound/h.1.200.5");
    WriteFile(list, "^\\Morlo\\Nodes\\N1\\a.pkt\r\n");
    ListWriter kind = GetParam().Kind;
    Writer writer(Path("stop"), [&](long written) {
        int wrote = WriteLines(list, kind, written);
        usleep(GetParam().Pause);
        return wrote;
    });
    RunOptions options;
    if (!GetParam().Leases) {
        options.Environment = {"LD_PRELOAD=" KVO_FAULT_SHIM, "KVO_FAULT_CALL=lease",
                               "KVO_FAULT_ERRNO=22", PreloadAsanOptions()};
    }
    std::vector<long> removed;
    const std::regex removing("Removing ([^\n]*) from the Xfer List\n");
    const std::regex gone("\\\\Files\\\\gone([0-9]+)");
    auto validate = [&] {
        RunResult result = Run(options);
        EXPECT_EQ(0, result.ExitCode) << result.Out << result.Err;
        for (std::sregex_iterator at(result.Out.begin(), result.Out.end(), removing), end;
             at != end; ++at) {
            std::string path = (*at)[1];
            std::smatch number;
            ASSERT_TRUE(std::regex_match(path, number, gone)) << "a junk line: " << path;
            removed.push_back(std::stol(number[1]));
        }
    };
    for (int run = 0; run < Runs; ++run) {
        validate();
    }
    long written = writer.Stop();
    validate();
    validate();
    ASSERT_GT(written, Runs / 4); // lines arrived throughout
    std::sort(removed.begin(), removed.end());
    long lost =
        written - static_cast<long>(std::unique(removed.begin(), removed.end()) - removed.begin());
    std::printf("%ld lines written through %d validations, %ld lost\n", written, Runs, lost);
    if (GetParam().Leases) {
        EXPECT_EQ(0, lost);
    } else {
        // Without leases a writer that the scheduler stops, between two of its
        // lines, for longer than KVO's moment of stillness loses what it
        // writes to the old list after KVO's look (the README's "What
        // remains"): a loaded machine, or a sanitizer build, does that now
        // and then. Such losses stay rare.
        EXPECT_LE(lost * 100, written) << "more than one line in a hundred lost";
    }
    EXPECT_EQ(static_cast<std::size_t>(written - lost), removed.size()) << "lines handled twice";
    EXPECT_EQ("^\\Morlo\\Nodes\\N1\\a.pkt\r\n", Read("Morlo/Outbound/h.1.200.5"));
}

// A writer that holds the list open through the whole run (a shell block
// `{ ...; sleep; ...; } >> list`): the list is not replaced under it, which
// would lose what it writes later; what was brought in is taken back, and
// the run after it closed the list hands everything over.
TEST_F(HostTest, ListHeldOpenForWritingStaysForTheNextRun) {
    SKIP_UNDER_WINE("the writer is a Linux process, which Windows' share modes do not see");
    WriteHost(scratch, "1:100/10\r\n", "1.200.5\r\nN1\\\r\n");
    MakeDirectory(Path("Morlo/Nodes/N1"));
    MakeDirectory(Path("Morlo/Files"));
    Write("Morlo/Files/m.zip", "marked");
    Write("Morlo/Files/c.zip", "copied");
    std::string list = Path("Morlo/Outbound/h.1.200.5");
    WriteFile(list, "^\\Morlo\\Files\\m.zip\r\n\\Morlo\\Files\\c.zip\r\n");
    int holder = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    RunResult held = Run();
    EXPECT_THAT(held.Out, testing::HasSubstr("\\Morlo\\Outbound\\h.1.200.5 is held open for "
                                             "writing by another program; it stays as it is for "
                                             "the next run.\nValidatation Finished.\n"));
    EXPECT_EQ(1, held.ExitCode);
    EXPECT_EQ("^\\Morlo\\Files\\m.zip\r\n\\Morlo\\Files\\c.zip\r\n", ReadFile(list));
    EXPECT_EQ("", ListDirectory(Path("Morlo/Nodes/N1")));
    EXPECT_EQ("c.zip m.zip", ListDirectory(Path("Morlo/Files")));
    ASSERT_TRUE(WriteAll(holder, "\\Morlo\\Files\\gone.zip\r\n"));
    close(holder);
    RunResult after = Run();
    EXPECT_EQ(0, after.ExitCode) << after.Out;
    EXPECT_EQ("^\\Morlo\\Nodes\\N1\\m.zip\r\n^\\Morlo\\Nodes\\N1\\c.zip\r\n", ReadFile(list));
    EXPECT_EQ("c.zip", ListDirectory(Path("Morlo/Files")));
    EXPECT_EQ("c.zip m.zip", ListDirectory(Path("Morlo/Nodes/N1")));
}

INSTANTIATE_TEST_SUITE_P(
    ListWriters, ListWriterBesideKvo,
    testing::Values(ListCase{"WholeLines", ListWriter::WholeLines, true, 20},
                    ListCase{"KeptOpen", ListWriter::KeptOpen, true, 20},
                    ListCase{"TwoPieces", ListWriter::TwoPieces, true, 20},
                    ListCase{"WholeLinesWithoutLeases", ListWriter::WholeLines, false, 10000},
                    ListCase{"KeptOpenWithoutLeases", ListWriter::KeptOpen, false, 10000},
                    ListCase{"TwoPiecesWithoutLeases", ListWriter::TwoPieces, false, 10000}),
    [](const testing::TestParamInfo<ListCase>& each) { return std::string(each.param.Name); });

} // namespace
