// Mail placed in the node directory and listed, whose old place is deleted
// only once the list and the placement are on stable storage. The node's
// send list step does that, once for all of the node's mail: with the
// durable rewrite of the list when there is one, else by flushing the list.
#pragma once

#include "node/node_names.h"
#include "platform/listing.h"
#include "platform/types.h"
#include "xfer/file_ops.h"
#include "xfer/kept_list.h"

enum : unsigned { WAITING_MOVES = 2 }; // the echomail and the netmail

struct WaitingMove {
    char Source[OUTBOUND_NAME_SIZE];
    char Target[NODE_PATH_SIZE];
    FileMoving Moving;   // what was taken and placed
    PlatformTaken Taken; // held until the old place goes, so that no writer writes it meanwhile
    int Rewritten;       // the new list of the node's validation names it
    int Later;           // not appended yet: the validation's new list is to name it
};

struct WaitingMoves {
    WaitingMove Moves[WAITING_MOVES];
    unsigned Count;
    int ListCreated; // an append made the list: its directory entry is to be flushed
    // The node directory's names as the node's mail found them, with the
    // mail placed there since: one listing serves the node's mail.
    PlatformNames NodeNames;
    KeptList List; // the node's list, open from one look to the next
};

// Records a move whose file lies at target and is named by the list, or,
// with later, is to be named by the list that the node's validation writes;
// the take passes to the record, which ends it with the move.
void AddWaitingMove(WaitingMoves* waiting, const char* source, const char* target,
                    const FileMoving& moving, PlatformTaken* taken, int later);

// 1 when a waiting move is to be named by the validation's new list.
[[nodiscard]] int HasLaterMoves(const WaitingMoves* waiting);

// Notes that the new list names path: a waiting move placed there is
// listed by it.
void NoteRewritten(WaitingMoves* waiting, const char* path);

// 1 when the new list names every waiting move's new place (a list that
// another program replaced between the append and the validation does not).
[[nodiscard]] int AllRewritten(const WaitingMoves* waiting);

// 1 when path names the old place of a waiting move, however spelt: a file
// that is gone as far as the list is concerned.
[[nodiscard]] int IsWaitingSource(const WaitingMoves* waiting, const char* path);

// Puts the list as it is (with what was appended) on stable storage, its
// directory entry too when an append made it; 0 on success.
[[nodiscard]] APIRET FlushAppendedList(const WaitingMoves* waiting, const char* listName);

// The lines of mail that stays in the outbound area, its list not written.
void SayListNotWritten(APIRET code);

// Makes sure that the list as it stands now names every waiting move's new
// place, appending those that another program's version of it lacks, and
// those left to a validation that wrote no list (said when they were
// moved); 0, or the code of the append that failed.
[[nodiscard]] APIRET ConfirmListed(WaitingMoves* waiting, const char* listName);

// Ends the waiting moves: the node directory is flushed and, once listDurable
// is 0 too (a list that names the new places is on stable storage), the old
// places are deleted, each failure with the delete's lines. An old place that
// another program wrote to or replaced meanwhile stays, and is said: a
// written one's copy is taken back, so that it is placed whole by a later
// run. When the node directory or the list could not be flushed, the new
// places go instead and the mail stays where it was, with the lines of a
// failed copy or of a list that cannot be written. Returns 1 when every move
// ended; 0 when one was left undone.
[[nodiscard]] int EndWaitingMoves(WaitingMoves* waiting, APIRET listDurable);
