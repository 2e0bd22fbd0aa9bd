// The names that belong to one node: its outbound files and its directory.
#pragma once

#include "node/user_file.h"

#include <cstddef>

enum : unsigned {
    OUTBOUND_NAME_SIZE = 250,
    NODE_PATH_SIZE = 250, // 249 characters and the terminator
};

// The name of one of the node's outbound files: OutboundPrefix, the kind text
// ("a." echomail, "t." netmail, "h." transfer list) and NodeNumber, joined as
// they stand. With the record's field sizes it always fits.
void OutboundName(const UserFile& record, const char* kind, char* name);

// The name of the node's transfer list.
void TransferListName(const UserFile& record, char* name);

// NodeRoot, NodeDir and name joined into path (NODE_PATH_SIZE characters),
// leaving room for extra more characters. *length is the length all that
// needs; 1 when it fits, else 0 with path empty.
[[nodiscard]] int JoinNodePath(const UserFile& record, const char* name, std::size_t extra,
                               char* path, std::size_t* length);

// Where the file name in a path of the program's form begins: after its last
// separator (the file system takes a slash for one too), else after its
// drive, else at its start. With a node directory text that does not end in a
// separator, the name begins with the directory's own name.
[[nodiscard]] std::size_t NameStartOf(const char* path);
