#include "xfer/claimed_names.h"

#include "platform/files.h"
#include "text/text.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <string>
#include <utility>

namespace {

enum : std::uint32_t {
    NAMED = 0,     // A, B: the identity of the file that a line names
    CANDIDATE = 1, // A, B: the identity of the file at a line's made path
    BASE = 2,      // A: the hash of a line's base name
};

struct Claim {
    std::uint64_t A;
    std::uint64_t B;
    std::uint32_t Line;
    std::uint32_t Kind;
};

// Identities sort apart from base names; within one key the named files come
// first, and lines in their order. Field by field: the sort's hot path.
bool Before(const Claim& first, const Claim& second) {
    bool firstBase = first.Kind == BASE;
    bool secondBase = second.Kind == BASE;
    if (firstBase != secondBase) {
        return secondBase;
    }
    if (first.A != second.A) {
        return first.A < second.A;
    }
    if (first.B != second.B) {
        return first.B < second.B;
    }
    if (first.Kind != second.Kind) {
        return first.Kind < second.Kind;
    }
    return first.Line < second.Line;
}

std::size_t RunSize = 65536; // 1.5 MiB of records

const char DeleteMark = '^';

// Names that the file system takes for one, whatever their letter case where
// it folds them, give one hash.
std::uint64_t NameHash(const char* name) {
    std::uint64_t hash = HASH_START;
    int fold = PlatformFoldsLetterCase();
    for (const char* at = name; *at != 0; ++at) {
        unsigned char byte = static_cast<unsigned char>(*at);
        if (fold && byte >= 'A' && byte <= 'Z') {
            byte = static_cast<unsigned char>(byte - 'A' + 'a');
        }
        hash = (hash ^ byte) * HASH_PRIME;
    }
    return hash;
}

void SetBit(std::vector<std::uint64_t>* bits, std::uint32_t at) {
    (*bits)[at / 64] |= std::uint64_t{1} << (at % 64);
}

int GetBit(const std::vector<std::uint64_t>& bits, std::uint64_t at) {
    return static_cast<int>(bits[at / 64] >> (at % 64) & 1);
}

// Walks the records in sorted order and sets the entries' bits.
struct Sweep {
    ClaimedNames* Claimed;
    int Started = 0;
    Claim Current = {};           // the key of the records seen last
    std::uint32_t FirstNamed = 0; // the first line naming the current identity
    int Named = 0;

    void Take(const Claim& claim) {
        int same = Started && (claim.Kind == BASE) == (Current.Kind == BASE) &&
                   claim.A == Current.A && claim.B == Current.B;
        Started = 1;
        if (claim.Kind == BASE) {
            if (same) {
                SetBit(&Claimed->Earlier, claim.Line); // an earlier line makes this path
            }
        } else if (claim.Kind == NAMED) {
            if (!same || !Named) {
                FirstNamed = claim.Line;
                Named = 1;
            } else {
                SetBit(&Claimed->Duplicate, claim.Line); // an earlier line names this file
            }
        } else if (same && Named) {
            SetBit(FirstNamed < claim.Line ? &Claimed->Earlier : &Claimed->Later, claim.Line);
        }
        if (!same && claim.Kind != NAMED) {
            Named = 0;
        }
        Current = claim;
    }
};

// The records of one sorted run in the scratch file, read a piece at a time.
struct RunReader {
    std::uint64_t Next; // byte offset of the next record to read
    std::uint64_t End;
    std::vector<Claim> Piece;
    std::size_t At = 0;

    APIRET Failure = 0;

    int Fill(const PlatformFile& scratch) {
        Piece.resize(512);
        std::uint64_t want = std::min<std::uint64_t>(End - Next, Piece.size() * sizeof(Claim));
        std::size_t got = 0;
        if (want == 0 || (Failure = PlatformReadAt(scratch, Next, Piece.data(), want, &got)) != 0 ||
            got != want) {
            Piece.clear();
            return 0;
        }
        Piece.resize(got / sizeof(Claim));
        Next += got;
        At = 0;
        return 1;
    }
};

struct Gatherer {
    std::vector<Claim> Run;
    std::vector<std::uint64_t> Plain; // a bit per line, as ClaimedNames keeps them
    std::vector<std::uint64_t> Readable;
    PlatformFile Scratch = PlatformClosedFile();
    std::uint64_t Written = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Runs; // offset, end
    int Failed = 0;
    APIRET Failure = 0;

    void Fail(APIRET code) {
        Failed = 1;
        Failure = code;
    }

    void Spill() {
        std::sort(Run.begin(), Run.end(), Before);
        if (!PlatformIsOpen(Scratch)) {
            if (APIRET opened = PlatformOpenScratch(&Scratch)) {
                Fail(opened);
            }
        }
        std::uint64_t size = Run.size() * sizeof(Claim);
        if (!Failed) {
            if (APIRET written = PlatformWrite(Scratch, Run.data(), size)) {
                Fail(written);
            }
        }
        Runs.emplace_back(Written, Written + size);
        Written += size;
        Run.clear();
    }

    void Add(const Claim& claim) {
        if (Failed) {
            return;
        }
        Run.push_back(claim);
        if (Run.size() == RunSize) {
            Spill();
        }
    }

    void Merge(Sweep* sweep) {
        if (Runs.empty()) {
            std::sort(Run.begin(), Run.end(), Before);
            for (const Claim& claim : Run) {
                sweep->Take(claim);
            }
            return;
        }
        if (!Run.empty()) {
            Spill();
        }
        std::vector<Claim>().swap(Run);
        std::vector<RunReader> readers;
        for (const auto& [offset, end] : Runs) {
            readers.push_back({offset, end, {}, 0});
        }
        auto later = [&readers](std::size_t first, std::size_t second) {
            return Before(readers[second].Piece[readers[second].At],
                          readers[first].Piece[readers[first].At]);
        };
        std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heads(later);
        for (std::size_t index = 0; index < readers.size(); ++index) {
            if (readers[index].Fill(Scratch)) {
                heads.push(index);
            }
        }
        while (!heads.empty()) {
            std::size_t index = heads.top();
            heads.pop();
            RunReader& reader = readers[index];
            sweep->Take(reader.Piece[reader.At]);
            if (++reader.At < reader.Piece.size() || reader.Fill(Scratch)) {
                heads.push(index);
            }
        }
        for (const RunReader& reader : readers) {
            if (reader.Next != reader.End && !Failed) {
                Fail(reader.Failure);
            }
        }
    }
};

// The records of one line: what it names, and for a line whose file is to be
// brought in, what lies at its made path and which name it makes.
void Gather(Gatherer* gatherer, const char* line, std::uint32_t number, NodeDirectory* directory,
            const GoneFiles& gone) {
    const char* nodeDir = directory->Text;
    const char* path = line[0] == DeleteMark ? line + 1 : line;
    PlatformIdentity own;
    int plain = 0;
    int exists = !gone.Accepts(path, gone.Context) && PlatformEntryLook(path, &own, &plain) == 0;
    if (exists) {
        gatherer->Add({own.Device, own.Number, number, NAMED});
    }
    if (exists && plain != 0) {
        gatherer->Plain.resize(number / 64 + 1, 0);
        SetBit(&gatherer->Plain, number);
    }
    if (exists && plain == ENTRY_READABLE) {
        gatherer->Readable.resize(number / 64 + 1, 0);
        SetBit(&gatherer->Readable, number);
    }
    char entry[LIST_LINE_SIZE];
    if (LiesInNodeDirectory(directory, path) ||
        FormMadeEntry(nodeDir, path, entry) != MADE_PATH_FORMED) {
        return;
    }
    const char* made = entry + 1;
    const char* base = made + std::strlen(nodeDir);
    gatherer->Add({NameHash(base), 0, number, BASE});
    PlatformIdentity there;
    if (PlatformEntryIdentity(made, &there) == 0 &&
        !(exists && there.Device == own.Device && there.Number == own.Number)) {
        gatherer->Add({there.Device, there.Number, number, CANDIDATE});
    }
}

} // namespace

int FormMadeEntry(const char* nodeDir, const char* path, char* entry) {
    const char* slash = std::strrchr(path, '\\');
    const char* base = slash != nullptr ? slash + 1 : path;
    if (std::strlen(base) >= BASE_NAME_SIZE) {
        return MADE_BASE_TOO_LONG;
    }
    // The list splits at backslashes only, but the file system also at
    // slashes: such a base name would lead out of the node directory.
    if (std::strchr(base, '/') != nullptr) {
        return MADE_LEAVES_DIRECTORY;
    }
    entry[0] = DeleteMark;
    entry[1] = 0;
    if (!AppendText(entry, LIST_LINE_SIZE, nodeDir) || !AppendText(entry, LIST_LINE_SIZE, base)) {
        return MADE_PATH_TOO_LONG;
    }
    return MADE_PATH_FORMED;
}

void FindClaimedNames(TextStream* list, NodeDirectory* directory, const GoneFiles& gone,
                      ClaimedNames* claimed) {
    Gatherer gatherer; // its batch grows as needed: most lists are short
    std::uint32_t number = 0;
    char line[LIST_LINE_SIZE];
    std::string rest; // of a line that does not fit: no entry, and it claims nothing
    for (ProbeEndOfFile(list); !StreamFailed(list) && number < UINT32_MAX; ProbeEndOfFile(list)) {
        if (ReadWholeLine(list, line, sizeof line, &rest)) {
            Gather(&gatherer, line, number, directory, gone);
        }
        ++number;
    }
    claimed->Entries = number;
    claimed->Earlier.assign(number / 64 + 1, 0);
    claimed->Later.assign(number / 64 + 1, 0);
    claimed->Duplicate.assign(number / 64 + 1, 0);
    claimed->Plain = std::move(gatherer.Plain);
    claimed->Plain.resize(number / 64 + 1, 0);
    claimed->Readable = std::move(gatherer.Readable);
    claimed->Readable.resize(number / 64 + 1, 0);
    Sweep sweep{claimed};
    gatherer.Merge(&sweep);
    // The validation reads the list from its start whatever the pass found.
    APIRET unread = StreamError(list);
    APIRET rewound = RewindTextStream(list);
    claimed->Failed = gatherer.Failed || unread != 0 || rewound != 0;
    claimed->Failure = gatherer.Failed ? gatherer.Failure : unread != 0 ? unread : rewound;
    PlatformDiscard(&gatherer.Scratch); // unnamed: it goes with its close, whatever that says
}

int ClaimOn(const ClaimedNames* claimed, std::uint64_t entry) {
    if (claimed->Failed || entry >= claimed->Entries) {
        return CLAIM_UNKNOWN;
    }
    if (GetBit(claimed->Earlier, entry)) {
        return CLAIM_EARLIER;
    }
    return GetBit(claimed->Later, entry) ? CLAIM_LATER : CLAIM_NONE;
}

int NamedByEarlierEntry(const ClaimedNames* claimed, std::uint64_t entry) {
    return !claimed->Failed && entry < claimed->Entries && GetBit(claimed->Duplicate, entry);
}

int PlainAtPass(const ClaimedNames* claimed, std::uint64_t entry) {
    return !claimed->Failed && entry < claimed->Entries && GetBit(claimed->Plain, entry);
}

int ReadableAtPass(const ClaimedNames* claimed, std::uint64_t entry) {
    return PlainAtPass(claimed, entry) && GetBit(claimed->Readable, entry);
}

void SetClaimRunSize(std::size_t records) {
    RunSize = records;
}
