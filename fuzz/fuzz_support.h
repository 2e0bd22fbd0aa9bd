// Support for the fuzz targets: the host that an input runs in, and a silent
// console.
//
// A target describes its host once (in LLVMFuzzerInitialize); before every
// input FuzzHostReset puts back what was described and nothing else. On the
// memory platform the host is built once and put back whole when an input
// leaves it; on a real file system it is made anew in a scratch directory of
// the process's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A directory of the host, by its path from the host's root
// ("Morlo/Nodes/N1"). With ownVolume it is the root of a file system of its
// own where the platform can make one (in memory), else a plain directory.
void FuzzHostDirectory(const char* path, int ownVolume = 0);
// A file of the host and its bytes.
void FuzzHostFile(const char* path, const std::string& bytes);

// The host as described, with every file that an earlier input opened there closed.
void FuzzHostReset();
// A file of this input alone, by its path from the host's root.
void FuzzWriteFile(const char* path, std::string_view bytes);
// Makes the host's root the current drive and directory for one input.
void FuzzEnter();

// What a look at the host's files found: which of the texts is the whole
// content of one of them (every file that a target describes holds its own
// path, so that one can tell them apart), and whether a temporary list
// (<8 digits>.tmp) is among them.
struct FuzzLook {
    const char* const* Texts; // at most 64, each shorter than 255 bytes
    std::size_t Count;
    std::uint64_t Found; // a bit per text
    bool Temporary;
};
// Looks at every regular file of the host.
void FuzzGather(FuzzLook* look);
// 1 when every text was found.
int FuzzAllFound(const FuzzLook& look);
// Ends an input, once its host has been looked at: goes back to the
// fuzzer's own directory, so that its relative paths keep working. In memory
// the host is put back at once, so that what the input allocated is freed
// within it: libFuzzer suspects a leak in an input whose allocations and
// frees differ in number, and runs it again to look.
void FuzzLeave();

// What FuzzGather takes of one file: its bytes, or the first 255 of a longer
// one; for the hosts.
void FuzzGatherFile(const char* name, const char* bytes, std::size_t size, FuzzLook* look);
