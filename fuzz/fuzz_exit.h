// Support for the fuzz targets. The process exit returns to the harness
// instead of ending the fuzzer: the program's fatal errors become one more
// outcome of an input.
#pragma once

#include <csetjmp>
#include <string>

extern std::jmp_buf FuzzExit;
extern int FuzzExitCode;

// Runs body; returns -1 when it ran to its end, else the exit code it ended with.
template <typename Body> int RunCatchingExit(Body body) {
    if (setjmp(FuzzExit) != 0) {
        return FuzzExitCode;
    }
    body();
    return -1;
}

// A fresh, empty directory for one input (the same path for every input of
// the process); whatever an earlier input left there is removed first, and so
// are descriptors that a fatal exit left open there.
std::string FuzzScratch(const char* name);
// Makes root the current drive and directory for one input; FuzzLeave goes
// back, so that the fuzzer's own relative paths keep working.
void FuzzEnter(const std::string& root);
void FuzzLeave();
void FuzzWriteFile(const std::string& path, const std::string& bytes);
void FuzzMakeDirectory(const std::string& path);
