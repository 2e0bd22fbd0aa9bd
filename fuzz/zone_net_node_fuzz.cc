// Address splitting over arbitrary texts: it either refuses the address or
// fills three parts of at most 14 characters each.
#include "address/zone_net_node.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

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
    AddressValue(net);
    AddressValue(node);
    return 0;
}
