/*
 * Moves, copies and deletes files and tells the console how it went. A move runs either in one
 * call, by rename or else by copy and delete, or in two halves: FileMoveStart puts the taken file
 * at the target and fills a FileMoving, and a finish function later deletes the source with what
 * that holds. In place of the finish, TakeBackPlacement can undo the first half. Both ways word
 * their results through ReportMove.
 */
#include "xfer/file_ops.h"

#include "platform/console.h"
#include "platform/files.h"
#include "text/code_explained.h"
#include "text/text.h"

#include <cstring>

APIRET FileCopy(const char* source, const char* target) {
    return DosCopy(source, target, DCPY_EXISTING);
}

namespace {

// The move's report: the failure lines with the code that failed and, on
// standard error, what it means; else "Moved: ". The source is shown as shown
// when that is given.
int ReportMove(const char* source, const char* target, APIRET copied, APIRET deleted,
               const char* shown = nullptr) {
    // Only the "Cannot move file" and "Moved" lines use shown; the explanation of the code below
    // names the real source.
    const char* named = shown != nullptr ? shown : source;
    if (copied != 0 || deleted != 0) {
        ConsoleText("Cannot move file: ");
        ConsoleText(named);
        ConsoleText(" to ");
        ConsoleText(target);
        ConsoleEndLine();
        ConsoleErrorText("Cannot move file!\a\n");
        // A copy failure wins over a delete failure: with copied 0 and deleted 5 the line reads
        // "DosDelete Error: return code = 5".
        ConsoleText(copied != 0 ? "DosCopy Error: return code = "
                                : "DosDelete Error: return code = ");
        ConsoleDecimal(copied != 0 ? copied : deleted);
        ConsoleEndLine();
        if (copied != 0) {
            SayCodeExplained("Copying", source, target, copied);
        } else {
            SayCodeExplained("Deleting", source, nullptr, deleted);
        }
        return 0;
    }
    ConsoleText("Moved: ");
    ConsoleText(named);
    ConsoleText(" => ");
    ConsoleText(target);
    ConsoleEndLine();
    return 1;
}

} // namespace

// Prints nothing: the outcome goes back as the result and the system's code through code, so
// wording a failure is up to the caller.
PlaceResult FilePlaceCopy(PlatformTaken* taken, const char* target, PlatformPlaced* placed,
                          APIRET* code) {
    switch (PlatformPlaceTaken(taken, target, PLACE_REPLACE | PLACE_FLUSH_DIRECTORY | PLACE_COPY,
                               placed, code)) {
    case PlaceOutcome::Placed:
        return PlaceResult::Arrived;
    case PlaceOutcome::BeingWritten:
        return PlaceResult::BeingWritten;
    case PlaceOutcome::Failed:
        break;
    }
    return PlaceResult::Failed;
}

PlaceResult FileMoveStart(PlatformTaken* taken, const char* source, const char* target, int replace,
                          int flushDirectory, FileMoving* moving) {
    APIRET code = 0;
    // FileMoveFinish hands this stamp to the delete, which can so tell the file that was moved
    // from one that took its name since.
    moving->Source = taken->Stamp;
    int flags = (replace ? PLACE_REPLACE : 0) | (flushDirectory ? PLACE_FLUSH_DIRECTORY : 0);
    switch (PlatformPlaceTaken(taken, target, flags, &moving->Placed, &code)) {
    case PlaceOutcome::Placed:
        // "Moved: " is printed before any finish has run; a delete that fails later gets its own
        // report from ReportFinish.
        ReportMove(source, target, 0, 0);
        return PlaceResult::Arrived;
    case PlaceOutcome::BeingWritten:
        return PlaceResult::BeingWritten;
    case PlaceOutcome::Failed:
        break;
    }
    // A taken name is an answer rather than a failure only when replacing was not asked for, so
    // nothing is printed; with replace set, the same code is reported as a failed move.
    if (!replace && PlatformIsNameTaken(code)) {
        return PlaceResult::NameTaken; // the caller chooses another name, or waits
    }
    ReportMove(source, target, code, 0);
    return PlaceResult::Failed;
}

int FileMoveTellingCopy(const char* source, const char* target, APIRET* copyCode, const char* shown,
                        int* viaCopy) {
    APIRET copied = 0;
    APIRET deleted = 0;
    // Within one file system a rename does the copy and the delete in one step.
    int renamed = PlatformMoveByRename(source, target) == 0;
    // Tells that the rename did not work, even when the copy then fails too.
    if (viaCopy != nullptr) {
        *viaCopy = !renamed;
    }
    if (!renamed) {
        copied = FileCopy(source, target);
        // The source is deleted only after a copy that succeeded, so a failed copy leaves it in
        // place. When just the delete fails, the function returns 0 with *copyCode 0, which tells
        // the caller that the target was written.
        if (copied == 0) {
            deleted = DosDelete(source);
        }
    }
    *copyCode = copied;
    return ReportMove(source, target, copied, deleted, shown);
}

void SayMoved(const char* source, const char* target) {
    ReportMove(source, target, 0, 0);
}

// The code must not be 0: ReportMove would then print "Moved: ".
void ReportPlacementFailure(const char* source, const char* target, APIRET copied) {
    ReportMove(source, target, copied, 0);
}

void ReportCopyFailure(const char* source, const char* target, APIRET copied) {
    ConsoleText("Cannot copy file: ");
    ConsoleText(source);
    ConsoleText(" to ");
    ConsoleText(target);
    ConsoleText("\a");
    ConsoleEndLine();
    ConsoleText("DosCopy Error: return code = ");
    ConsoleDecimal(copied);
    ConsoleEndLine();
    SayCodeExplained("Copying", source, target, copied);
}

namespace {

// A source that is already gone ends the move as well as a deleted one. Changed is returned
// without a word, so telling of it is left to the caller; Replaced and Failed are reported here.
MoveEnd ReportFinish(StampedDelete outcome, APIRET code, const char* source, const char* target) {
    switch (outcome) {
    case StampedDelete::Deleted:
    case StampedDelete::Gone:
        return MoveEnd::Ended;
    case StampedDelete::Replaced:
        ConsoleText(source);
        ConsoleText(" was replaced by another program meanwhile; the new file stays for a later "
                    "run.\a");
        ConsoleEndLine();
        return MoveEnd::Replaced;
    case StampedDelete::Changed:
        return MoveEnd::Changed;
    case StampedDelete::Failed:
        break;
    }
    // With 0 for the copy, ReportMove blames the delete and prints its code.
    ReportMove(source, target, 0, code);
    return MoveEnd::Failed;
}

} // namespace

MoveEnd FileMoveFinish(const char* source, const char* target, const FileMoving& moving) {
    APIRET code = 0;
    StampedDelete outcome =
        PlatformDeleteStamped(source, moving.Source, moving.Placed.Linked, &code);
    return ReportFinish(outcome, code, source, target);
}

// Deletes through the taken file itself, so moving.Source is not used here, only whether the
// placement was linked.
MoveEnd FileMoveFinishTaken(PlatformTaken* taken, const char* target, const FileMoving& moving) {
    APIRET code = 0;
    const char* source = taken->Path;
    StampedDelete outcome = PlatformDeleteTaken(taken, moving.Placed.Linked, &code);
    return ReportFinish(outcome, code, source, target);
}

// The outcome and code of the delete are dropped: a caller does not learn whether the target went.
void TakeBackPlaced(const char* target, const PlatformPlaced& placed) {
    APIRET code = 0;
    // Only the file placed there goes, whatever was written into it since.
    (void)PlatformDeleteStamped(target, placed.Stamp, 1, &code);
}

void TakeBackPlacement(const char* target, const FileMoving& moving) {
    TakeBackPlaced(target, moving.Placed);
}

void SayBeingWritten(const char* path) {
    ConsoleText(path);
    ConsoleText(" is being written by another program; left for the next run.");
    ConsoleEndLine();
}

int FileMove(const char* source, const char* target) {
    APIRET copyCode = 0;
    return FileMoveTellingCopy(source, target, &copyCode);
}

Existence FileExistence(const char* name, APIRET* code, PlatformIdentity* identity) {
    return PlatformExistence(name, code, identity);
}

// Whatever the look gives other than There counts as not existing, and its code is dropped; a
// caller that must tell these apart uses FileExistence.
int FileExists(const char* name) {
    APIRET code = 0;
    return ReportExistence(name, FileExistence(name, &code) == Existence::There);
}

void ReportUnknown(const char* name, APIRET code) {
    ConsoleText("File: ");
    ConsoleText(name);
    ConsoleText(" cannot be looked at: ");
    ConsoleText(PlatformErrorText(code));
    ConsoleText(" (");
    ConsoleDecimal(code);
    ConsoleText("); kept as it was.\a");
    ConsoleEndLine();
}

int ReportExistence(const char* name, int exists) {
    ConsoleText("File: ");
    ConsoleText(name);
    ConsoleText(exists ? " Exist.\n" : " Does Not Exist.\n");
    return exists;
}

// For "C:\in\a.pkt" it prints and copies "a.pkt"; a path without a backslash is copied whole and
// not printed. The printing comes first, so it happens even when the copy then fails.
int TakeBaseName(const char* path, char* base, std::size_t size) {
    const char* slash = std::strrchr(path, '\\');
    if (slash != nullptr) {
        ConsoleText(slash + 1);
        ConsoleEndLine();
    }
    if (!CopyText(base, size, slash != nullptr ? slash + 1 : path)) {
        // A failed copy leaves an empty name, not part of one.
        base[0] = 0;
        return 0;
    }
    return 1;
}
