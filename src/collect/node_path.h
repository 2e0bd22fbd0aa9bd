// Paths in a node's directory for the mail that is collected there.
#pragma once

#include "node/node_names.h"

#include <cstddef>

// NodeRoot, NodeDir and name joined into path, leaving room for extra more
// characters; 1 when that fits, else 0 with a message that ends the console
// line, saying that the mail stays put.
[[nodiscard]] int FormNodePath(const UserFile& record, const char* name, std::size_t extra,
                               char* path, const char* mail);
