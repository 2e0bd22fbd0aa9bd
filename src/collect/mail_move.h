// The end of a mail file's move from the outbound area into the node directory.
#pragma once

#include "node/user_file.h"
#include "xfer/waiting_moves.h"

// Moves a mail file from the outbound area into the node directory and lists
// its new place: the file is placed there ("Moved: ", or the failure lines),
// the "Adding " line follows, and the move waits in waiting: the old place
// goes only once a transfer list that names the new one is on stable storage,
// at the end of the node's send list step. When the list cannot be written,
// the new place goes instead, and the mail stays where it was. Returns 1 when
// the mail is listed at its new place and waits; 0 when something failed.
int MoveMailToNode(const UserFile& record, const char* source, const char* target,
                   WaitingMoves* waiting);

// The same mail placed by an earlier run that stopped, or could not delete
// the outbound file, before its move ended: that placement is listed and the
// outbound file deleted (waiting as above), so that nothing is placed, or
// sent, twice. Returns as MoveMailToNode does.
int FinishEarlierPlacement(const UserFile& record, const char* source, const char* placed,
                           WaitingMoves* waiting);
