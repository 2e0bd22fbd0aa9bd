/*
 * Joins a node's record texts into outbound file names and directory paths, and finds where the
 * file name begins in such a path. No separator is added, so the record's own texts decide where
 * the directory ends.
 */
#include "node/node_names.h"

#include "text/text.h"

#include <cctype>
#include <cstring>

void OutboundName(const UserFile& record, const char* kind, char* name) {
    name[0] = 0;
    AppendTextThatFits(name, OUTBOUND_NAME_SIZE, record.OutboundPrefix);
    AppendTextThatFits(name, OUTBOUND_NAME_SIZE, kind);
    AppendTextThatFits(name, OUTBOUND_NAME_SIZE, record.NodeNumber);
}

void TransferListName(const UserFile& record, char* name) {
    OutboundName(record, "h.", name);
}

int JoinNodePath(const UserFile& record, const char* name, std::size_t extra, char* path,
                 std::size_t* length) {
    path[0] = 0;
    *length =
        std::strlen(record.NodeRoot) + std::strlen(record.NodeDir) + std::strlen(name) + extra;
    // The length leaves out the terminator: 249 fits, 250 does not.
    if (*length >= NODE_PATH_SIZE) {
        return 0;
    }
    AppendTextThatFits(path, NODE_PATH_SIZE, record.NodeRoot);
    AppendTextThatFits(path, NODE_PATH_SIZE, record.NodeDir);
    AppendTextThatFits(path, NODE_PATH_SIZE, name);
    return 1;
}

std::size_t NameStartOf(const char* path) {
    // In "C:MAIL\X1" start is 2 after the drive, then 7 after the backslash.
    std::size_t start = std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' ? 2 : 0;
    for (std::size_t at = start; path[at] != 0; ++at) {
        if (path[at] == '\\' || path[at] == '/') {
            start = at + 1;
        }
    }
    return start;
}
