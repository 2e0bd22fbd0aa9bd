// One validation of a node's transfer list: what it has brought into the
// node directory so far, and what it says. Shared by the handling of the
// entries and by the list's replacement.
#pragma once

#include "platform/files.h"
#include "platform/taken_file.h"
#include "text/text_writer.h"
#include "xfer/claimed_names.h"
#include "xfer/file_ops.h"
#include "xfer/neighbours.h"
#include "xfer/node_directory.h"
#include "xfer/temporary_list.h"
#include "xfer/waiting_moves.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum : unsigned {
    // Marked files held taken at once, each until its old place goes (a
    // descriptor each); a later one waits for the next run.
    MAX_HELD_MOVES = 256,
};

struct MarkedMove {
    char Source[LIST_LINE_SIZE];
    char Made[LIST_LINE_SIZE];
    FileMoving Moving;
    TakenFile Taken; // held until the old place goes, so that no writer's data is lost with it
    int Found;       // placed by an earlier run, which did not live to delete the old place
};

// An unmarked file's copy placed in the node directory.
struct PlacedCopy {
    char Made[LIST_LINE_SIZE];
    PlatformPlaced Placed;
};

struct Validation {
    const char* NodeDir;            // the node directory text: NodeRoot followed by NodeDir
    NodeDirectory Directory;        // what lies in it
    const char* ListName;           // the list being rewritten
    PlatformIdentity ListRead;      // which file the validation read as the list
    int ListReadKnown;              // 1 when that could be told
    const TemporaryList* Temporary; // the new list's name and place
    TextWriter* NewList;            // the new list, as far as it is written
    // Marked files placed in the node directory, whose old place is deleted
    // only once the rewritten list names the new one, and the copies of
    // unmarked ones: both are taken back where the list is not replaced.
    std::vector<MarkedMove> Moving; // room for MAX_HELD_MOVES, never more
    std::vector<PlacedCopy> Copies;
    ClaimedNames Claimed;     // which made paths the list itself claims
    std::uint64_t Entry;      // the number of the entry in hand, 0 for the first
    int Placed;               // the entry in hand is mail that the node's steps placed
    int Handled;              // 0 once a failure or a limit kept a file from being brought in
    WaitingMoves* Waiting;    // the node's mail, whose old places go with the marked files'
    const Neighbours* Others; // the other nodes and KVO's own files, or null
    std::size_t Self;         // this node's number among them
};

// "<text><more>" as one console line.
void SayLine(const char* text, const char* more);

// "<what><name>: <the system's text> (<code>); <outcome>" as one console line.
void SayFailure(const char* what, const char* name, APIRET code, const char* outcome);

// Where the list is not replaced, nothing that the validation placed in the
// node directory stays there unlisted: the marked files stay at their old
// places only, and the copies go. Every take ends.
void TakeBackPlacements(Validation* validation);

// The new list goes, unnamed or by its own name; the list stays as it is.
void DropNewList(const Validation* validation);
