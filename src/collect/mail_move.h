// The node's waiting mail taken from the outbound area and moved into the
// node directory.
#pragma once

#include "node/user_file.h"
#include "platform/taken_file.h"
#include "xfer/waiting_moves.h"

// Takes the node's waiting mail file ("EchoMail", "NetMail"); a final link is
// not followed, as a link is no mail. A file that cannot be read is said here
// (TakeOutcome::Failed): the mail stays where it is.
[[nodiscard]] TakeOutcome TakeWaitingMail(const char* source, const char* mail,
                                          PlatformTaken* taken);

// Moves the taken mail file from the outbound area into the node directory
// and lists its new place: the file is placed there ("Moved: ", or the
// failure lines), the "Adding " line follows, and the move waits in waiting:
// the old place goes only once a transfer list that names the new one is on
// stable storage, at the end of the node's send list step; the file stays
// taken until then, so that no other program writes it meanwhile. When the list
// cannot be written, the new place goes instead, and the mail stays where it
// was. A file that another program writes while it is copied stays for the
// next run, and is said so. Returns 1 when the mail is listed at its new
// place and waits, or was left for the next run; 0 when something failed.
// A name that another program took meanwhile sets *nameTaken, with nothing
// placed or said, and returns 1.
[[nodiscard]] int MoveMailToNode(const UserFile& record, PlatformTaken* taken, const char* source,
                                 const char* target, WaitingMoves* waiting, int* nameTaken);

// The same mail placed by an earlier run that stopped, or could not delete
// the outbound file, before its move ended: that placement is listed and the
// outbound file deleted (waiting as above), so that nothing is placed, or
// sent, twice. Returns as MoveMailToNode does.
[[nodiscard]] int FinishEarlierPlacement(const UserFile& record, PlatformTaken* taken,
                                         const char* source, const char* placed,
                                         WaitingMoves* waiting);
