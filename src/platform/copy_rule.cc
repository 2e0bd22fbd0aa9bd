// The rule that tells a copy of a taken file from another file, written once
// for every system.
#include "platform/copy_rule.h"

#include <cstring>

namespace {

// Reads exactly size bytes at offset; 0 on an error or an early end.
int ReadExactly(const PlatformFile& file, std::uint64_t offset, char* buffer, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        std::size_t got = 0;
        if (PlatformReadAt(file, offset + done, buffer + done, size - done, &got) != 0 ||
            got == 0) {
            return 0;
        }
        done += got;
    }
    return 1;
}

// 1 when both files hold the same size bytes; read in bounded pieces, since
// mail may be large. A read error counts as another file: the mail is then
// placed again rather than deleted unplaced.
int SameBytes(const PlatformFile& one, const PlatformFile& two, std::uint64_t size) {
    static char left[1 << 16];
    static char right[1 << 16];
    for (std::uint64_t at = 0; at < size;) {
        std::size_t take =
            size - at < sizeof left ? static_cast<std::size_t>(size - at) : sizeof left;
        if (!ReadExactly(one, at, left, take) || !ReadExactly(two, at, right, take) ||
            std::memcmp(left, right, take) != 0) {
            return 0;
        }
        at += take;
    }
    return 1;
}

} // namespace

int IsCopyOfTaken(const PlatformTaken& taken, const PlatformFile& other, SourceRecordMatch record,
                  FileBirth source, FileBirth copy) {
    if (record == SourceRecordMatch::Other) {
        return 0;
    }
    if (record != SourceRecordMatch::Full && source.Known && copy.Known &&
        copy.Time < source.Time) {
        return 0;
    }
    // Even a record in full is no proof: it is checked against the bytes.
    return SameBytes(taken.File, other, taken.Stamp.Size);
}
