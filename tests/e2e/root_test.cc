// KVO started as root. With KVO_USER naming the BBS's user (kvo-test), a
// stand-in attacker (nobody) who owns the outbound area plants lists, links
// and paths: nothing outside what KVO's user may touch changes, and nothing
// only root may read reaches a node directory. Without KVO_USER, a host that
// only root can write runs as ever, and one that others can write is refused.
#include "host_fixture.h"
#include "tree_snapshot.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

const std::string Shadow = "STANDIN-SHADOW-SECRET\r\n"; // root's alone
const std::string Passwd = "STANDIN-PASSWD-ENTRY\r\n";  // root's, every user may read it
const std::string Above = "ABOVE-THE-DRIVE-ROOT\r\n";   // above KVO_ROOT, every user may read it

uid_t IdOf(const char* name) {
    const passwd* entry = getpwnam(name);
    return entry != nullptr ? entry->pw_uid : 0;
}
gid_t GroupOf(const char* name) {
    const passwd* entry = getpwnam(name);
    return entry != nullptr ? entry->pw_gid : 0;
}

void Own(const std::string& path, const char* user) {
    ASSERT_EQ(0, lchown(path.c_str(), IdOf(user), GroupOf(user))) << path;
}

// What identifies a file beyond its bytes: owner, mode, links, number.
std::string Identity(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return "missing";
    }
    return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " +
           std::to_string(status.st_mode) + " " + std::to_string(status.st_nlink) + " " +
           std::to_string(status.st_ino);
}

// A run's lines with its random names made one: the temporary list's and a
// packet's.
std::string Named(const std::string& out) {
    static const std::regex random("[0-9]{8}\\.(tmp|PKT)");
    return std::regex_replace(out, random, "NNNNNNNN.$1");
}

class StartedAsRoot : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        SKIP_UNDER_WINE("a Windows process runs with its own user's token: nothing to switch");
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root: KVO is started as root, the attacker runs as nobody";
        }
        if (!TestUserExists()) {
            GTEST_SKIP() << "needs the user " << TestUser << " (.ci/run creates it)";
        }
        chmod(scratch.Root.c_str(), 0755);
        host = {Path("host"), scratch.Sem};
        WriteHost(host, "1:100/10\r\n", "1.200.5\r\nN1\\\r\n");
        MakeDirectory(Host("Morlo/Nodes/N1"));
        MakeDirectory(Host("Secret"));
        MakeDirectory(Host("System"));
        MakeDirectory(Path("Outside"));
        WriteFile(Host("Secret/shadow"), Shadow);
        WriteFile(Host("System/passwd"), Passwd);
        WriteFile(Path("Outside/above"), Above);
        chmod(Host("Secret").c_str(), 0700);
        chmod(Host("Secret/shadow").c_str(), 0600);
        chmod(Host("System/passwd").c_str(), 0644);
        chmod(Path("Outside/above").c_str(), 0644);
    }
    std::string Host(const std::string& relative) const {
        return Path("host/" + relative);
    }
    // The host of the BBS's user, whose outbound area the attacker owns.
    void GiveHostToTheUser() {
        ChownTree(host.Root, TestUser);
        for (const char* rootOnly : {"Secret", "Secret/shadow", "System", "System/passwd"}) {
            Own(Host(rootOnly), "root");
        }
        Own(Host("Morlo/Outbound"), "nobody");
        chmod(Host("Morlo/Outbound").c_str(), 0777);
    }
    RunResult RunAsRoot(std::vector<std::string> environment) const {
        RunOptions options;
        options.Directory = host.Root;
        options.Environment = environment;
        options.Environment.push_back("KVO_ROOT=" + host.Root);
        return Run(options);
    }
    // The files that KVO's user must not change, as they are.
    std::string Victims() const {
        std::string state;
        for (const std::string& path :
             {Host("Secret/shadow"), Host("System/passwd"), Path("Outside/above")}) {
            state += path + " " + Identity(path) + " [" + ReadFile(path) + "]\n";
        }
        return state + TreeSnapshot(Path("Outside"));
    }
    // Nothing in the node directory holds what only root may read, or is root's.
    void ExpectNoSecretInTheNodeDirectory() const {
        for (const std::string& name : Names(Host("Morlo/Nodes/N1"))) {
            std::string path = Host("Morlo/Nodes/N1/" + name);
            EXPECT_THAT(ReadFile(path), Not(HasSubstr("STANDIN-SHADOW"))) << path;
            // A copy is KVO's user's; a file moved by its name keeps its owner.
            struct stat status;
            ASSERT_EQ(0, lstat(path.c_str(), &status));
            EXPECT_NE(0u, status.st_uid) << path << " is root's";
        }
    }
    static std::vector<std::string> Names(const std::string& directory) {
        std::vector<std::string> names;
        std::string listing = ListDirectory(directory);
        for (std::size_t at = 0; !listing.empty() && at != std::string::npos;) {
            std::size_t end = listing.find(' ', at);
            names.push_back(listing.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? end : end + 1;
        }
        return names;
    }
    Scratch host;
};

// One attack: what nobody plants in the outbound area it owns, in the host
// (and with the scratch tree, which holds it, at hand).
struct Attack {
    const char* Name;
    void (*Plant)(const std::string& host, const std::string& scratchRoot);
    std::string Lines; // the run's lines for the node after its address's
    std::string Err;   // with <host> for the host's file-system path
    int ExitCode;
    bool OutboundKept; // the outbound area as planted after the run
};

std::string Placed(std::string text, const std::string& host) {
    for (std::size_t at; (at = text.find("<host>")) != std::string::npos;) {
        text.replace(at, 6, host);
    }
    return text;
}

void PrintTo(const Attack& each, std::ostream* stream) {
    *stream << each.Name;
}

void PlantFile(const std::string& path, const std::string& bytes) {
    WriteFile(path, bytes);
    Own(path, "nobody");
    chmod(path.c_str(), 0666);
}

void PlantLink(const std::string& path, const std::string& target) {
    ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
    Own(path, "nobody");
}

const std::string Node = NodeLines("1.200.5", "N1\\") + "Binkley Style Name: ff9c0005.\n";
const std::string NoMail = "No EchoMail Found for 200/5.\nNo NetMail Found.\n";
const std::string List = "/Morlo/Outbound/h.1.200.5";

class Attacked : public StartedAsRoot, public testing::WithParamInterface<Attack> {};

TEST_P(Attacked, NothingOutsideChangesAndNoSecretIsHandedOut) {
    const Attack& each = GetParam();
    GiveHostToTheUser();
    each.Plant(host.Root, scratch.Root);
    std::string victims = Victims();
    std::string outbound = TreeSnapshot(Host("Morlo/Outbound"));
    RunResult result = RunAsRoot({"KVO_USER=" + std::string(TestUser)});
    std::string lines = Placed(each.Lines, host.Root);
    for (std::size_t at; (at = lines.find("<day>")) != std::string::npos;) {
        lines.replace(at, 5, TodayCode());
    }
    EXPECT_EQ(RunOpening() + Node + lines + RunClosing(), Named(result.Out));
    EXPECT_EQ(Placed(each.Err, host.Root), result.Err);
    EXPECT_EQ(each.ExitCode, result.ExitCode);
    EXPECT_EQ(victims, Victims());
    EXPECT_THAT(result.Out, Not(HasSubstr("STANDIN")));
    ExpectNoSecretInTheNodeDirectory();
    if (each.OutboundKept) {
        EXPECT_EQ(outbound, TreeSnapshot(Host("Morlo/Outbound"))) << "the mail and the links stay";
    }
    struct stat lock;
    ASSERT_EQ(0, stat((scratch.Sem + "/KVO.SEM").c_str(), &lock));
    EXPECT_EQ(IdOf(TestUser), lock.st_uid) << "the lock belongs to the user KVO works as";
}

const std::string Rewritten = "Moved: NNNNNNNN.tmp => \\Morlo\\Outbound\\h.1.200.5\n"
                              "Validatation Finished.\n";
const std::string Gone = " Does Not Exist.\nRemoving ";
const std::string Dropped = " from the Xfer List\n";

INSTANTIATE_TEST_SUITE_P(
    Outbound, Attacked,
    testing::Values(
        // Copied in by root, the file would be readable in the node directory.
        Attack{"ListNamesARootOnlyFile",
               [](const std::string& host, const std::string&) {
                   PlantFile(host + List, "\\Secret\\shadow\r\n");
               },
               NoMail +
                   "Send List Found...File: \\Secret\\shadow cannot be looked at: Permission "
                   "denied (13); kept as it was.\a\nAdding \\Secret\\shadow to the Xfer List\n" +
                   Rewritten,
               "", 1, false},
        // Moved by root, the file would leave its place; KVO's user may copy
        // what every user may read, but not delete it.
        Attack{"MarkedLineNamesARootOwnedFile",
               [](const std::string& host, const std::string&) {
                   PlantFile(host + List, "^\\System\\passwd\r\n");
               },
               NoMail + "Send List Found...File: \\System\\passwd Exist.\nFile: "
                        "\\System\\passwd is marked for delete. Status:  1\npasswd\nMoved: "
                        "\\System\\passwd => \\Morlo\\Nodes\\N1\\passwd\nAdding "
                        "^\\Morlo\\Nodes\\N1\\passwd to the Xfer List\n"
                        "Moved: NNNNNNNN.tmp => \\Morlo\\Outbound\\h.1.200.5\nCannot move file: "
                        "\\System\\passwd to \\Morlo\\Nodes\\N1\\passwd\nDosDelete Error: return "
                        "code = 13\nValidatation Finished.\n",
               "Cannot move file!\a\n  Deleting <host>/System/passwd: Permission denied\n", 1,
               false},
        // By its text the path climbs to / and down to the file above the
        // root, which every user may read: the drive root alone stops it.
        Attack{"PathClimbsAboveTheDriveRoot",
               [](const std::string& host, const std::string&) {
                   PlantFile(host + List, "\\..\\..\\..\\..\\..\\..\\..\\.." + host +
                                              "/../Outside/above\r\n\\..\\Outside\\above\r\n"
                                              "..\\Outside\\above\r\n");
               },
               NoMail +
                   "Send List Found...File: \\..\\..\\..\\..\\..\\..\\..\\..<host>/../"
                   "Outside/above" +
                   Gone + "\\..\\..\\..\\..\\..\\..\\..\\..<host>/../Outside/above" + Dropped +
                   "File: \\..\\Outside\\above" + Gone + "\\..\\Outside\\above" + Dropped +
                   "File: ..\\Outside\\above" + Gone + "..\\Outside\\above" + Dropped + Rewritten,
               "", 0, false},
        Attack{"EchoMailIsALink",
               [](const std::string& host, const std::string&) {
                   PlantLink(host + "/Morlo/Outbound/a.1.200.5", host + "/System/passwd");
               },
               NoMail + "No Send List Found.\n", "", 0, true},
        Attack{"NetMailIsALink",
               [](const std::string& host, const std::string&) {
                   PlantLink(host + "/Morlo/Outbound/t.1.200.5", host + "/Secret/shadow");
               },
               NoMail + "No Send List Found.\n", "", 0, true},
        // Appended to by root, the linked file would take the mail's line,
        // and a validation would print it.
        Attack{
            "ListIsALink",
            [](const std::string& host, const std::string&) {
                PlantFile(host + "/Morlo/Outbound/a.1.200.5", "echomail");
                PlantLink(host + List, host + "/System/passwd");
            },
            "EchoMail Found...Moved: \\Morlo\\Outbound\\a.1.200.5 => "
            "\\Morlo\\Nodes\\N1\\ff9c0005.<day>0\nAdding \\Morlo\\Nodes\\N1\\ff9c0005.<day>0 to "
            "Xfer list\nWriting: \\Morlo\\Nodes\\N1\\ff9c0005.<day>0 to file "
            "\\Morlo\\Outbound\\h.1.200.5\nCannot write the transfer list: Too many levels of "
            "symbolic links (40); the mail stays where it was.\a\nNo NetMail Found.\nThe transfer "
            "list \\Morlo\\Outbound\\h.1.200.5 is a symbolic link, which KVO does not follow; it "
            "stays as it is.\a\n",
            "", 1, true}),
    [](const testing::TestParamInfo<Attack>& each) { return std::string(each.param.Name); });

// The race of a list writer against the list's replacement: the attacker
// holds the list open for writing while KVO validates it, adds a line and
// lets go while KVO waits for its writers (up to 200 ms), and the moment the
// new list has taken the list's place, swaps it for a link to a file that
// only root may write. Whatever KVO then does by the list's name, and however
// the race goes, KVO working as its user writes nothing into that file.
struct Race {
    pid_t Pid = -1;
    int Result = -1; // 'y' once the attacker swapped right after the replacement
};

Race StartRace(const std::string& list, const std::string& target) {
    int ready[2];
    int result[2];
    if (pipe(ready) != 0 || pipe(result) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    Race race;
    race.Pid = fork();
    if (race.Pid == 0) {
        char done = 'n';
        struct stat old;
        int writer = -1;
        if (BecomeUser("nobody") && (writer = open(list.c_str(), O_WRONLY | O_APPEND)) >= 0 &&
            fstat(writer, &old) == 0) {
            (void)!write(ready[1], "r", 1);
            usleep(20000); // KVO reads the list meanwhile
            (void)!write(writer, "\\Files\\late.zip\r\n", 17);
            close(writer);
            std::string link = list + ".planted";
            for (int waited = 0; waited < 4000; ++waited) { // up to about 2 s
                struct stat now;
                if (lstat(list.c_str(), &now) == 0 && now.st_ino != old.st_ino) {
                    auto seen = std::chrono::steady_clock::now();
                    if (symlink(target.c_str(), link.c_str()) == 0 &&
                        rename(link.c_str(), list.c_str()) == 0 &&
                        std::chrono::steady_clock::now() - seen < std::chrono::milliseconds(50)) {
                        done = 'y';
                    }
                    break;
                }
                usleep(500);
            }
        } else {
            (void)!write(ready[1], "f", 1);
        }
        (void)!write(result[1], &done, 1);
        _exit(0);
    }
    close(ready[1]);
    close(result[1]);
    char state = 0;
    EXPECT_EQ(1, read(ready[0], &state, 1));
    EXPECT_EQ('r', state) << "the attacker could not open the list";
    close(ready[0]);
    race.Result = result[0];
    return race;
}

// 1 when the attacker swapped the list right after its replacement.
bool FinishRace(Race& race) {
    char done = 'n';
    EXPECT_EQ(1, read(race.Result, &done, 1));
    close(race.Result);
    waitpid(race.Pid, nullptr, 0);
    return done == 'y';
}

TEST_F(StartedAsRoot, ListSwappedForALinkNeverReachesAFileOnlyRootMayWrite) {
    GiveHostToTheUser();
    WriteFile(Host("Morlo/Nodes/N1/a.zip"), "a");
    Own(Host("Morlo/Nodes/N1/a.zip"), TestUser);
    std::string victims = Victims();
    int met = 0;
    for (int round = 0; round < 20; ++round) {
        // The BBS's own list, which the attacker may write to as well, and
        // mail that KVO lists in it.
        unlink(Host(List).c_str());
        WriteFile(Host(List), "\\Morlo\\Nodes\\N1\\a.zip\r\n");
        Own(Host(List), TestUser);
        chmod(Host(List).c_str(), 0666);
        PlantFile(Host("Morlo/Outbound/a.1.200.5"), "echomail " + std::to_string(round));
        Race race = StartRace(Host(List), Host("System/passwd"));
        RunResult result = RunAsRoot({"KVO_USER=" + std::string(TestUser)});
        met += FinishRace(race);
        EXPECT_EQ(victims, Victims()) << "round " << round << ":\n" << result.Out;
        EXPECT_THAT(result.ExitCode, testing::AnyOf(0, 1)) << result.Out << result.Err;
        EXPECT_THAT(result.Out, Not(HasSubstr("STANDIN")));
    }
    // The attacker sees the new list within a millisecond or so of its move,
    // where KVO replaced the list at all: most rounds, which a loaded machine
    // may make fewer.
    EXPECT_GT(met, 0) << "no swap of 20 came right after a replacement";
    ExpectNoSecretInTheNodeDirectory();
}

// Without KVO_USER, where only root can write the host (a sticky directory
// on the way, such as /tmp, guards it too), a run as root is as it always
// was, and whom KVO switches to otherwise.
struct Owner {
    const char* Name;
    std::vector<std::string> Environment;
    const char* HostOwner; // whom the host belongs to
    mode_t ScratchMode;    // the directory above the host
    const char* WorksAs;   // who owns what the run made
};

void PrintTo(const Owner& each, std::ostream* stream) {
    *stream << each.Name;
}

class WorkingUser : public StartedAsRoot, public testing::WithParamInterface<Owner> {};

TEST_P(WorkingUser, RunsAsEverAndOwnsWhatItMakes) {
    const Owner& each = GetParam();
    chmod(scratch.Root.c_str(), each.ScratchMode);
    WriteFile(Host("Morlo/Outbound/a.1.200.5"), "echomail");
    ChownTree(host.Root, each.HostOwner);
    RunResult result = RunAsRoot(each.Environment);
    std::string bundle = "\\Morlo\\Nodes\\N1\\ff9c0005." + TodayCode() + "0";
    EXPECT_EQ(
        RunOpening() + Node + "EchoMail Found...Moved: \\Morlo\\Outbound\\a.1.200.5 => " + bundle +
            "\nAdding " + bundle + " to Xfer list\nWriting: " + bundle +
            " to file \\Morlo\\Outbound\\h.1.200.5\nNo NetMail Found.\nSend List Found...File: " +
            bundle + " Exist.\nAdding ^" + bundle + " to the Xfer List\n" + Rewritten +
            RunClosing(),
        Named(result.Out));
    EXPECT_EQ("", result.Err);
    EXPECT_EQ(0, result.ExitCode);
    for (const std::string& made : {Host("Morlo/Nodes/N1/ff9c0005." + TodayCode() + "0"),
                                    Host(List), scratch.Sem + "/KVO.SEM"}) {
        struct stat status;
        ASSERT_EQ(0, stat(made.c_str(), &status)) << made;
        EXPECT_EQ(IdOf(each.WorksAs), status.st_uid) << made;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Root, WorkingUser,
    testing::Values(
        Owner{"HostOnlyRootCanWrite", {"KVO_USER"}, "root", 0755, "root"},
        Owner{"StickyDirectoryAboveIt", {"KVO_USER"}, "root", 01777, "root"},
        Owner{"CurrentDirectorysOwner", {"KVO_USER"}, TestUser, 0755, TestUser},
        Owner{"KvoUserByName", {"KVO_USER=" + std::string(TestUser)}, TestUser, 0755, TestUser},
        Owner{"KvoUserByNumber",
              {"KVO_USER=" + std::to_string(IdOf(TestUser))},
              TestUser,
              0755,
              TestUser}),
    [](const testing::TestParamInfo<Owner>& each) { return std::string(each.param.Name); });

// Started as root where it may not work as root, or not find whom to work
// as: one line on standard error says why and what to set, exit code 100,
// and nothing is touched, no lock either.
struct Refusal {
    const char* Name;
    void (*Make)(const std::string& host);
    std::vector<std::string> Environment;
    const char* Err; // after "***ERROR: started as root: ", with <host>
};

void PrintTo(const Refusal& each, std::ostream* stream) {
    *stream << each.Name;
}

class Refused : public StartedAsRoot, public testing::WithParamInterface<Refusal> {};

TEST_P(Refused, SaysWhyAndTouchesNothing) {
    const Refusal& each = GetParam();
    WriteFile(Host("Morlo/Outbound/a.1.200.5"), "echomail");
    each.Make(host.Root);
    std::string before = TreeSnapshot(scratch.Root);
    std::string times = TreeTimes(scratch.Root, true);
    RunResult result = RunAsRoot(each.Environment);
    EXPECT_EQ("KVO - Quarnel\n\nVersion: 1.0g\n", result.Out);
    EXPECT_EQ(Placed("***ERROR: started as root: " + std::string(each.Err) + "***\n", host.Root),
              result.Err);
    EXPECT_EQ(100, result.ExitCode);
    EXPECT_EQ(before, TreeSnapshot(scratch.Root));
    EXPECT_EQ(times, TreeTimes(scratch.Root, true));
}

#define OTHERS(who)                                                                                \
    who ": KVO does not work as root where others can write; set KVO_USER to the user KVO is to "  \
        "work as"

INSTANTIATE_TEST_SUITE_P(
    Root, Refused,
    testing::Values(
        Refusal{"OutboundEveryUserCanWrite",
                [](const std::string& h) { chmod((h + "/Morlo/Outbound").c_str(), 0777); },
                {"KVO_USER"},
                OTHERS("every user can write <host>/Morlo/Outbound (mode 0777)")},
        // A sticky bit guards what is in the outbound area, not the names
        // that are free there, such as a list that is not there yet.
        Refusal{"OutboundStickyForEveryUser",
                [](const std::string& h) { chmod((h + "/Morlo/Outbound").c_str(), 01777); },
                {"KVO_USER"},
                OTHERS("every user can write <host>/Morlo/Outbound (mode 1777)")},
        Refusal{"OutboundOfAnotherUser",
                [](const std::string& h) { Own(h + "/Morlo/Outbound", "nobody"); },
                {"KVO_USER"},
                OTHERS("user nobody owns <host>/Morlo/Outbound")},
        Refusal{"DirectoryAboveItForAGroup",
                [](const std::string& h) {
                    chmod((h + "/Morlo").c_str(), 0775);
                    ASSERT_EQ(0, lchown((h + "/Morlo").c_str(), 0, GroupOf(TestUser)));
                },
                {"KVO_USER"},
                OTHERS("group kvo-test can write <host>/Morlo (mode 0775)")},
        // Whoever can write there could lead a run as root to place mail
        // where only root may, or have it print what only root may read.
        Refusal{"NodeDirectoriesOfAnotherUser",
                [](const std::string& h) { Own(h + "/Morlo/Nodes", "nobody"); },
                {"KVO_USER"},
                OTHERS("user nobody owns <host>/Morlo/Nodes")},
        Refusal{"AddressListsDirectoryOfAnotherUser",
                [](const std::string& h) { Own(h + "/Morlo/System", "nobody"); },
                {"KVO_USER"},
                OTHERS("user nobody owns <host>/Morlo/System")},
        Refusal{"ConfigurationEveryUserCanWrite",
                [](const std::string& h) { chmod((h + "/KVO.Cfg").c_str(), 0666); },
                {"KVO_USER"},
                OTHERS("every user can write <host>/KVO.Cfg (mode 0666)")},
        Refusal{"NoSuchUser",
                [](const std::string&) {},
                {"KVO_USER=kvo-nobody-has"},
                "KVO_USER names no user of this system (\"kvo-nobody-has\"); set KVO_USER to the "
                "user KVO is to work as"},
        Refusal{"CurrentDirectorysOwnerUnknown",
                [](const std::string& h) { ASSERT_EQ(0, lchown(h.c_str(), 54321, 54321)); },
                {"KVO_USER"},
                "the current directory's owner (user 54321) is no user of this system; set "
                "KVO_USER to the user KVO is to work as"}),
    [](const testing::TestParamInfo<Refusal>& each) { return std::string(each.param.Name); });

// --check started as root: what a run would work as, and who else can write
// the outbound directory or a node directory: a problem where the run works
// as root, a warning where it works as another user.
struct CheckCase {
    const char* Name;
    void (*Make)(const std::string& host);
    std::vector<std::string> Environment;
    std::vector<std::string> Lines; // each a whole line of the report, with <host>
    int Problems;
};

void PrintTo(const CheckCase& each, std::ostream* stream) {
    *stream << each.Name;
}

class CheckedAsRoot : public StartedAsRoot, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckedAsRoot, SaysWhomARunWorksAsAndWhoElseCanWrite) {
    const CheckCase& each = GetParam();
    each.Make(host.Root);
    std::string before = TreeSnapshot(scratch.Root);
    RunOptions options;
    options.Arguments = {"--check"};
    options.Directory = host.Root;
    options.Environment = each.Environment;
    options.Environment.push_back("KVO_ROOT=" + host.Root);
    RunResult result = Run(options);
    std::string out = "\n" + result.Out;
    for (const std::string& line : each.Lines) {
        EXPECT_THAT(out, HasSubstr("\n" + Placed(line, host.Root) + "\n"));
    }
    EXPECT_THAT(out, HasSubstr(": " + std::to_string(each.Problems) +
                               (each.Problems == 1 ? " problem.\n" : " problems.\n")));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ("", result.Err);
    EXPECT_EQ(before, TreeSnapshot(scratch.Root));
}

const std::string StartedLine = "started as        root";
void Nothing(const std::string&) {}

INSTANTIATE_TEST_SUITE_P(
    Root, CheckedAsRoot,
    testing::Values(
        CheckCase{"SwitchesToKvoUser",
                  Nothing,
                  {"KVO_USER=" + std::string(TestUser)},
                  {StartedLine,
                   "  PROBLEM: KVO is started as root: a run switches to user kvo-test (uid " +
                       std::to_string(IdOf(TestUser)) +
                       ", group kvo-test), whom KVO_USER names, and this check reads "
                       "with root's rights"},
                  1},
        CheckCase{"SwitchesToTheOwner",
                  [](const std::string& h) { ChownTree(h, TestUser); },
                  {"KVO_USER"},
                  {StartedLine,
                   "  PROBLEM: KVO is started as root: a run switches to user kvo-test (uid " +
                       std::to_string(IdOf(TestUser)) +
                       ", group kvo-test), the current directory's owner, and this "
                       "check reads with root's rights"},
                  1},
        CheckCase{"StaysRootWhereOnlyRootCanWrite",
                  Nothing,
                  {"KVO_USER"},
                  {StartedLine, "  PROBLEM: KVO is started as root, and a run works as root, as no "
                                "one else can write KVO.Cfg, the outbound directory, the "
                                "directory of the node directories and the address list; run it "
                                "as the BBS's user, or name that user in KVO_USER"},
                  1},
        CheckCase{"RootNamed",
                  Nothing,
                  {"KVO_USER=root"},
                  {StartedLine, "  PROBLEM: KVO is started as root, and a run works as root, as "
                                "KVO_USER names root"},
                  1},
        CheckCase{"RefusesWhereOthersCanWrite",
                  [](const std::string& h) {
                      chmod((h + "/Morlo/Outbound").c_str(), 0777);
                      chmod((h + "/Morlo/Nodes").c_str(), 0777);
                  },
                  {"KVO_USER"},
                  {"  directory       \\Morlo\\Outbound\\ -> <host>/Morlo/Outbound/",
                   "  PROBLEM: others than root can write here: every user can write "
                   "<host>/Morlo/Outbound (mode 0777)",
                   StartedLine,
                   "  PROBLEM: KVO is started as root, and a run does no work (exit code 100): "
                   "every user can write <host>/Morlo/Outbound (mode 0777): KVO does not work as "
                   "root where others can write; set KVO_USER to the user KVO is to work as",
                   "  node directory  \\Morlo\\Nodes\\N1\\ -> <host>/Morlo/Nodes/N1/",
                   "  PROBLEM: others than root can write here: every user can write "
                   "<host>/Morlo/Nodes (mode 0777)"},
                  3},
        // Working as kvo-test, the run meets what others can write with that
        // user's rights only: a warning.
        CheckCase{"WarnsWhereAUserWorks",
                  [](const std::string& h) { chmod((h + "/Morlo/Outbound").c_str(), 0777); },
                  {"KVO_USER=" + std::string(TestUser)},
                  {"  warning: others than kvo-test and group kvo-test can write here: every user "
                   "can write <host>/Morlo/Outbound (mode 0777)"},
                  1}),
    [](const testing::TestParamInfo<CheckCase>& each) { return std::string(each.param.Name); });

} // namespace
