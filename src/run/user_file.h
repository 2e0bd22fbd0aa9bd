// The per-node work record: one per run, and a copy for every step.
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

enum : unsigned { OUTBOUND_NAME_SIZE = 250 };

// The name of one of the node's outbound files: OutboundPrefix, the kind text
// ("a." echomail, "t." netmail, "h." transfer list) and NodeNumber, joined as
// they stand. With the record's field sizes it always fits.
void OutboundName(const UserFile& record, const char* kind, char* name);
