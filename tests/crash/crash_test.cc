// KVO killed with SIGKILL at many moments of a run, then run again to its end.
// Three layouts: the outbound area and the listed files on a memory file
// system with the node directories on the scratch tree's; the other way
// round; and everything on one file system. So the moves are real copies
// between file systems in two of them, links and renames in the third, and
// many kills land inside them. The kills run in parallel lanes, each with a
// host of its own.
#include "hand_over.h"
#include "kvo_process.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Under Wine every start costs Wine's own start-up: fewer kills there.
int KillsPerLayout() {
    return UnderWine() ? 24 : 104;
}
const int Lanes = 12;
const char* const Nodes[] = {"1.200.5", "1.300.7"};

struct Layout {
    const char* Name;
    bool OutboundOnShm; // the outbound area and the listed files
    bool NodesOnShm;
};
const Layout Layouts[] = {
    {"outbound on tmpfs", true, false},
    {"nodes on tmpfs", false, true},
    {"one file system", false, false},
};

// Bytes that differ from file to file, of the given size.
std::string Bytes(const std::string& seed, std::size_t size) {
    std::string bytes(size, 0);
    std::uint64_t state = std::hash<std::string>{}(seed) | 1;
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(&bytes[at], &state, 8);
    }
    return seed + "\n" + bytes.substr(seed.size() + 1);
}

// One host of its own, in one layout.
class Lane {
  public:
    Lane(const Layout& kind, int number) : layout(kind) {
        scratch = MakeScratch();
        shm = "/dev/shm/kvo-crash-" + std::to_string(getpid()) + "-" + std::to_string(number);
        options.Environment = {"KVO_DRIVE_S=" + ProgramPath(shm)};
    }
    ~Lane() {
        RemoveScratch(scratch);
        RemoveTree(shm);
    }

    // A fresh host: per node an echomail and a netmail file and a list that
    // names two marked and two unmarked files elsewhere.
    void MakeHost() {
        RemoveTree(Nodes());
        RemoveTree(Outbound());
        RemoveTree(ListedFiles());
        RemoveTree(shm);
        MakeDirectory(shm);
        for (const std::string& path :
             {scratch.Root + "/Morlo/System", Nodes(), Outbound(), ListedFiles()}) {
            MakeDirectory(path);
        }
        WriteFile(scratch.Root + "/Morlo/System/Addresses", "1:100/10\r\n");
        std::string outbound = layout.OutboundOnShm ? "S:\\Outbound\\" : "\\Outbound\\";
        std::string files = layout.OutboundOnShm ? "S:\\Files\\" : "\\Files\\";
        std::string config = outbound + "\r\n" + NodeRoot() + "\r\n";
        originals.clear();
        lists.clear();
        for (const std::string node : ::Nodes) {
            MakeDirectory(Nodes() + "/N" + node);
            config += node + "\r\nN" + node + "\\\r\n";
            Add(node, Outbound() + "/a." + node, 4u << 20);
            Add(node, Outbound() + "/t." + node, 1u << 20);
            std::string list;
            for (const char* name : {"^m1", "^m2", "u1", "u2"}) {
                std::string file = node + "-" + (name[0] == '^' ? name + 1 : name);
                Add(node, ListedFiles() + "/" + file, 1u << 20);
                list += std::string(name[0] == '^' ? "^" : "") + files + file + "\r\n";
            }
            WriteFile(Outbound() + "/h." + node, list);
            lists[node] = list;
        }
        WriteFile(scratch.Root + "/KVO.Cfg", config);
    }

    void ExpectNothingLost(const std::string& when) {
        ::ExpectNothingLost(Host(), when);
    }
    void ExpectEverythingListed(const std::string& when) {
        ::ExpectEverythingListed(Host(), when);
    }

    // Kills runs at the given moments (fractions of an uninterrupted run),
    // each followed by a run to the end. Returns how many kills hit a running
    // copy.
    int Kill(const std::vector<double>& moments, const std::atomic<bool>& stop) {
        MakeHost();
        auto start = std::chrono::steady_clock::now();
        RunResult whole = RunKvo(scratch, options);
        auto duration = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(0, whole.ExitCode) << whole.Out << whole.Err;
        {
            SCOPED_TRACE("what the run said:\n" + whole.Out + whole.Err);
            ExpectEverythingListed(std::string(layout.Name) + ", uninterrupted run");
        }
        if (UnderWine()) {
            // The first run may have paid for a cold start of Wine: timed again.
            MakeHost();
            start = std::chrono::steady_clock::now();
            EXPECT_EQ(0, RunKvo(scratch, options).ExitCode);
            duration = std::min(duration, std::chrono::steady_clock::now() - start);
        }
        std::printf("%s: a whole run takes %lld ms\n", layout.Name,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
        int killedRunning = 0;
        for (double moment : moments) {
            if (stop) {
                break;
            }
            MakeHost();
            std::string when = std::string(layout.Name) + ", kill at " + std::to_string(moment);
            KvoProcess process = StartKvo(scratch, options);
            // Spread over the whole run, the lock's final pause left out.
            std::this_thread::sleep_for((duration - std::chrono::milliseconds(250)) * moment);
            ::kill(process.Pid, SIGKILL);
            RunResult killed = FinishKvo(process);
            killedRunning += killed.ExitCode == 128 + SIGKILL;
            ExpectNothingLost(when);
            // Wine's server closes a killed process's handles once it has seen
            // the death; until then its files count as open.
            SettleWine();
            RunResult again = RunKvo(scratch, options);
            if (UnderWine() && !again.Out.ends_with(RunClosing())) {
                // Seen under Wine on a loaded machine only: the run after a
                // kill sometimes ends early, its output cut or empty and its
                // exit code 0 or 1, having lost nothing. Told here, and run
                // once more.
                std::printf("%s: the run again ended early under Wine (exit code %d, %zu bytes "
                            "of output); once more\n",
                            when.c_str(), again.ExitCode, again.Out.size());
                ExpectNothingLost(when + ", run again that ended early");
                again = RunKvo(scratch, options);
            }
            EXPECT_EQ(0, again.ExitCode) << when << again.Out << again.Err;
            SCOPED_TRACE("what the run again said:\n" + again.Out + again.Err);
            ExpectNothingLost(when + ", run again");
            ExpectEverythingListed(when + ", run again");
        }
        return killedRunning;
    }

  private:
    std::string Nodes() const {
        return (layout.NodesOnShm ? shm : scratch.Root) + "/Nodes";
    }
    std::string NodeRoot() const {
        return layout.NodesOnShm ? "S:\\Nodes\\" : "\\Nodes\\";
    }
    std::string Outbound() const {
        return (layout.OutboundOnShm ? shm : scratch.Root) + "/Outbound";
    }
    std::string ListedFiles() const {
        return (layout.OutboundOnShm ? shm : scratch.Root) + "/Files";
    }
    HandOverHost Host() const {
        HandOverHost host;
        host.Trees = {scratch.Root, shm};
        host.Outbound = Outbound();
        host.Nodes = Nodes();
        host.NodeRoot = NodeRoot();
        host.NodeNumbers.assign(std::begin(::Nodes), std::end(::Nodes));
        host.Originals = originals;
        host.ListsAtStart = lists;
        host.TemporariesMayStay = UnderWine();
        return host;
    }
    void Add(const std::string& node, const std::string& path, std::size_t size) {
        std::string content = Bytes(path.substr(path.rfind('/') + 1) + "@" + node, size);
        WriteFile(path, content);
        std::string name = path.substr(path.rfind('/') + 1);
        bool leaves = name.rfind("a.", 0) == 0 || name.rfind("t.", 0) == 0 ||
                      name.find("-m") != std::string::npos;
        originals.push_back({node, content, path, leaves});
    }

    const Layout& layout;
    Scratch scratch;
    std::string shm;
    RunOptions options;
    std::vector<Original> originals;
    std::map<std::string, std::string> lists; // by node, as each was written
};

TEST(Crash, KilledAtAnyMomentLosesNothing) {
    ASSERT_TRUE(Exists("/dev/shm"));
    std::atomic<bool> stop{false};
    std::atomic<int> killedRunning{0};
    std::vector<std::thread> lanes;
    const int lanesPerLayout = Lanes / 3;
    for (int number = 0; number < Lanes; ++number) {
        lanes.emplace_back([&, number] {
            const Layout& layout = Layouts[number % 3];
            std::vector<double> moments;
            for (int kill = number / 3; kill < KillsPerLayout(); kill += lanesPerLayout) {
                moments.push_back((kill + 0.5) / KillsPerLayout());
            }
            Lane lane(layout, number);
            killedRunning += lane.Kill(moments, stop);
            if (testing::Test::HasFailure()) {
                stop = true;
            }
        });
    }
    for (std::thread& lane : lanes) {
        lane.join();
    }
    const int kills = KillsPerLayout() * 3;
    // A kill after its run ended tests nothing, but is no fault: on a loaded
    // machine (the other suites of the test command run beside this one) runs
    // vary in length, and under Wine more.
    EXPECT_GE(killedRunning, UnderWine() ? kills / 2 : kills * 3 / 4)
        << "most kills must hit a running copy";
    testing::Test::RecordProperty("kills", killedRunning);
    std::printf("killed %d runs in progress\n", killedRunning.load());
}

} // namespace
