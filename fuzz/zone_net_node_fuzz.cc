// Address splitting over arbitrary texts: it either refuses the address or
// fills three parts of at most 14 characters each, and which of the two, and
// the parts, must be those of a model of the address rules.
#include "address/zone_net_node.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Zone up to "." or ":", net up to "." or "/", node up to "."; one separator
// is passed over after each part. A part that is empty or longer than 14
// characters refuses the address.
struct Split {
    bool Valid = false;
    std::string Parts[3];
};

Split Model(const std::string& address) {
    const char* const ends[3] = {".:", "./", "."};
    Split split;
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        std::size_t stop = address.find_first_of(ends[part], at);
        if (stop == std::string::npos) {
            stop = address.size();
        }
        split.Parts[part] = address.substr(at, stop - at);
        if (split.Parts[part].empty() || split.Parts[part].size() > ADDRESS_PART_SIZE - 1) {
            return split;
        }
        at = stop < address.size() ? stop + 1 : stop;
    }
    split.Valid = true;
    return split;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string address(reinterpret_cast<const char*>(data), size);
    char zone[ADDRESS_PART_SIZE + 1], net[ADDRESS_PART_SIZE + 1], node[ADDRESS_PART_SIZE + 1];
    zone[ADDRESS_PART_SIZE] = net[ADDRESS_PART_SIZE] = node[ADDRESS_PART_SIZE] = 'X';
    int split = GetZoneNetNode(address.c_str(), zone, net, node);
    if (zone[ADDRESS_PART_SIZE] != 'X' || net[ADDRESS_PART_SIZE] != 'X' ||
        node[ADDRESS_PART_SIZE] != 'X') {
        std::abort(); // written past a field
    }
    if (split && (std::strlen(zone) == 0 || std::strlen(net) == 0 || std::strlen(node) == 0)) {
        std::abort(); // an empty part was let through
    }
    if (split != 0 && split != 1) {
        std::abort();
    }
    Split expected = Model(address.c_str()); // the text ends at its first NUL
    if (expected.Valid != (split == 1)) {
        std::abort(); // refused a valid address, or took an invalid one
    }
    if (expected.Valid &&
        (expected.Parts[0] != zone || expected.Parts[1] != net || expected.Parts[2] != node)) {
        std::abort(); // split in the wrong places
    }
    (void)AddressValue(net); // any part, whatever its value: it must not crash
    (void)AddressValue(node);
    return 0;
}
