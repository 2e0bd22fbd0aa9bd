// Text files written line by line; every line ends with CR LF.
#pragma once

#include "platform/files.h"

#include <cstddef>

struct TextWriter {
    PlatformFile File;
    APIRET Error; // the first failure of any write, kept until the close
    int Named;    // the file has its name
    int Alone;    // no other process has the file open until the close
    std::size_t Used;
    char Buffer[8192];
};

// Creates a new file that takes the name path only with NameTextFile (where
// the system allows unnamed files; else at once); never opens one that exists.
// The file carries the program's own mark, so that one left by a kill can be
// cleared.
[[nodiscard]] APIRET CreateTextFile(const char* path, TextWriter* writer);
// Gives the file its name; a code that PlatformIsNameTaken knows when that
// name is taken meanwhile.
[[nodiscard]] APIRET NameTextFile(TextWriter* writer, const char* path);

// Opens a file for appending, creating it when missing and never emptying it.
// It waits a moment to have the file to itself, which it then keeps until
// the close, so that what it writes lands between whole lines of others. A
// Ctrl-Z that is the file's very last byte is cut off, and a last line
// without a line end is ended, so that what is written next starts a line;
// but where another program still has the file open, such a line is its own
// to end: a code that PlatformIsBeingWritten knows then, and nothing is
// written. *created tells whether the open made the file.
[[nodiscard]] APIRET OpenTextAppend(const char* path, TextWriter* writer, int* created = nullptr);

// The same for a file open for appending already, which the writer takes on
// (and closes).
[[nodiscard]] APIRET OpenTextAppendTo(PlatformFile&& file, TextWriter* writer);

// OpenTextAppend in two halves, for a caller that reads the file through the
// writer's own descriptor in between (where it could be opened for reading
// too): the open, and the start of the append, the moment to have the file
// alone included. Whatever was read meanwhile, the append lands at the end.
[[nodiscard]] APIRET OpenTextAppendOnly(const char* path, TextWriter* writer, int* created);
[[nodiscard]] APIRET StartTextAppend(TextWriter* writer);

// Writes text and a line end.
void WriteTextLine(TextWriter* writer, const char* text);

// Writes bytes as they are.
void WriteTextBytes(TextWriter* writer, const void* bytes, std::size_t count);

// Writes what is gathered, so that a reader of the file sees it; returns the
// first failure so far, or 0.
[[nodiscard]] APIRET FlushTextWriter(TextWriter* writer);

// Writes what is gathered and puts the file on stable storage; returns the
// first failure so far, or 0.
[[nodiscard]] APIRET SyncTextWriter(TextWriter* writer);

// Writes what is left, puts the file on stable storage when asked, closes it,
// and returns the first failure of all that, or 0.
[[nodiscard]] APIRET CloseTextWriter(TextWriter* writer, int sync);
