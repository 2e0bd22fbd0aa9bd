// The end of a mail file's move from the outbound area into the node directory.
#pragma once

#include "run/user_file.h"

// Ends the move of a mail file into the node directory once the transfer list
// names its new place: then the old place goes. When the list could not be
// written, the new place goes instead, and the mail waits where it was.
void FinishMailMove(const UserFile& record, const char* source, const char* target);
