// A scratch host for runs of the real binary, and the console lines that an
// ordinary run prints, to compare against byte for byte.
#pragma once

#include "kvo_process.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

class HostTest : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
    }
    void TearDown() override {
        EndUnfinished(); // what a failed test started
        RemoveScratch(scratch);
    }
    std::string Path(const std::string& relative) const {
        return At(scratch, relative);
    }
    void Write(const std::string& relative, const std::string& bytes) const {
        WriteFile(Path(relative), bytes);
    }
    std::string Read(const std::string& relative) const {
        return ReadFile(Path(relative));
    }
    // Where a path of the program's form (backslashes, from the scratch root)
    // leads, as the program names a file-system path.
    std::string Where(std::string path) const {
        std::replace(path.begin(), path.end(), '\\', '/');
        return Path(path[0] == '/' ? path.substr(1) : path);
    }
    RunResult Run(const RunOptions& options = {}) const {
        return RunKvo(scratch, options);
    }
    Scratch scratch;
};

// The run's own four lines for a node.
inline std::string NodeLines(const std::string& number, const std::string& directory) {
    return "User Data:\n\tUserFile.NodeNumber  " + number + "\n\tUserFile.NodeDir  " + directory +
           "\nProcessing Node " + number + "\n";
}

// A node for which nothing waits: no echomail, no netmail, no list.
inline std::string QuietNode(const std::string& number, const std::string& directory,
                             const std::string& base, const std::string& netAndNode) {
    return NodeLines(number, directory) + "Binkley Style Name: " + base +
           "\nNo EchoMail Found for " + netAndNode + ".\nNo NetMail Found.\nNo Send List Found.\n";
}

// A case that cannot apply to kvo.exe under Wine says why, where the results
// are shown, and is skipped there.
#define SKIP_UNDER_WINE(reason)                                                                    \
    do {                                                                                           \
        if (UnderWine()) {                                                                         \
            GTEST_SKIP() << "not under Wine: " << reason;                                          \
        }                                                                                          \
    } while (0)

// The system's error numbers that a run prints, where the platforms differ.
struct SystemCodes {
    int MissingDirectory;             // a file created in a directory that is not there
    std::string MissingText;          // the system's text for a missing file
    std::string MissingDirectoryText; // and for a missing directory
};
inline SystemCodes Codes() {
    return UnderWine() ? SystemCodes{3, "File not found", "Path not found"}
                       : SystemCodes{2, "No such file or directory", "No such file or directory"};
}

#define EXPECT_RUN(result, code, out, err)                                                         \
    do {                                                                                           \
        RunResult kvoRun = (result);                                                               \
        EXPECT_EQ(out, kvoRun.Out);                                                                \
        EXPECT_EQ(err, kvoRun.Err);                                                                \
        EXPECT_EQ(code, kvoRun.ExitCode);                                                          \
    } while (0)
