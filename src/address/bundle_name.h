// The base of a node's echomail bundle name.
#pragma once

enum : unsigned { BUNDLE_BASE_SIZE = 10 }; // eight hex digits, a dot, the terminator

// The host's own addresses, one a line; read in lines of up to 199 characters.
extern const char AddressList[];
enum : unsigned { ADDRESS_LINE_SIZE = 200 };

// Finds the host's own address in the node's zone in \Morlo\System\Addresses
// and writes the net and node differences (host minus node, modulo 65536) as
// "%04hx%04hx." into name; logs it and returns 1. Any failure is reported,
// and 0 returned: the run must end then (exit code -1). The list is read on
// the first call and kept for the calls that follow.
[[nodiscard]] int GetBundleName(char* name, const char* zone, const char* net, const char* node);

// Lets the next GetBundleName read the list afresh: a walk of the node list
// starts with it, so that each run reads the list once.
void ForgetAddressList();
