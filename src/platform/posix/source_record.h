// The record that a copy of KVO's carries of the file it was made of: an
// extended attribute, so that a later run can tell its own copy of a mail
// from another file of the same bytes.
#pragma once

#include "platform/taken_file.h"

#include <cstddef>

extern const char SourceRecordName[];

enum : std::size_t { SOURCE_RECORD_SIZE = 96 };

// The record's text for the file of that stamp.
void FormatSourceRecord(const PlatformStamp& source, char* text);
