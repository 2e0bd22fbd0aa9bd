// A node's transfer list: one file path per line, optionally behind the
// delete mark "^". AddToXferList appends bare paths.
#pragma once

#include "run/user_file.h"

// Appends path to the node's transfer list, creating the list when missing,
// unless some line of it already contains the path.
void AddToXferList(const char* path, UserFile record);
