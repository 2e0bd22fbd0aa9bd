// Scratch trees for tests: a fresh directory per test, removed afterwards.
#pragma once

#include <mutex>
#include <string>

struct Scratch {
    std::string Root; // KVO_ROOT, and the current directory of the run
    std::string Sem;  // KVO_SEM_DIR
};

// A new empty tree under the system's temporary directory, with Sem made.
Scratch MakeScratch();
void RemoveScratch(const Scratch& scratch);

// Paths are relative to the scratch root unless they start with "/".
std::string At(const Scratch& scratch, const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Held while a file is open for writing and while a program is started: a
// program that another thread starts copies every open descriptor until it
// has started, and a file open there for writing is one that KVO waits for.
std::mutex& OpenFilesGuard();
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path); // anything at all under the name
void MakeDirectory(const std::string& path);
void RemoveTree(const std::string& path);

// Gives the tree, links themselves included, to the user and its group
// (POSIX, as root).
void ChownTree(const std::string& path, const std::string& user);

// The names in a directory, sorted; "." and ".." left out.
std::string ListDirectory(const std::string& path);

// The two-letter code of today in UTC (the runs get TZ=UTC).
std::string TodayCode();

// A TZ setting whose date differs from UTC's now (UTC+14 or UTC-12, whichever
// is further from its own midnight), with the day code of that local date.
struct OtherDay {
    std::string Tz;      // for TZ=, e.g. "KVO-14"
    std::string Code;    // the local day code
    std::string UtcCode; // the day code in UTC, which differs from it
};
OtherDay DayAwayFromUtc();

// A tree with Morlo/System/Addresses, Morlo/Outbound/ and Morlo/Nodes/ and a
// KVO.Cfg that names the given nodes (address, directory), one pair each.
void WriteHost(const Scratch& scratch, const std::string& addresses, const std::string& nodePairs);
