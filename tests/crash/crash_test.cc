// KVO killed with SIGKILL at many moments of a run, then run again to its end.
// The outbound area and the listed files lie on a memory file system, the node
// directories on the scratch tree's, so the moves are real copies between file
// systems and many kills land inside them.
#include "kvo_process.h"
#include "scratch.h"

#include <gtest/gtest.h>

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

const int Kills = 60;
const char* const Nodes[] = {"1.200.5", "1.300.7"};

struct Original {
    std::string Node;    // whose it is
    std::string Content; // every file's bytes are its own
};

class Crash : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
        shm = "/dev/shm/kvo-crash-" + std::to_string(getpid());
        ASSERT_TRUE(Exists("/dev/shm"));
    }
    void TearDown() override {
        RemoveScratch(scratch);
        RemoveTree(shm);
    }

    // Bytes that differ from file to file, of the given size.
    static std::string Bytes(const std::string& seed, std::size_t size) {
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

    // A fresh host: per node an echomail and a netmail file and a list that
    // names two marked and two unmarked files elsewhere.
    void MakeHost() {
        RemoveTree(scratch.Root + "/Nodes");
        RemoveTree(shm);
        for (const std::string& path : {scratch.Root + "/Morlo/System", scratch.Root + "/Nodes",
                                        shm + "/Outbound", shm + "/Files"}) {
            MakeDirectory(path);
        }
        WriteFile(scratch.Root + "/Morlo/System/Addresses", "1:100/10\r\n");
        std::string config = "S:\\Outbound\\\r\n\\Nodes\\\r\n";
        originals.clear();
        for (const std::string node : Nodes) {
            MakeDirectory(scratch.Root + "/Nodes/N" + node);
            config += node + "\r\nN" + node + "\\\r\n";
            Add(node, shm + "/Outbound/a." + node, 8u << 20);
            Add(node, shm + "/Outbound/t." + node, 2u << 20);
            std::string list;
            for (const char* name : {"^m1", "^m2", "u1", "u2"}) {
                std::string file = node + "-" + (name[0] == '^' ? name + 1 : name);
                Add(node, shm + "/Files/" + file, 2u << 20);
                list += std::string(name[0] == '^' ? "^" : "") + "S:\\Files\\" + file + "\r\n";
            }
            WriteFile(shm + "/Outbound/h." + node, list);
        }
        WriteFile(scratch.Root + "/KVO.Cfg", config);
    }
    void Add(const std::string& node, const std::string& path, std::size_t size) {
        std::string content = Bytes(path, size);
        WriteFile(path, content);
        originals.push_back({node, content});
    }

    RunOptions Options() const {
        RunOptions options;
        options.Environment = {"KVO_DRIVE_S=" + shm};
        return options;
    }

    // Every regular file under directory, by path.
    static void Files(const std::string& directory, std::map<std::string, std::string>* found) {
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

    static bool IsTemporary(const std::string& path) {
        std::string name = path.substr(path.rfind('/') + 1);
        return name.rfind(".kvo-", 0) == 0 || (name.size() == 12 && name.substr(8) == ".tmp");
    }
    static bool IsList(const std::string& path) {
        return path.find("/Outbound/h.") != std::string::npos;
    }

    // What must hold at any moment: every file whole in at least one place, no
    // partial file under a final name, every list whole.
    void ExpectNothingLost(const std::string& when) {
        std::map<std::string, std::string> found;
        Files(scratch.Root, &found);
        Files(shm, &found);
        std::set<std::string> contents;
        for (const auto& [path, content] : found) {
            if (IsTemporary(path) || IsList(path)) {
                continue;
            }
            contents.insert(content);
        }
        std::set<std::string> known;
        for (const Original& original : originals) {
            known.insert(original.Content);
            EXPECT_EQ(1u, contents.count(original.Content))
                << when << ": lost " << original.Content.substr(0, original.Content.find('\n'));
        }
        for (const auto& [path, content] : found) {
            if (!IsTemporary(path) && !IsList(path) && path.find("/Nodes/") != std::string::npos) {
                EXPECT_EQ(1u, known.count(content)) << when << ": partial file " << path;
            }
        }
        for (const std::string node : Nodes) {
            std::string list = ReadFile(shm + "/Outbound/h." + node);
            EXPECT_NE("<missing>", list) << when << ": list of " << node << " lost";
            EXPECT_FALSE(list.empty()) << when << ": list of " << node << " emptied";
            EXPECT_TRUE(list.size() >= 2 && list.substr(list.size() - 2) == "\r\n")
                << when << ": list of " << node << " cut";
        }
    }

    // After a complete run: every file of a node lies in its directory, named
    // by its list there.
    void ExpectEverythingListed(const std::string& when) {
        for (const std::string node : Nodes) {
            std::string list = ReadFile(shm + "/Outbound/h." + node);
            std::set<std::string> listed;
            for (std::size_t at = 0; at < list.size();) {
                std::size_t end = list.find("\r\n", at);
                std::string entry = list.substr(at, end - at);
                at = end + 2;
                ASSERT_EQ(0u, entry.find("^\\Nodes\\N" + node + "\\")) << when << ": " << entry;
                std::string path =
                    scratch.Root + "/Nodes/N" + node + "/" + entry.substr(entry.rfind('\\') + 1);
                listed.insert(ReadFile(path));
            }
            for (const Original& original : originals) {
                if (original.Node == node) {
                    EXPECT_EQ(1u, listed.count(original.Content))
                        << when << ": not listed in the node directory: "
                        << original.Content.substr(0, original.Content.find('\n'));
                }
            }
        }
    }

    Scratch scratch;
    std::string shm;
    std::vector<Original> originals;
};

TEST_F(Crash, KilledAtAnyMomentLosesNothing) {
    MakeHost();
    auto start = std::chrono::steady_clock::now();
    RunResult whole = RunKvo(scratch, Options());
    auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(0, whole.ExitCode) << whole.Out << whole.Err;
    ExpectEverythingListed("uninterrupted run");

    int killedRunning = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        MakeHost();
        std::string when = "kill " + std::to_string(kill);
        KvoProcess process = StartKvo(scratch, Options());
        // Spread over the whole run, the lock's final pause left out.
        std::this_thread::sleep_for((duration - std::chrono::milliseconds(250)) * (kill + 0.5) /
                                    Kills);
        ::kill(process.Pid, SIGKILL);
        RunResult killed = FinishKvo(process);
        killedRunning += killed.ExitCode == 128 + SIGKILL;
        ExpectNothingLost(when);
        RunResult again = RunKvo(scratch, Options());
        ASSERT_EQ(0, again.ExitCode) << when << again.Out << again.Err;
        ExpectNothingLost(when + ", run again");
        ExpectEverythingListed(when + ", run again");
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GE(killedRunning, Kills * 9 / 10) << "most kills must hit a running copy";
    RecordProperty("kills", killedRunning);
    std::printf("killed %d runs in progress\n", killedRunning);
}

} // namespace
