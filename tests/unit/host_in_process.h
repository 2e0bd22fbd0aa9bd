// A scratch host for operations called in-process: KVO_ROOT and the current
// directory point at the scratch tree, and the node's record is filled in.
#pragma once

#include "address/bundle_name.h"
#include "console_capture.h"
#include "fake_clock.h"
#include "node/user_file.h"
#include "platform/files.h"
#include "scratch.h"
#include "test_env.h"
#include "xfer/waiting_moves.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

class InProcessHost : public testing::Test {
  protected:
    void SetUp() override {
        scratch = MakeScratch();
        setenv("KVO_ROOT", scratch.Root.c_str(), 1);
        PlatformReadRoots();
        EXPECT_EQ(0, chdir(scratch.Root.c_str()));
        WriteHost(scratch, "1:100/10\n", "1.200.5\nN1\\\n");
        ForgetAddressList(); // a new host, as for a new run
        MakeDirectory(At(scratch, "Morlo/Nodes/N1"));
        MakeDirectory(At(scratch, "Files"));
        std::memset(&record, 0, sizeof record);
        std::strcpy(record.OutboundPrefix, "\\Morlo\\Outbound\\");
        std::strcpy(record.NodeRoot, "\\Morlo\\Nodes\\");
        std::strcpy(record.NodeNumber, "1.200.5");
        std::strcpy(record.NodeDir, "N1\\");
        waiting = WaitingMoves{};
    }
    void TearDown() override {
        SystemClock();
        EXPECT_EQ(0, chdir("/"));
        unsetenv("KVO_ROOT");
        PlatformReadRoots();
        RemoveScratch(scratch);
    }
    std::string Path(const std::string& relative) const {
        return At(scratch, relative);
    }
    Scratch scratch;
    UserFile record;
    WaitingMoves waiting; // the node's mail moves, until its send list step ends them
};
