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

namespace {

// The list as read: its lines, in pieces of ADDRESS_LINE_SIZE - 1 characters
// as ReadLine gives them, and what ended the reading. A host has a handful of
// addresses; a longer list is read again for every node.
enum : unsigned { KEPT_LINES = 64 };
struct AddressLines {
    int Read;   // the list was read in this run
    int Kept;   // and all of it is below
    int Opened; // it could be opened
    std::size_t Count;
    APIRET Unread; // the read that failed after the last line, or 0 at the end of the file
    char Lines[KEPT_LINES][ADDRESS_LINE_SIZE]; // last: a short list touches its first page alone
};
AddressLines Kept;

// Reads all of the list into lines; 0 when it holds more than they keep.
int ReadAll(TextStream* list, AddressLines* lines) {
    lines->Count = 0;
    for (; !StreamFailed(list); ProbeEndOfFile(list)) {
        if (lines->Count == KEPT_LINES) {
            return 0;
        }
        ReadLine(list, lines->Lines[lines->Count], ADDRESS_LINE_SIZE);
        if (StreamError(list) != 0) {
            break; // a line cut short by a read error is no address
        }
        ++lines->Count;
    }
    lines->Unread = StreamError(list);
    return 1;
}

// The list, read on the first call of the run; 0 when it is to be read line by
// line as each node needs it.
const AddressLines* KeptList() {
    if (!Kept.Read) {
        TextStream list;
        Kept.Read = 1;
        Kept.Opened = OpenTextStream(AddressList, &list) == 0;
        Kept.Kept = !Kept.Opened || ReadAll(&list, &Kept);
        if (Kept.Opened) {
            CloseTextStream(&list);
        }
    }
    return Kept.Kept ? &Kept : nullptr;
}

// The zone's address among the kept lines, or the first line that does not
// split (1, chosen 0); 0 when a line does not split (said).
int ChooseKept(const AddressLines& lines, const char* zone, char* hostZone, char* hostNet,
               char* hostNode, int* chosen, APIRET* unread) {
    *chosen = 0;
    for (std::size_t at = 0; at < lines.Count && !*chosen; ++at) {
        char line[ADDRESS_LINE_SIZE];
        std::memcpy(line, lines.Lines[at], sizeof line);
        if (at == 0) {
            DropByteOrderMark(line);
        }
        if (!GetZoneNetNode(line, hostZone, hostNet, hostNode)) {
            return 0;
        }
        *chosen = std::strcmp(hostZone, zone) == 0;
    }
    *unread = *chosen ? 0 : lines.Unread;
    return 1;
}

// The same, reading the list line by line as far as needed.
int ChooseRead(TextStream* list, const char* zone, char* hostZone, char* hostNet, char* hostNode,
               int* chosen, APIRET* unread) {
    char line[ADDRESS_LINE_SIZE];
    *chosen = 0;
    for (int first = 1; !*chosen && !StreamFailed(list); first = 0) {
        ReadLine(list, line, sizeof line);
        if (StreamError(list) != 0) {
            break; // a line cut short by a read error is no address
        }
        if (first) {
            DropByteOrderMark(line);
        }
        if (!GetZoneNetNode(line, hostZone, hostNet, hostNode)) {
            return 0;
        }
        *chosen = std::strcmp(hostZone, zone) == 0;
        ProbeEndOfFile(list);
    }
    *unread = StreamError(list);
    return 1;
}

} // namespace

void ForgetAddressList() {
    Kept.Read = 0;
}

int GetBundleName(char* name, const char* zone, const char* net, const char* node) {
    const AddressLines* kept = KeptList();
    TextStream list;
    if (kept != nullptr ? !kept->Opened : OpenTextStream(AddressList, &list) != 0) {
        ConsoleText("\\Morlo\\System\\Addresses not found.  Please Fix and Restart KVO\n\a");
        SayPathTried(AddressList, 0);
        return 0;
    }
    char hostZone[ADDRESS_PART_SIZE];
    char hostNet[ADDRESS_PART_SIZE];
    char hostNode[ADDRESS_PART_SIZE];
    int chosen = 0;
    APIRET unread = 0;
    int split = kept != nullptr
                    ? ChooseKept(*kept, zone, hostZone, hostNet, hostNode, &chosen, &unread)
                    : ChooseRead(&list, zone, hostZone, hostNet, hostNode, &chosen, &unread);
    if (kept == nullptr) {
        CloseTextStream(&list);
    }
    if (!split) {
        return 0;
    }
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
