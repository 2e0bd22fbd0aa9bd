#include "collect/net_mail.h"

#include "address/random_name.h"
#include "collect/mail_move.h"
#include "collect/node_path.h"
#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"
#include "xfer/file_ops.h"

#include <cstring>

namespace {

enum : unsigned { PACKET_NAME_SIZE = 13 }; // eight digits, ".PKT", the terminator

// Eight digits and ".PKT": a packet name of KVO's.
int IsPacketName(const char* name, const void*) {
    for (int at = 0; at < 8; ++at) {
        if (name[at] < '0' || name[at] > '9') {
            return 0;
        }
    }
    return std::strcmp(name + 8, ".PKT") == 0;
}

} // namespace

int CollectNetMail(const UserFile& record, WaitingMoves* waiting) {
    char source[OUTBOUND_NAME_SIZE];
    OutboundName(record, "t.", source);
    if (!FileOpensForReading(source)) {
        ConsoleText("No NetMail Found.\n");
        return 1;
    }
    ConsoleText("NetMail Found...");
    char packet[PACKET_NAME_SIZE];
    char destination[NODE_PATH_SIZE];
    if (!FormNodePath(record, "", PACKET_NAME_SIZE - 1, destination, "NetMail")) {
        return 0;
    }
    // A packet with this mail's bytes may be there, placed by a run that ended
    // before the outbound file went.
    if (PlatformFindSameBytes(destination, source, IsPacketName, nullptr, packet, sizeof packet)) {
        AppendText(destination, sizeof destination, packet);
        return FinishEarlierPlacement(record, source, destination, waiting);
    }
    GetRandomName(packet);
    AppendText(packet, sizeof packet, ".PKT");
    AppendText(destination, sizeof destination, packet);
    // Taken is anything at all under the name, readable or not; the next run
    // draws another.
    if (PlatformPathOccupied(destination)) {
        ConsoleText("leaving for now (Dupe FileName)\n");
        return 1;
    }
    return MoveMailToNode(record, source, destination, waiting);
}
