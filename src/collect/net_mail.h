// NetMail collection: the node's waiting netmail file becomes a packet of
// eight random digits and ".PKT" in the node's directory and is added to its
// transfer list; the outbound file's delete waits in waiting for the list's
// flush.
#pragma once

#include "node/user_file.h"
#include "xfer/waiting_moves.h"

// Returns 1 when the step handled what it found, none included; 0 when it
// left the mail, or part of its move, undone by a failure or a limit.
[[nodiscard]] int CollectNetMail(const UserFile& record, WaitingMoves* waiting);
