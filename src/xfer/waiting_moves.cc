/*
 * Holds the node's placed mail files until their old places may go. AddWaitingMove fills the
 * record that the other functions walk, ConfirmListed enters the targets in the list, and
 * NoteRewritten marks those that a rewritten list names. EndWaitingMoves comes last: it finishes
 * the moves only when both the placements' directories and the list are flushed, takes the
 * placements back otherwise, and empties the record.
 */
#include "xfer/waiting_moves.h"

#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"
#include "xfer/file_ops.h"
#include "xfer/one_entry.h"
#include "xfer/xfer_list.h"

#include <cstring>
#include <utility>

namespace {

// 1 when both paths lie in the same directory, by their text.
int SameDirectory(const char* first, const char* second) {
    // A path without a backslash counts as length 0, so two bare names share a directory. The
    // comparison is exact: another spelling of the same directory only costs an extra flush.
    const char* endFirst = std::strrchr(first, '\\');
    const char* endSecond = std::strrchr(second, '\\');
    std::size_t lengthFirst = endFirst != nullptr ? static_cast<std::size_t>(endFirst - first) : 0;
    std::size_t lengthSecond =
        endSecond != nullptr ? static_cast<std::size_t>(endSecond - second) : 0;
    return lengthFirst == lengthSecond && std::strncmp(first, second, lengthFirst) == 0;
}

// The placements' directory entries, one flush per directory.
APIRET FlushPlacements(const WaitingMoves* waiting) {
    // For targets C:\N\a, C:\N\b and D:\M\c, the flushes happen at 0 and 2. The first failure ends
    // the loop, and its code then stands for all the moves.
    for (unsigned at = 0; at < waiting->Count; ++at) {
        int flushed = 0;
        for (unsigned before = 0; before < at && !flushed; ++before) {
            flushed = SameDirectory(waiting->Moves[before].Target, waiting->Moves[at].Target);
        }
        if (!flushed) {
            if (APIRET result = PlatformFlushDirectoryOf(waiting->Moves[at].Target)) {
                return result;
            }
        }
    }
    return 0;
}

} // namespace

void SayListNotWritten(APIRET code) {
    ConsoleText("Cannot write the transfer list: ");
    ConsoleText(PlatformErrorText(code));
    ConsoleText(" (");
    ConsoleDecimal(code);
    ConsoleText("); the mail stays where it was.\a");
    ConsoleEndLine();
}

void AddWaitingMove(WaitingMoves* waiting, const char* source, const char* target,
                    const FileMoving& moving, PlatformTaken* taken, int later) {
    if (waiting->Count >= WAITING_MOVES) {
        PlatformReleaseTaken(taken);
        return; // not reached: a node has one echomail and one netmail file
    }
    WaitingMove* move = &waiting->Moves[waiting->Count++];
    CopyTextThatFits(move->Source, sizeof move->Source, source);
    CopyTextThatFits(move->Target, sizeof move->Target, target);
    move->Moving = moving;
    // The take passes to the record, so the caller's object gives up its guard below and the path
    // is set from the record's own copy of the source.
    move->Taken = std::move(*taken); // the record holds it now
    move->Taken.Path = move->Source;
    move->Rewritten = 0;
    move->Later = later;
    taken->Guarded = 0;
}

int HasLaterMoves(const WaitingMoves* waiting) {
    for (unsigned at = 0; at < waiting->Count; ++at) {
        if (waiting->Moves[at].Later) {
            return 1;
        }
    }
    return 0;
}

void NoteRewritten(WaitingMoves* waiting, const char* path) {
    for (unsigned at = 0; at < waiting->Count; ++at) {
        if (std::strcmp(waiting->Moves[at].Target, path) == 0) {
            waiting->Moves[at].Rewritten = 1;
        }
    }
}

// An empty record counts as fully rewritten.
int AllRewritten(const WaitingMoves* waiting) {
    for (unsigned at = 0; at < waiting->Count; ++at) {
        if (!waiting->Moves[at].Rewritten) {
            return 0;
        }
    }
    return 1;
}

int IsWaitingSource(const WaitingMoves* waiting, const char* path) {
    for (unsigned at = 0; at < waiting->Count; ++at) {
        if (std::strcmp(waiting->Moves[at].Source, path) == 0 ||
            NamesOneEntry(waiting->Moves[at].Source, path, PlatformFoldsLetterCase())) {
            return 1;
        }
    }
    return 0;
}

// Stops at the first failure, leaving earlier targets confirmed. ListCreated gathers by OR, so a
// later target that finds the list present does not erase that an earlier one created it.
APIRET ConfirmListed(WaitingMoves* waiting, const char* listName) {
    for (unsigned at = 0; at < waiting->Count; ++at) {
        int created = 0;
        WaitingMove& move = waiting->Moves[at];
        if (APIRET result = ConfirmInList(move.Target, listName, &created, !move.Later)) {
            return result;
        }
        waiting->ListCreated |= created;
    }
    return 0;
}

// Flushing a new file does not secure its directory entry, hence the second flush. ListCreated
// must already be set by ConfirmListed.
APIRET FlushAppendedList(const WaitingMoves* waiting, const char* listName) {
    APIRET result = PlatformFlushFile(listName);
    if (result == 0 && waiting->ListCreated) {
        result = PlatformFlushDirectoryOf(listName);
    }
    return result;
}

// Returns 1 only if each move ended, which includes an empty record. If both flushes failed, only
// the placement's code is reported.
int EndWaitingMoves(WaitingMoves* waiting, APIRET listDurable) {
    APIRET placed = FlushPlacements(waiting);
    int ended = 1;
    for (unsigned at = 0; at < waiting->Count; ++at) {
        WaitingMove& move = waiting->Moves[at];
        if (placed == 0 && listDurable == 0) {
            MoveEnd end = FileMoveFinishTaken(&move.Taken, move.Target, move.Moving);
            if (end == MoveEnd::Changed) {
                TakeBackPlacement(move.Target, move.Moving);
                ConsoleText(move.Source);
                ConsoleText(" was written to by another program while it was moved; it stays "
                            "for a later run, and ");
                ConsoleText(move.Target);
                ConsoleText(" is taken back.\a");
                ConsoleEndLine();
            }
            // One move that does not end makes the result 0 for good, while the remaining moves
            // are still finished.
            ended &= end == MoveEnd::Ended;
            continue;
        }
        ended = 0;
        PlatformReleaseTaken(&move.Taken);
        TakeBackPlacement(move.Target, move.Moving);
        if (placed != 0) {
            ReportPlacementFailure(move.Source, move.Target, placed);
        } else {
            SayListNotWritten(listDurable);
        }
    }
    // Emptied on success and failure alike, so no move is settled twice.
    waiting->Count = 0;
    waiting->ListCreated = 0;
    return ended;
}
