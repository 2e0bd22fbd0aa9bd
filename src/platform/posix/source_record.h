// The record that a copy of KVO's carries of the file it was made of: an
// extended attribute, so that a later run can tell its own copy of a mail
// from another file of the same bytes. Its text is the source's device,
// number, size and time of writing, and its birth time where the system
// tells it, which a later file that gets the same number does not share.
#pragma once

#include "platform/copy_rule.h"
#include "platform/taken_file.h"

#include <cstddef>

extern const char SourceRecordName[];

enum : std::size_t { SOURCE_RECORD_SIZE = 128 }; // five numbers of up to 20 digits

// The record's text for the file of that stamp and birth.
void FormatSourceRecord(const PlatformStamp& source, FileBirth born, char* text);

// When the open file came into being (statx), where the system tells.
[[nodiscard]] FileBirth BirthOf(int descriptor);
