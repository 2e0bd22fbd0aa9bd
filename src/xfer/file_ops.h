// Copying, moving and testing files, and taking a path's base name.
#pragma once

#include "platform/types.h"

#include <cstddef>

// Copies source over target (an existing target is replaced); returns the
// platform's result code unchanged, 0 on success. Prints nothing.
APIRET FileCopy(const char* source, const char* target);

// Moves source to target and reports the outcome. 1 when the file now lies at
// the target and no longer at the source.
int FileMove(const char* source, const char* target);

// FileMove, also telling the copy's result code: after a result of 0 a copy
// code of 0 means the file reached the target and only the delete failed.
int FileMoveTellingCopy(const char* source, const char* target, APIRET* copyCode,
                        const char* shown = nullptr);

// Puts a copy of source at target, replacing what is there; where one file
// system holds both, the copy is the same file under a second name. The
// source stays. Without flushDirectory the new directory entry is left for
// the caller to flush. Returns the copy's result code, 0 on success. Prints
// nothing.
APIRET FilePlace(const char* source, const char* target, int flushDirectory);

// A move in two halves, for a caller that records the file's new place before
// the old one goes: the start places the file at target and reports it as
// FileMove does ("Moved: ", or the copy's failure lines); 1 when it is there.
// flushDirectory as for FilePlace.
int FileMoveStart(const char* source, const char* target, int flushDirectory);
// The start's failure lines for a placement found to have failed later (its
// directory entry could not be flushed).
void ReportPlacementFailure(const char* source, const char* target, APIRET copied);
// The finish deletes the source; on failure it reports the delete's lines.
int FileMoveFinish(const char* source, const char* target);

// 1 when the file can be opened for reading; prints one line either way.
int FileExists(const char* name);

// FileExists's line for an answer known already; returns the answer.
int ReportExistence(const char* name, int exists);

// The same test, silent.
int FileOpensForReading(const char* name);

// Writes the text behind path's last backslash into base (size characters)
// and prints it; without a backslash the whole path is the base name and
// nothing is printed. Returns 0, leaving base empty, when it does not fit.
int TakeBaseName(const char* path, char* base, std::size_t size);
