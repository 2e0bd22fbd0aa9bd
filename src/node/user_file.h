// The per-node work record: one per run, read by every step.
#pragma once

enum : unsigned {
    PREFIX_FIELD_SIZE = 150,     // OutboundPrefix, NodeRoot and NodeDir, terminator included
    NODE_NUMBER_FIELD_SIZE = 30, // NodeNumber, terminator included
};

struct UserFile {
    char OutboundPrefix[PREFIX_FIELD_SIZE];  // path prefix of the host's outbound files
    char NodeRoot[PREFIX_FIELD_SIZE];        // directory that holds the node directories
    char NodeNumber[NODE_NUMBER_FIELD_SIZE]; // the node's address text
    char NodeDir[PREFIX_FIELD_SIZE];         // the node's directory below NodeRoot
};
