// Copying, moving and testing files, and taking a path's base name.
#pragma once

#include "platform/files.h"
#include "platform/taken_file.h"
#include "platform/types.h"

#include <cstddef>

// Copies source over target (an existing target is replaced); returns the
// platform's result code unchanged, 0 on success. Prints nothing.
[[nodiscard]] APIRET FileCopy(const char* source, const char* target);

// Moves source to target and reports the outcome. 1 when the file now lies at
// the target and no longer at the source.
[[nodiscard]] int FileMove(const char* source, const char* target);

// "Moved: <source> => <target>", for a move made otherwise.
void SayMoved(const char* source, const char* target);

// FileMove, also telling the copy's result code: after a result of 0 a copy
// code of 0 means the file reached the target and only the delete failed.
// *viaCopy, where given, tells whether the file went as a copy.
[[nodiscard]] int FileMoveTellingCopy(const char* source, const char* target, APIRET* copyCode,
                                      const char* shown = nullptr, int* viaCopy = nullptr);

// A file on its way into the node directory: what was taken and what was
// placed, so that its old place is deleted later only while it is still the
// file that was placed.
struct FileMoving {
    PlatformStamp Source; // the file as taken
    PlatformPlaced Placed;
};

enum class PlaceResult {
    Arrived,
    BeingWritten, // another program writes the file: left for a later run, said by the caller
    Failed,       // reported as a failed copy
    NameTaken,    // a file came under the name meanwhile (never replaced): nothing said
};

// The first half of a move, for a caller that lists the file's new place
// before the old one goes: places the taken file at target and reports it as
// FileMove does ("Moved: ", or the copy's failure lines). flushDirectory as
// for PlatformPlaceTaken; replace 0 leaves a file that appeared at the target
// meanwhile alone (a failed copy).
[[nodiscard]] PlaceResult FileMoveStart(PlatformTaken* taken, const char* source,
                                        const char* target, int replace, int flushDirectory,
                                        FileMoving* moving);

// A copy of the taken file at target, replacing what is there; prints nothing.
// *placed tells what was placed; on Failed, *code is the copy's result code.
[[nodiscard]] PlaceResult FilePlaceCopy(PlatformTaken* taken, const char* target,
                                        PlatformPlaced* placed, APIRET* code);

// The start's failure lines for a placement found to have failed later (its
// directory entry could not be flushed).
void ReportPlacementFailure(const char* source, const char* target, APIRET copied);

enum class MoveEnd {
    Ended,    // the old place is gone
    Replaced, // another file has the old name now: it stays, said here
    Changed,  // the file was written to since it was taken: it stays, said by the caller
    Failed,   // the delete failed, reported with the delete's lines
};

// The second half: deletes the old place while it is still the file that was
// placed (a placement under a second name is that file, whatever was appended).
[[nodiscard]] MoveEnd FileMoveFinish(const char* source, const char* target,
                                     const FileMoving& moving);

// The same for a file still taken since its placement; the take ends.
[[nodiscard]] MoveEnd FileMoveFinishTaken(PlatformTaken* taken, const char* target,
                                          const FileMoving& moving);

// Deletes a placed file again, where it is still the file placed there.
void TakeBackPlacement(const char* target, const FileMoving& moving);

// The lines of a copy into the node directory that failed: what was to be
// copied where, the code, and on standard error what it means.
void ReportCopyFailure(const char* source, const char* target, APIRET copied);
void TakeBackPlaced(const char* target, const PlatformPlaced& placed);

// "<path> is being written by another program; left for the next run." on
// the console line begun already.
void SayBeingWritten(const char* path);

// 1 when the file can be opened for reading; prints one line either way.
[[nodiscard]] int FileExists(const char* name);

// FileExists's line for an answer known already; returns the answer.
[[nodiscard]] int ReportExistence(const char* name, int exists);

// The same test, silent, with its third answer: the file may be there, but
// cannot be looked at (*code says why).
[[nodiscard]] Existence FileExistence(const char* name, APIRET* code,
                                      PlatformIdentity* identity = nullptr);

// "File: <name> cannot be looked at: <text> (<code>); kept as it was."
void ReportUnknown(const char* name, APIRET code);

// Writes the text behind path's last backslash into base (size characters)
// and prints it; without a backslash the whole path is the base name and
// nothing is printed. Returns 0, leaving base empty, when it does not fit.
[[nodiscard]] int TakeBaseName(const char* path, char* base, std::size_t size);
