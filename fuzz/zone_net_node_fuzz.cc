// Address splitting over arbitrary texts: it either ends the run with exit
// code -1 or fills three parts of at most 14 characters each.
#include "address/zone_net_node.h"
#include "fuzz_exit.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string address(reinterpret_cast<const char*>(data), size);
    char zone[ADDRESS_PART_SIZE + 1], net[ADDRESS_PART_SIZE + 1], node[ADDRESS_PART_SIZE + 1];
    zone[ADDRESS_PART_SIZE] = net[ADDRESS_PART_SIZE] = node[ADDRESS_PART_SIZE] = 'X';
    int code = RunCatchingExit([&] { GetZoneNetNode(address.c_str(), zone, net, node); });
    if (zone[ADDRESS_PART_SIZE] != 'X' || net[ADDRESS_PART_SIZE] != 'X' ||
        node[ADDRESS_PART_SIZE] != 'X') {
        std::abort(); // written past a field
    }
    if (code == -1 && (std::strlen(zone) == 0 || std::strlen(net) == 0 || std::strlen(node) == 0)) {
        std::abort(); // an empty part was let through
    }
    if (code != -1 && code != 255) {
        std::abort();
    }
    AddressValue(net);
    AddressValue(node);
    return 0;
}
