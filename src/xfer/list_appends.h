// What other programs append to a transfer list while KVO rewrites it: the
// lines appended before the new list takes its place are carried into it,
// and those that writers of the old file add after, too, once they are done.
#pragma once

#include "platform/files.h"
#include "text/text_writer.h"

#include <cstdint>
#include <string>

enum class Carry { Unchanged, Changed, Failed };

// Reads the old list (open, at its start) again. When it still begins with
// the count bytes of the given hash that were read, the whole lines appended
// since go into next and *carried tells where they end; Changed when someone
// replaced or shortened it; Failed, with *code, when it could not be read.
[[nodiscard]] Carry CarryOverAppended(const PlatformFile& old, std::uint64_t count,
                                      std::uint64_t hash, TextWriter* next, std::uint64_t* carried,
                                      APIRET* code);

// What the old list holds from offset on; 0 or the code of the read that failed.
[[nodiscard]] APIRET ReadPast(const PlatformFile& old, std::uint64_t offset, std::string* late);

// Whatever the old list received past what was carried: the last lines of
// writers that had it open when it was replaced, appended to the new list
// once no writer has the old one open (or, where that cannot be told, once it
// has been still for a moment, within a bounded wait). They go through a
// second descriptor of newList's file, the new list KVO made, where that is
// given and such a descriptor can be had once lines come (newList is closed
// then, having been flushed and synced); else by the list's name. The hold
// on old that keeps its writers out at the end lasts until old is closed.
// 1 when everything that can be known to have been written is
// carried over; 0 when something was or may be lost, said here: lines that
// could not be appended, a last line that its writer may still be writing
// (never ended by KVO), a writer that keeps the old file open.
[[nodiscard]] int CarryOverLate(const PlatformFile& old, std::uint64_t carried,
                                const char* listName, TextWriter* newList);

// The same for what lay past the carried lines when the list was replaced
// where no writer could have it open (read before the move: pastRead is that
// read's code).
[[nodiscard]] int AppendPast(const std::string& past, APIRET pastRead, const char* listName,
                             TextWriter* newList);
