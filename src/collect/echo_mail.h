// EchoMail collection: the node's waiting echomail file becomes the next free
// bundle in the node's directory and is added to its transfer list.
#pragma once

#include "node/user_file.h"

// Returns 1; 0 when the node's address, the host's address list or the date
// failed, which is reported and ends the run (exit code -1).
int CollectEchoMail(const UserFile& record);
