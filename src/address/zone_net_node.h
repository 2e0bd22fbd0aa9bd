// Splitting an address text (zone, net, node, and an ignored point).
#pragma once

enum : unsigned { ADDRESS_PART_SIZE = 15 }; // 14 characters and the terminator

// Splits address into zone (up to "." or ":"), net (up to "." or "/") and node
// (up to "."), each into a field of ADDRESS_PART_SIZE characters. Returns 1;
// an empty part or one too long for its field is reported, and 0 returned:
// the run must end then (exit code -1).
[[nodiscard]] int GetZoneNetNode(const char* address, char* zone, char* net, char* node);

enum : int {
    ADDRESS_SPLIT = 0,
    ADDRESS_PART_EMPTY = 1,    // the zone or the net is empty
    ADDRESS_NODE_EMPTY = 2,    // the node is empty
    ADDRESS_PART_TOO_LONG = 3, // a part has more than 14 characters
};

// The same split without a word on the console: which rule, if any, failed.
[[nodiscard]] int SplitZoneNetNode(const char* address, char* zone, char* net, char* node);

// The number at the start of a net or node part: leading white space, one
// optional sign, then decimal digits up to the first other character; 0 when
// there are none. Kept modulo 2^32, which keeps every low 16 bits exact.
[[nodiscard]] unsigned AddressValue(const char* part);
