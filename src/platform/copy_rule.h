// Telling a copy of a taken file that KVO made from another file of the same
// size and time of writing: the rule is the same on every system; which
// facts the system gives (a record of the source, birth times) is its own.
#pragma once

#include "platform/taken_file.h"

#include <cstdint>

// When a file came into being, in the system's own units, where it tells.
struct FileBirth {
    std::int64_t Time;
    int Known;
};

// What the record of its source that a copy carries says of the taken file.
enum class SourceRecordMatch {
    None,       // no record: none could be stored, or the system keeps none
    NumberOnly, // names the taken file's volume, number, size and time, but no
                // birth time, which alone tells a later file of that number
    Full,       // names the taken file, its birth time included
    Other,      // names another file, or cannot be read
};

// 1 when the open file other, of the taken file's size and time of writing,
// is a copy of it: it holds the same bytes, and either its record names the
// taken file in full, or (with no record, or one of the number alone) it came
// into being no earlier than the taken file, where both birth times are
// known: a copy is never older than its source, and an older file of the
// same bytes and time is another mail.
[[nodiscard]] int IsCopyOfTaken(const PlatformTaken& taken, const PlatformFile& other,
                                SourceRecordMatch record, FileBirth source, FileBirth copy);

// What a failure leaves behind: nothing; it only reads. A read that fails
// counts as "not a copy", so that mail is placed once more rather than
// deleted unplaced.
