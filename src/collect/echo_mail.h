// EchoMail collection: the node's waiting echomail file becomes the next free
// bundle in the node's directory and is added to its transfer list; the
// outbound file's delete waits in waiting for the list's flush.
#pragma once

#include "node/step_outcome.h"
#include "node/user_file.h"
#include "xfer/waiting_moves.h"

// Fatal when the node's address, the host's address list or the date failed;
// else whether the mail was handled.
[[nodiscard]] StepOutcome CollectEchoMail(const UserFile& record, WaitingMoves* waiting);
