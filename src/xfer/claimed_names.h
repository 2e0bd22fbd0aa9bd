// Which entries of a transfer list would bring a file in under a name that
// the list itself claims: the made path is a file that some line of the list
// names (by device and inode), or an earlier line makes the same path.
//
// One pass over the list gathers, per line, the identity of its file (and
// whether its name is a regular file itself) and, for
// a line whose file is to be brought in, the identity at its made path and
// its base name. The gathered records are sorted in runs of bounded size
// (spilled to an unnamed scratch file when more than one run is needed) and
// merged, so the cost per entry stays flat and memory stays bounded; what is
// kept for the validation is two bits per entry.
#pragma once

#include "platform/types.h"
#include "text/text_stream.h"
#include "xfer/node_directory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum : unsigned {
    LIST_LINE_SIZE = 250,
    BASE_NAME_SIZE = 100,
};

enum : int {
    CLAIM_NONE = 0,
    CLAIM_EARLIER = 1, // an earlier line names the file there, or makes the same path
    CLAIM_LATER = 2,   // only a later line names the file there
    CLAIM_UNKNOWN = 3, // the entry was not seen by the pass (appended since) or it failed
};

struct ClaimedNames {
    std::vector<std::uint64_t> Earlier; // a bit per entry
    std::vector<std::uint64_t> Later;
    std::vector<std::uint64_t> Duplicate; // a bit per entry: an earlier entry names its file
    std::vector<std::uint64_t> Plain;     // a bit per entry: its name was a regular file itself
    std::vector<std::uint64_t> Readable;  // a bit per entry: one that the look showed readable
    std::uint64_t Entries;                // entries seen by the pass
    int Failed;     // the pass could not finish: every entry counts as unknown
    APIRET Failure; // what failed: the system's code, 0 for a scratch file cut short
};

// Reads the list from its start to its end and rewinds it, ready to be read
// again, also when the pass failed.
// A path that gone accepts names a file that is gone as far as the list is
// concerned (the old place of mail on its way), and claims nothing.
struct GoneFiles {
    int (*Accepts)(const char* path, const void* context);
    const void* Context;
};
void FindClaimedNames(TextStream* list, NodeDirectory* directory, const GoneFiles& gone,
                      ClaimedNames* claimed);

// What the pass found for the entry with the given number (0 is the first).
[[nodiscard]] int ClaimOn(const ClaimedNames* claimed, std::uint64_t entry);

// 1 when an earlier entry names the same file (by identity, however spelt).
[[nodiscard]] int NamedByEarlierEntry(const ClaimedNames* claimed, std::uint64_t entry);

// 1 when the pass found the entry's own name a regular file itself (no link,
// no directory), where the platform tells that (see PlatformEntryLook).
[[nodiscard]] int PlainAtPass(const ClaimedNames* claimed, std::uint64_t entry);

// 1 when the pass found it such a file that the process may read, by the
// same look (ENTRY_READABLE).
[[nodiscard]] int ReadableAtPass(const ClaimedNames* claimed, std::uint64_t entry);

enum : int {
    MADE_PATH_FORMED = 0,
    MADE_BASE_TOO_LONG = 1,
    MADE_LEAVES_DIRECTORY = 2,
    MADE_PATH_TOO_LONG = 3,
};
// Forms "^" + nodeDir + the path's base name into entry (LIST_LINE_SIZE
// characters), silently; says why not when it cannot be formed.
[[nodiscard]] int FormMadeEntry(const char* nodeDir, const char* path, char* entry);

// Records per sorted run; tests make it small to reach the merge.
void SetClaimRunSize(std::size_t records);
