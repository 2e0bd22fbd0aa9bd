#include "address/zone_net_node.h"

#include "platform/console.h"

#include <cstring>

namespace {

enum { PART_TOO_LONG = -1 };

// Copies characters until one of ends or the end of the text; returns how many.
int CopyPart(const char** at, const char* ends, char* field) {
    int count = 0;
    while (**at != 0 && std::strchr(ends, **at) == nullptr) {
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

void SkipSeparator(const char** at) {
    if (**at != 0) {
        ++*at;
    }
}

} // namespace

int GetZoneNetNode(const char* address, char* zone, char* net, char* node) {
    const char* at = address;
    int copied = CopyPart(&at, ".:", zone);
    if (copied == 0) {
        return Refuse("Invalid Passed to GetZoneNetNode\a\n");
    }
    if (copied == PART_TOO_LONG) {
        return RefuseTooLong(address);
    }
    SkipSeparator(&at);
    copied = CopyPart(&at, "./", net);
    if (copied == 0) {
        return Refuse("Invalid Passed to GetZoneNetNode\a\n");
    }
    if (copied == PART_TOO_LONG) {
        return RefuseTooLong(address);
    }
    SkipSeparator(&at);
    copied = CopyPart(&at, ".", node);
    if (copied == 0) {
        return Refuse("Invalid Address Passed to GetZoneNetNode\a\n");
    }
    if (copied == PART_TOO_LONG) {
        return RefuseTooLong(address);
    }
    return 1;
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
    return negative ? 0u - value : value;
}
