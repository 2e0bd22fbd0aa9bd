// Support for the fuzz targets: a scratch host per input, a silent console.
#pragma once

#include <set>
#include <string>

// A fresh, empty directory for one input (the same path for every input of
// the process); whatever an earlier input left there is removed first, and so
// are descriptors that an input left open there.
std::string FuzzScratch(const char* name);
// Makes root the current drive and directory for one input; FuzzLeave goes
// back, so that the fuzzer's own relative paths keep working.
void FuzzEnter(const std::string& root);
void FuzzLeave();
void FuzzWriteFile(const std::string& path, const std::string& bytes);
void FuzzMakeDirectory(const std::string& path);
// The contents (their first 255 bytes) of every regular file below
// directory; temporary is set when a temporary list (<8 digits>.tmp) is among them.
void FuzzGather(const std::string& directory, std::set<std::string>* contents, bool* temporary);
