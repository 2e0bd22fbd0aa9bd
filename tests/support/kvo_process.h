// Runs the real kvo binary in a scratch tree and collects what it prints.
#pragma once

#include "scratch.h"

#include <string>
#include <vector>

struct RunOptions {
    std::vector<std::string> Arguments;   // the command line after the program's name
    std::vector<std::string> Environment; // KEY=VALUE, added to the run's own; KEY alone removes it
    std::string Program;                  // another program than kvo, if set
    bool Input = false;                   // standard input from a pipe (InDescriptor)
    std::string Directory;                // the current directory; the scratch root if empty
    bool Merged = false;                  // both streams into one pipe, in Out
    std::string User;                     // run as this user (setpriv), if set
};

// A user of the machine's own for the runs as root that switch to the BBS's
// user: .ci/run creates it; tests that need it skip where it is missing.
const char TestUser[] = "kvo-test";
bool TestUserExists();

// In a child process started as root: becomes the user for good, without
// supplementary groups; false when that failed.
bool BecomeUser(const char* name);

struct KvoProcess {
    int Pid = -1;
    int InDescriptor = -1;
    int OutDescriptor = -1;
    int ErrDescriptor = -1;
    std::string Out; // with CR LF as LF when the program runs under Wine
    std::string Err;
    std::string RawOut; // the bytes as written
    std::string RawErr;
};

struct RunResult {
    int ExitCode; // 128 + the signal when it was killed
    std::string Out;
    std::string Err;
};

// ASAN_OPTIONS=... for a run with a preloaded shim: the sanitizer runtime
// must let the shim come first.
std::string PreloadAsanOptions();

// The path of the kvo binary under test.
std::string KvoBinary();

// 1 when the binary under test is a Windows build run under Wine.
bool UnderWine();

// A path of this machine as the program under test names it: under Wine the
// same place on drive Z: with backslashes.
std::string ProgramPath(const std::string& path);

// The test helper that holds the lock as a copy of KVO would: it creates the
// semaphore owned, writes "created N", and on the line "release" gives it back
// and ends; on "exit" it ends with -1 still owning it.
std::string LockHolderBinary();

// Under Wine: returns once Wine's server has done with every process that
// ended before (a killed one's handles are closed by the server, a moment
// after the kill), by one short Wine process of its own. Elsewhere nothing.
void SettleWine();

// Writes text to the program's standard input (RunOptions::Input).
void SendInput(KvoProcess& process, const std::string& text);

KvoProcess StartKvo(const Scratch& scratch, const RunOptions& options = {});

// Reads until standard output holds text; false when the time ran out or the
// process closed its output first.
bool WaitForOutput(KvoProcess& process, const std::string& text, int timeoutMilliseconds);

// Reads both streams to their end and waits for the process.
RunResult FinishKvo(KvoProcess& process);

RunResult RunKvo(const Scratch& scratch, const RunOptions& options = {});

// Kills every process that StartKvo started and FinishKvo has not waited for,
// and waits for it: a test that fails half-way leaves no copy behind, waiting
// for ever for a lock or a KVO.Cfg.
void EndUnfinished();

// The banner and lock lines of an ordinary run, before the first node.
std::string RunOpening();
// The lock's line at the end of an ordinary run.
std::string RunClosing();
