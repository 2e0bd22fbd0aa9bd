// KVO killed with SIGKILL at many moments of a run, then run again to its end.
// Three layouts: the outbound area and the listed files on a memory file
// system with the node directories on the scratch tree's; the other way
// round; and everything on one file system. So the moves are real copies
// between file systems in two of them, links and renames in the third, and
// many kills land inside them. The kills run in parallel lanes, each with a
// host of its own.
#include "kvo_process.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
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

struct Original {
    std::string Node;    // whose it is
    std::string Content; // every file's bytes are its own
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

// Every regular file under directory, by path.
void Files(const std::string& directory, std::map<std::string, std::string>* found) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return;
    }
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        std::string path = directory + "/" + name;
        struct stat status;
        if (name == "." || name == ".." || lstat(path.c_str(), &status) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            Files(path, found);
        } else if (S_ISREG(status.st_mode)) {
            (*found)[path] = ReadFile(path);
        }
    }
    closedir(listing);
}

bool IsTemporary(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return name.rfind(".kvo-", 0) == 0 || (name.size() == 12 && name.substr(8) == ".tmp");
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
        }
        WriteFile(scratch.Root + "/KVO.Cfg", config);
    }

    // What must hold at any moment: every file whole in at least one place, no
    // partial file under a final name, every list whole.
    void ExpectNothingLost(const std::string& when) {
        std::map<std::string, std::string> found = AllFiles();
        std::set<std::string> contents;
        for (const auto& [path, content] : found) {
            if (!IsTemporary(path) && !IsList(path)) {
                contents.insert(content);
            }
        }
        std::set<std::string> known;
        for (const Original& original : originals) {
            known.insert(original.Content);
            EXPECT_EQ(1u, contents.count(original.Content)) << when << ": lost " << Title(original);
        }
        for (const auto& [path, content] : found) {
            if (!IsTemporary(path) && path.rfind(Nodes() + "/", 0) == 0) {
                EXPECT_EQ(1u, known.count(content)) << when << ": partial file " << path;
            }
        }
        for (const std::string node : ::Nodes) {
            std::string list = ReadFile(Outbound() + "/h." + node);
            EXPECT_NE("<missing>", list) << when << ": list of " << node << " lost";
            EXPECT_FALSE(list.empty()) << when << ": list of " << node << " emptied";
            EXPECT_TRUE(list.size() >= 2 && list.substr(list.size() - 2) == "\r\n")
                << when << ": list of " << node << " cut";
        }
    }

    // After a complete run: every file of a node lies in its directory, once,
    // named by its list there; nothing unlisted lies there, and no temporary
    // file of KVO's is left anywhere.
    void ExpectEverythingListed(const std::string& when) {
        for (const std::string node : ::Nodes) {
            std::string list = ReadFile(Outbound() + "/h." + node);
            std::set<std::string> listedNames;
            std::multiset<std::string> listed;
            for (std::size_t at = 0; at < list.size();) {
                std::size_t end = list.find("\r\n", at);
                std::string entry = list.substr(at, end - at);
                at = end + 2;
                ASSERT_EQ(0u, entry.find("^" + NodeRoot() + "N" + node + "\\"))
                    << when << ": " << entry;
                std::string name = entry.substr(entry.rfind('\\') + 1);
                listedNames.insert(name);
                listed.insert(ReadFile(Nodes() + "/N" + node + "/" + name));
            }
            for (const Original& original : originals) {
                if (original.Node == node) {
                    EXPECT_EQ(1u, listed.count(original.Content))
                        << when << ": not listed once in the node directory: " << Title(original);
                }
            }
            std::map<std::string, std::string> placed;
            Files(Nodes() + "/N" + node, &placed);
            for (const auto& [path, content] : placed) {
                if (UnderWine() && IsTemporary(path)) {
                    continue; // told below
                }
                EXPECT_EQ(1u, listedNames.count(path.substr(path.rfind('/') + 1)))
                    << when << ": unlisted in the node directory: " << path;
            }
        }
        for (const auto& [path, content] : AllFiles()) {
            if (UnderWine() && IsTemporary(path)) {
                // Windows has no unnamed files: a temporary name is held for
                // deletion while it may be left, but not in the moments when
                // it is made and when it takes its final name, and a named
                // temporary list carries no mark that the next run could
                // trust. Such a leftover is told, and it is no mail.
                std::printf("%s: temporary file left under Wine: %s\n", when.c_str(), path.c_str());
                continue;
            }
            EXPECT_FALSE(IsTemporary(path)) << when << ": temporary file left: " << path;
        }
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
    bool IsList(const std::string& path) const {
        return path.rfind(Outbound() + "/h.", 0) == 0;
    }
    std::map<std::string, std::string> AllFiles() const {
        std::map<std::string, std::string> found;
        Files(scratch.Root, &found);
        Files(shm, &found);
        return found;
    }
    static std::string Title(const Original& original) {
        return original.Content.substr(0, original.Content.find('\n'));
    }
    void Add(const std::string& node, const std::string& path, std::size_t size) {
        std::string content = Bytes(path.substr(path.rfind('/') + 1) + "@" + node, size);
        WriteFile(path, content);
        originals.push_back({node, content});
    }

    const Layout& layout;
    Scratch scratch;
    std::string shm;
    RunOptions options;
    std::vector<Original> originals;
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
