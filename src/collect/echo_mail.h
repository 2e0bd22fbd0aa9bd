// EchoMail collection: the node's waiting echomail file becomes the next free
// bundle in the node's directory and is added to its transfer list; the
// outbound file's delete waits in waiting for the list's flush.
#pragma once

#include "node/user_file.h"
#include "xfer/waiting_moves.h"

enum : int {
    STEP_FATAL = 0,   // reported; the run ends at once (exit code -1)
    STEP_HANDLED = 1, // everything found was handled, nothing found included
    STEP_LEFT = 2,    // something was left undone by a failure or a limit, and reported
};

// STEP_FATAL when the node's address, the host's address list or the date
// failed; else whether the mail was handled.
[[nodiscard]] int CollectEchoMail(const UserFile& record, WaitingMoves* waiting);
