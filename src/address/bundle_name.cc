#include "address/bundle_name.h"

#include "address/zone_net_node.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/path_tried.h"
#include "text/text_stream.h"
#include "text/trim.h"

#include <cstring>

const char AddressList[] = "\\Morlo\\System\\Addresses";

namespace {

void WriteHex16(char* at, unsigned value) {
    static const char digits[] = "0123456789abcdef";
    for (int index = 3; index >= 0; --index) {
        at[index] = digits[value & 0xF];
        value >>= 4;
    }
}

} // namespace

int GetBundleName(char* name, const char* zone, const char* net, const char* node) {
    TextStream list;
    if (OpenTextStream(AddressList, &list) != 0) {
        ConsoleText("\\Morlo\\System\\Addresses not found.  Please Fix and Restart KVO\n\a");
        SayPathTried(AddressList, 0);
        return 0;
    }
    char line[ADDRESS_LINE_SIZE];
    char hostZone[ADDRESS_PART_SIZE];
    char hostNet[ADDRESS_PART_SIZE];
    char hostNode[ADDRESS_PART_SIZE];
    int chosen = 0;
    for (int first = 1; !chosen && !StreamFailed(&list); first = 0) {
        ReadLine(&list, line, sizeof line);
        if (StreamError(&list) != 0) {
            break; // a line cut short by a read error is no address
        }
        if (first) {
            DropByteOrderMark(line);
        }
        if (!GetZoneNetNode(line, hostZone, hostNet, hostNode)) {
            CloseTextStream(&list);
            return 0;
        }
        chosen = std::strcmp(hostZone, zone) == 0;
        ProbeEndOfFile(&list);
    }
    APIRET unread = StreamError(&list);
    CloseTextStream(&list);
    if (!chosen && unread != 0) {
        // Not a list without the zone: one that could not be read to its end.
        ConsoleText("\\Morlo\\System\\Addresses cannot be read: ");
        ConsoleText(PlatformErrorText(unread));
        ConsoleText(".  Please Fix and Restart KVO\n\a");
        return 0;
    }
    if (!chosen) {
        ConsoleText("Error, No Zone Match Found in Addresses File\a\n");
        return 0;
    }
    WriteHex16(name, AddressValue(hostNet) - AddressValue(net));
    WriteHex16(name + 4, AddressValue(hostNode) - AddressValue(node));
    name[8] = '.';
    name[9] = 0;
    ConsoleText("Binkley Style Name: ");
    ConsoleText(name);
    ConsoleEndLine();
    return 1;
}
