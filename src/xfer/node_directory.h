// What lies in the node directory: decided by which directory an entry's path
// leads to, not by how it is spelt.
#pragma once

#include "node/node_names.h"
#include "platform/files.h"

struct NodeDirectory {
    const char* Text;                   // NodeRoot followed by NodeDir
    std::size_t NameStart;              // where its file-name part begins (see NameStartOf)
    PlatformIdentity Identity;          // of the directory the made paths land in
    int Known;                          // that directory's identity could be had
    char LastDirectory[NODE_PATH_SIZE]; // the directory of the entry looked at last
    PlatformIdentity LastIdentity;
    int LastKnown;
};

// Looks at the directory that text's made paths land in.
void OpenNodeDirectory(const char* text, NodeDirectory* directory);

// 1 when the entry's path contains the node directory text and names a file
// in the node directory, under a name that begins as the node directory's
// made names do (a NodeDir without its trailing separator makes them begin
// with its own name); a path elsewhere that merely contains the text (a
// backup of the node's files, say) does not lie there. Where the node
// directory cannot be looked at, and for an empty text, containing it is
// enough.
[[nodiscard]] int LiesInNodeDirectory(NodeDirectory* directory, const char* path);
