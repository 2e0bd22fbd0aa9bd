// Scratch trees for tests: a fresh directory per test, removed afterwards.
#pragma once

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
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path); // anything at all under the name
void MakeDirectory(const std::string& path);
void RemoveTree(const std::string& path);

// The names in a directory, sorted; "." and ".." left out.
std::string ListDirectory(const std::string& path);

// The two-letter code of today in UTC (the runs get TZ=UTC).
std::string TodayCode();

// A tree with Morlo/System/Addresses, Morlo/Outbound/ and Morlo/Nodes/ and a
// KVO.Cfg that names the given nodes (address, directory), one pair each.
void WriteHost(const Scratch& scratch, const std::string& addresses, const std::string& nodePairs);
