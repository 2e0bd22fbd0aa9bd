/*
 * Cuts an address text into zone, net and node with one cursor that only moves forward, and reads
 * the number in a part. SplitZoneNetNode does the cutting and reports through its result alone;
 * GetZoneNetNode wraps it and turns each failure into a console message. The parts are not checked
 * for digits.
 */
#include "address/zone_net_node.h"

#include "platform/console.h"

#include <cstring>

namespace {

enum { PART_TOO_LONG = -1 };

// Copies characters until one of ends or the end of the text; returns how many.
int CopyPart(const char** at, const char* ends, char* field) {
    int count = 0;
    while (**at != 0 && std::strchr(ends, **at) == nullptr) {
        // Tested before storing, so a fifteenth character is refused and the field still ends in a
        // terminator.
        if (count == ADDRESS_PART_SIZE - 1) {
            field[count] = 0;
            return PART_TOO_LONG;
        }
        field[count++] = *(*at)++;
    }
    field[count] = 0;
    return count;
}

int Refuse(const char* message) {
    ConsoleText(message);
    return 0;
}

int RefuseTooLong(const char* address) {
    ConsoleText("Address Part Too Long in \"");
    ConsoleText(address);
    ConsoleText("\": at most 14 characters fit\a\n");
    return 0;
}

// Stays on the terminator, so that "12" without a net gives an empty part instead of a read past
// the end.
void SkipSeparator(const char** at) {
    if (**at != 0) {
        ++*at;
    }
}

} // namespace

int SplitZoneNetNode(const char* address, char* zone, char* net, char* node) {
    const char* at = address;
    struct Part {
        const char* Ends;
        char* Field;
    };
    // "1:234/56.7" gives "1", "234" and "56"; the node ends at the dot, and the rest is not read.
    const Part parts[3] = {{".:", zone}, {"./", net}, {".", node}};
    for (int index = 0; index < 3; ++index) {
        if (index > 0) {
            SkipSeparator(&at);
        }
        int copied = CopyPart(&at, parts[index].Ends, parts[index].Field);
        if (copied == 0) {
            return index < 2 ? ADDRESS_PART_EMPTY : ADDRESS_NODE_EMPTY;
        }
        if (copied == PART_TOO_LONG) {
            return ADDRESS_PART_TOO_LONG;
        }
    }
    return ADDRESS_SPLIT;
}

int GetZoneNetNode(const char* address, char* zone, char* net, char* node) {
    switch (SplitZoneNetNode(address, zone, net, node)) {
    case ADDRESS_PART_EMPTY:
        return Refuse("Invalid Passed to GetZoneNetNode\a\n");
    case ADDRESS_NODE_EMPTY:
        return Refuse("Invalid Address Passed to GetZoneNetNode\a\n");
    case ADDRESS_PART_TOO_LONG:
        return RefuseTooLong(address);
    default:
        return 1;
    }
}

unsigned AddressValue(const char* part) {
    while (*part == ' ' || (*part >= '\t' && *part <= '\r')) {
        ++part;
    }
    int negative = *part == '-';
    if (*part == '-' || *part == '+') {
        ++part;
    }
    unsigned value = 0;
    for (; *part >= '0' && *part <= '9'; ++part) {
        value = value * 10u + static_cast<unsigned>(*part - '0');
    }
    // Unsigned wrap keeps the low 16 bits right: "-1" gives 4294967295, whose low 16 bits are
    // 65535.
    return negative ? 0u - value : value;
}
