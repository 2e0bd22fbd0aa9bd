// Every system call of a run fails in turn. A few representative runs of the
// whole program, in-process in a scratch host, are counted first; then, for
// every call k of each, a run meets a fault at call k: each error that call
// can give, once and lasting (that kind of call fails from k on), an
// interruption once, and for reads and writes a short transfer. After each:
// nothing lost or placed twice, nothing unlisted in a node directory and no
// temporary file of KVO's left where the fault struck once, exit code 0 only
// for a run that handed everything over; and a run without faults afterwards
// completes the hand-over.
#include "console_capture.h"
#include "fake_clock.h"
#include "hand_over.h"
#include "platform/files.h"
#include "platform/semaphores.h"
#include "run/run.h"
#include "scratch.h"
#include "system_faults.h"
#include "test_env.h"
#include "xfer/send_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bytes that differ from file to file.
std::string Bytes(const std::string& seed, std::size_t size) {
    std::string bytes = seed + "\n";
    std::uint64_t state = std::hash<std::string>{}(seed) | 1;
    while (bytes.size() < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes.push_back(static_cast<char>('a' + state % 26));
    }
    return bytes;
}

// A line that another program appends to a list in the moment of its
// replacement, before the validation's second look or right after the move.
struct LateLine {
    std::string Entry; // as appended
    std::string File;  // the file it names, as this machine's path
    std::string Content;
    bool Marked;
    bool After; // right after the move
};

class Host {
  public:
    Host() {
#ifndef _WIN32
        // The host in memory, where a flush costs nothing: the faults come
        // from the table of calls, not from the disk. The other file system,
        // for copies, is the disk's.
        const char* was = std::getenv("TMPDIR");
        std::string before = was != nullptr ? was : "";
        setenv("TMPDIR", "/dev/shm", 1);
        scratch = MakeScratch();
        if (was != nullptr) {
            setenv("TMPDIR", before.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
#else
        scratch = MakeScratch();
#endif
        other =
            OtherFileSystem() + "/kvo-sweep-" + scratch.Root.substr(scratch.Root.rfind('/') + 1);
        setenv("KVO_ROOT", scratch.Root.c_str(), 1);
        setenv("KVO_SEM_DIR", scratch.Sem.c_str(), 1);
        setenv("KVO_DRIVE_S", other.c_str(), 1);
        setenv("KVO_USER", "root", 1); // started as root, the run works as root here
        PlatformReadRoots();
        EXPECT_EQ(0, chdir(scratch.Root.c_str()));
    }
    ~Host() {
        EXPECT_EQ(0, chdir("/"));
        unsetenv("KVO_ROOT");
        unsetenv("KVO_SEM_DIR");
        unsetenv("KVO_DRIVE_S");
        unsetenv("KVO_USER");
        PlatformReadRoots();
        RemoveScratch(scratch);
        RemoveTree(other);
    }

    // Another file system, for copies across file systems.
    static std::string OtherFileSystem() {
#ifdef _WIN32
        return "Z:/dev/shm"; // Wine's drive Z: is this machine's root
#else
        return "/tmp";
#endif
    }

    // Everything of the last case goes; the lock's file too, so that every
    // run begins alike.
    void Clear() {
        std::string names = ListDirectory(scratch.Root);
        for (std::size_t at = 0; at < names.size();) {
            std::size_t end = names.find(' ', at);
            std::string name = names.substr(at, end == std::string::npos ? end : end - at);
            if (name != "sem") {
                RemoveTree(scratch.Root + "/" + name);
            }
            at = end == std::string::npos ? names.size() : end + 1;
        }
        RemoveTree(scratch.Sem + "/KVO.SEM");
        RemoveTree(other);
        hand = HandOverHost{};
        late.clear();
    }

    // A host of the given nodes; the outbound area and the listed files on
    // the memory file system with acrossFileSystems.
    void Start(const std::vector<std::string>& nodes, bool acrossFileSystems) {
        Clear();
        across = acrossFileSystems;
        MakeDirectory(other);
        MakeDirectory(scratch.Root + "/Morlo/System");
        MakeDirectory(Outbound());
        MakeDirectory(Files());
        WriteFile(scratch.Root + "/Morlo/System/Addresses", "1:100/10\r\n");
        std::string config = ProgramOutbound() + "\r\n\\Nodes\\\r\n";
        for (const std::string& node : nodes) {
            MakeDirectory(NodeDirectory(node));
            config += node + "\r\nN" + node + "\\\r\n";
        }
        WriteFile(scratch.Root + "/KVO.Cfg", config);
        hand.Trees = {scratch.Root, other};
        hand.Outbound = Outbound();
        hand.Nodes = scratch.Root + "/Nodes";
        hand.NodeRoot = "\\Nodes\\";
        hand.NodeNumbers = nodes;
    }

    void Mail(const std::string& node, const char* kind, std::size_t size) {
        Add(node, Outbound() + "/" + kind + node, size, true);
    }

    // A listed file elsewhere; its entry in the list text.
    std::string Listed(const std::string& node, const std::string& name, bool marked) {
        Add(node, Files() + "/" + name, 1500, marked);
        return std::string(marked ? "^" : "") + ProgramFiles() + name;
    }

    // A file in the node directory already, listed there.
    std::string Kept(const std::string& node, const std::string& name, bool marked) {
        Add(node, NodeDirectory(node) + "/" + name, 900, false);
        return std::string(marked ? "^" : "") + "\\Nodes\\N" + node + "\\" + name;
    }

    // An entry whose file is gone.
    std::string Gone(const std::string& name) {
        return ProgramFiles() + name;
    }

    void List(const std::string& node, const std::string& text) {
        WriteFile(Outbound() + "/h." + node, text);
        hand.ListsAtStart[node] = text;
    }

    // A line that arrives late for the node's list; its file waits already.
    void Late(const std::string& node, const std::string& name, bool marked, bool after) {
        std::string file = Files() + "/" + name;
        std::string content = Bytes(name + "@" + node, 700);
        WriteFile(file, content);
        late.push_back(
            {std::string(marked ? "^" : "") + ProgramFiles() + name, file, content, marked, after});
        lateNode = node;
    }

    std::string ListOf(const std::string& node) const {
        return Outbound() + "/h." + node;
    }

    // Where the node's list ends in the last line it began with unended, as
    // it was read: that line is the next run's, and so is the file it names.
    void LeaveUnendedLine(HandOverHost* handled) const {
        for (const auto& [node, start] : hand.ListsAtStart) {
            std::size_t end = start.rfind('\n');
            std::string piece = start.substr(end == std::string::npos ? 0 : end + 1);
            std::string list = ReadFile(ListOf(node));
            // Carried over as it was, or ended once no writer had it open.
            if (piece.empty() ||
                (!list.ends_with("\n" + piece) && !list.ends_with("\n" + piece + "\r\n"))) {
                continue;
            }
            handled->ForLater.insert(piece);
            std::string file = Files() + "/" + piece.substr(piece.rfind('\\') + 1);
            std::erase_if(handled->Originals,
                          [&](const Original& original) { return original.Source == file; });
        }
    }

    // The marked listed files that a failed run said it could not take from
    // their old places, once the list named their new ones: no later run
    // knows of them again.
    std::set<std::string> LeftAtOldPlaces(const std::string& said) const {
        std::set<std::string> left;
        for (const Original& original : hand.Originals) {
            const std::string& path = original.Source;
            if (path.rfind(Files() + "/", 0) != 0) {
                continue;
            }
            std::string program = ProgramFiles() + path.substr(Files().size() + 1);
            std::string native = path; // as the system's messages show it
#ifdef _WIN32
            std::replace(native.begin(), native.end(), '/', '\\');
#endif
            if (said.find("Deleting " + native + ":") != std::string::npos ||
                said.find("Still at its old place too: " + program + "\n") != std::string::npos) {
                left.insert(path);
            }
        }
        return left;
    }

    HandOverHost hand;
    std::vector<LateLine> late;
    std::string lateNode;
    Scratch scratch;

  private:
    void Add(const std::string& node, const std::string& path, std::size_t size, bool leaves) {
        std::string content = Bytes(path.substr(path.rfind('/') + 1) + "@" + node, size);
        WriteFile(path, content);
        hand.Originals.push_back({node, content, path, leaves});
    }
    std::string Outbound() const {
        return (across ? other : scratch.Root) + "/Outbound";
    }
    std::string Files() const {
        return (across ? other : scratch.Root) + "/Files";
    }
    std::string ProgramOutbound() const {
        return across ? "S:\\Outbound\\" : "\\Outbound\\";
    }
    std::string ProgramFiles() const {
        return across ? "S:\\Files\\" : "\\Files\\";
    }
    std::string NodeDirectory(const std::string& node) const {
        return scratch.Root + "/Nodes/N" + node;
    }

    std::string other;
    bool across = false;
};

// The late lines of the case in hand, each appended once, at its moment.
Host* LateHost = nullptr;
std::vector<bool> Arrived;

void AppendLate(bool after) {
    SystemFaultsSuspended own; // the other program's writes are its own
    for (std::size_t at = 0; at < LateHost->late.size(); ++at) {
        const LateLine& line = LateHost->late[at];
        if (line.After == after && !Arrived[at]) {
            // Appended as a program appends a line; where the list cannot be
            // opened for that now (Windows, while KVO holds it), the line
            // comes later.
            std::ofstream list(LateHost->ListOf(LateHost->lateNode),
                               std::ios::binary | std::ios::app);
            list << line.Entry << "\r\n";
            list.close();
            Arrived[at] = !list.fail();
        }
    }
}

// Another copy of KVO that holds the lock when a run starts, and lets it go
// at the run's first pause: a thread of its own, as a Windows mutex belongs
// to the thread that owns it.
class LockHolder {
  public:
    void Take() {
        holder = std::thread([this] {
            HMTX handle = 0;
            {
                SystemFaultsSuspended own;
                EXPECT_EQ(DOS_NO_ERROR, DosCreateMutexSem("\\SEM32\\KVO.SEM", &handle, 0, 1));
            }
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait(lock, [this] { return letGo; });
            SystemFaultsSuspended own;
            (void)DosReleaseMutexSem(handle);
            (void)DosCloseMutexSem(handle);
            released = true;
            changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return held; });
    }
    // Lets the lock go and waits until it is gone.
    void LetGo() {
        if (!holder.joinable()) {
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            letGo = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
        }
        holder.join();
        held = letGo = released = false;
    }

  private:
    std::thread holder;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool letGo = false;
    bool released = false;
};

LockHolder* Holder = nullptr;

struct Outcome {
    int Exit;
    std::string Said;
};

struct Scenario {
    const char* Name;
    std::function<void(Host&)> Make;
    bool Waiter;   // another copy holds the lock as the run starts
    bool OnceOnly; // no lasting faults: a lock that keeps failing is waited for without end
    int Shards;    // parts that run side by side, each every Shards-th call
    bool LongUnderWine = false; // there, its faults once only: a case takes a second
    int Shard = 0;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.Name << ", part " << scenario.Shard + 1 << " of " << scenario.Shards;
}

class Sweep : public testing::TestWithParam<Scenario> {
  protected:
    void SetUp() override {
        InstallSystemFaults(true);
        FakeWeekday(1);
    }
    void TearDown() override {
        holder.LetGo();
        SetBeforeListReplaced(nullptr);
        SetAfterListReplaced(nullptr);
        RemoveSystemFaults();
        SystemClock();
    }

    // A run of the program in the host as it stands; with others, the other
    // programs of the scenario act during it (late lines, a copy that holds
    // the lock).
    Outcome Run(const SystemFault& fault, bool others, std::uint32_t counter) {
        FakeCounter(counter);
        LateHost = &host;
        if (others) {
            Arrived.assign(host.late.size(), false);
            SetBeforeListReplaced([](const char*) { AppendLate(false); });
            SetAfterListReplaced([](const char*) { AppendLate(true); });
        }
        if (GetParam().Waiter && others) {
            holder.Take();
            Holder = &holder;
            SetFirstPause([] { Holder->LetGo(); });
        }
        ConsoleCapture console;
        ArmSystemFault(fault);
        int exit = RunProgram(); // the count stays for the caller to read
        SetFirstPause(nullptr);
        holder.LetGo();
        SetBeforeListReplaced(nullptr);
        SetAfterListReplaced(nullptr);
        return {exit, console.Both()};
    }

    // The host's files, with the late lines that arrived as requests.
    HandOverHost Arrivals(bool asRequests) const {
        HandOverHost hand = host.hand;
        for (std::size_t at = 0; at < host.late.size(); ++at) {
            const LateLine& line = host.late[at];
            if (Arrived.size() > at && Arrived[at] && asRequests) {
                hand.Originals.push_back({host.lateNode, line.Content, line.File, line.Marked});
            } else if (Arrived.size() > at && Arrived[at]) {
                hand.ForLater.insert(line.Entry);
            }
        }
        return hand;
    }

    // Late lines that arrived during the run are listed as they came, for
    // the next run to bring in.
    void ExpectLateLinesListed(const std::string& when) const {
        std::string list = ReadFile(host.ListOf(host.lateNode));
        for (std::size_t at = 0; at < host.late.size(); ++at) {
            if (Arrived.size() > at && Arrived[at]) {
                EXPECT_NE(std::string::npos, list.find(host.late[at].Entry + "\r\n"))
                    << when << ": late line lost: " << host.late[at].Entry;
            }
        }
    }

    // kind is the call's in the run without faults, which the faulted run
    // repeats up to it.
    void Check(const SystemFault& fault, const std::string& kind, const std::string& when) {
        GetParam().Make(host);
        Outcome faulted = Run(fault, true, 1);
        EXPECT_EQ(kind, CallName(fault.Call)) << when << ": the runs differ before the fault";
        std::vector<bool> arrived = Arrived;
        {
            SCOPED_TRACE(when + ": what the faulted run said:\n" + faulted.Said);
            HandOverHost hand = Arrivals(true);
            // A delete that failed may leave KVO's marked scratch, which the
            // next run clears: said, and never with exit code 0.
            hand.LeftoversTold = faulted.Exit != 0 &&
                                 faulted.Said.find("next run there clears it") != std::string::npos;
            ExpectNothingLost(hand, when);
            ExpectNothingDoubled(hand, when);
            ExpectLateLinesListed(when);
            if (!fault.Lasting) {
                ExpectNothingUnlisted(hand, when);
            }
            // A file that another program has open is rightly left for later.
            if (faulted.Exit == 0 && !fault.AnotherProgram) {
                // Late lines are the next run's to bring in, and so is a last
                // line without its end where nothing told that no writer was
                // adding to it.
                HandOverHost handled = Arrivals(false);
                host.LeaveUnendedLine(&handled);
                ExpectEverythingListed(handled, when + ", exit code 0");
                ExpectSourcesGone(handled, when + ", exit code 0");
            }
        }
        Outcome again = Run({}, false, 7777);
        Arrived = arrived;
        std::set<std::string> left = host.LeftAtOldPlaces(faulted.Said);
        SCOPED_TRACE(when + ": what the faulted run said:\n" + faulted.Said +
                     "\nwhat the run after it said:\n" + again.Said);
        EXPECT_EQ(0, again.Exit) << when << ", the run after it";
        HandOverHost hand = Arrivals(true);
        hand.MayStay = left;
        ExpectNothingLost(hand, when + ", the run after it");
        ExpectEverythingListed(hand, when + ", the run after it");
        ExpectSourcesGone(hand, when + ", the run after it");
    }

    Host host;
    LockHolder holder;
};

// Every error of every call, or (under Wine, where a case takes a tenth of a
// second) the first error of each call, once and lasting; KVO_SWEEP_EVERY_ERROR
// asks for all of them there too.
bool EveryError() {
#ifdef _WIN32
    return std::getenv("KVO_SWEEP_EVERY_ERROR") != nullptr;
#else
    return true;
#endif
}

// The long list's entries: 50, and under Wine, where every case costs a
// second there, 20 of the same kinds (KVO_SWEEP_EVERY_ERROR: 50 there too).
int ListEntries() {
    return EveryError() ? 50 : 20;
}

// A few failing cases are enough to tell a fault; KVO_SWEEP_FAILING sets how
// many are shown.
int FailingCasesShown() {
    const char* shown = std::getenv("KVO_SWEEP_FAILING");
    return shown != nullptr ? std::atoi(shown) : 5;
}

std::string Describe(const SystemFault& fault, const char* call) {
    std::string text = "call " + std::to_string(fault.Call) + " (" + call + ")";
    text += fault.Short ? " short" : " error " + std::to_string(fault.Error);
    return text + (fault.Lasting ? " from then on" : " once");
}

TEST_P(Sweep, EveryCallFailsInTurn) {
    const Scenario& scenario = GetParam();
    auto started = std::chrono::steady_clock::now();
    // A first run makes the process's one-time looks at the system (whether
    // open files can be named, the umask): every later run is alike.
    scenario.Make(host);
    ASSERT_EQ(0, Run({}, true, 1).Exit);
    scenario.Make(host);
    Outcome counted = Run({}, true, 1);
    ASSERT_EQ(0, counted.Exit) << counted.Said;
    HandOverHost whole = Arrivals(false);
    ExpectEverythingListed(whole, "the run without faults");
    std::size_t calls = CountedCalls();
    std::vector<std::string> names;
    std::vector<std::vector<SystemFault>> faults;
    for (std::size_t call = 1; call <= calls; ++call) {
        names.push_back(CallName(call));
        faults.push_back(FaultsOfCall(call));
    }
    std::size_t cases = 0;
    int failing = 0;
    for (std::size_t call = 1 + scenario.Shard; call <= calls && failing < FailingCasesShown();
         call += scenario.Shards) {
        for (const SystemFault& fault : faults[call - 1]) {
            if (fault.Lasting && (scenario.OnceOnly || (scenario.LongUnderWine && !EveryError()))) {
                continue;
            }
            if (!EveryError() && fault.Error != faults[call - 1].front().Error) {
                continue;
            }
            std::string when =
                std::string(scenario.Name) + ", " + Describe(fault, names[call - 1].c_str());
            const char* only = std::getenv("KVO_SWEEP_ONLY"); // one case, by its words
            if (only != nullptr && when.find(only) == std::string::npos) {
                continue;
            }
            const testing::TestResult* result =
                testing::UnitTest::GetInstance()->current_test_info()->result();
            int partsBefore = result->total_part_count();
            if (std::getenv("KVO_SWEEP_VERBOSE") != nullptr) {
                std::printf("%s\n", when.c_str());
                std::fflush(stdout);
            }
            Check(fault, names[call - 1], when);
            ++cases;
            if (result->total_part_count() > partsBefore) {
                ++failing; // a few are enough to tell
            }
            if (failing >= FailingCasesShown()) {
                break;
            }
        }
    }
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
    std::printf("%s, part %d of %d: %zu calls, %zu cases, %.1f s\n", scenario.Name,
                scenario.Shard + 1, scenario.Shards, calls, cases, seconds.count());
    RecordProperty("calls", static_cast<int>(calls));
    RecordProperty("cases", static_cast<int>(cases));
}

const Scenario Scenarios[] = {
    {"busy node",
     [](Host& host) {
         host.Start({"1.200.5", "1.200.7"}, false);
         host.Mail("1.200.5", "a.", 3000);
         host.Mail("1.200.5", "t.", 2000);
         host.List("1.200.5", host.Listed("1.200.5", "m1", true) + "\r\n" +
                                  host.Listed("1.200.5", "u1", false) + "\r\n" +
                                  host.Kept("1.200.5", "kept", true) + "\r\n" + host.Gone("gone") +
                                  "\r\n");
     },
     false, false, 2},
    {"across file systems",
     [](Host& host) {
         host.Start({"1.200.5"}, true);
         host.Mail("1.200.5", "a.", 3000);
         host.Mail("1.200.5", "t.", 2000);
         host.List("1.200.5", host.Listed("1.200.5", "m1", true) + "\r\n" +
                                  host.Listed("1.200.5", "u1", false) + "\r\n");
     },
     false, false, 2},
    {"long list",
     [](Host& host) {
         host.Start({"1.200.5"}, false);
         std::string list;
         const int entries = ListEntries();
         for (int entry = 0; entry < entries; ++entry) {
             std::string name = "f" + std::to_string(entry);
             list += entry % 10 == 7   ? host.Gone(name)
                     : entry % 10 == 4 ? host.Kept("1.200.5", name, entry % 20 == 4)
                                       : host.Listed("1.200.5", name, entry % 3 == 0);
             list += entry < entries - 1 ? "\r\n" : ""; // the last line without its end
         }
         host.List("1.200.5", list);
     },
     false, false, 8, true},
    {"late lines",
     [](Host& host) {
         host.Start({"1.200.5"}, false);
         host.Mail("1.200.5", "a.", 3000);
         host.List("1.200.5", host.Listed("1.200.5", "m1", true) + "\r\n");
         host.Late("1.200.5", "before", false, false);
         host.Late("1.200.5", "after", true, true);
     },
     false, false, 2},
    {"lock with a waiter",
     [](Host& host) {
         host.Start({"1.200.5"}, false);
         host.Mail("1.200.5", "a.", 3000);
     },
     true, true, 1},
};

// Every scenario in its parts.
std::vector<Scenario> Parts() {
    std::vector<Scenario> parts;
    for (const Scenario& scenario : Scenarios) {
        for (int shard = 0; shard < scenario.Shards; ++shard) {
            parts.push_back(scenario);
            parts.back().Shard = shard;
        }
    }
    return parts;
}

INSTANTIATE_TEST_SUITE_P(Runs, Sweep, testing::ValuesIn(Parts()),
                         [](const testing::TestParamInfo<Scenario>& run) {
                             std::string name = run.param.Name;
                             if (run.param.Shards > 1) {
                                 name += " part " + std::to_string(run.param.Shard + 1) + " of " +
                                         std::to_string(run.param.Shards);
                             }
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
