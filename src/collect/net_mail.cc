#include "collect/net_mail.h"

#include "address/random_name.h"
#include "collect/mail_move.h"
#include "collect/node_path.h"
#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"
#include "xfer/file_ops.h"

namespace {

enum : unsigned { PACKET_NAME_SIZE = 13 }; // eight digits, ".PKT", the terminator

} // namespace

void CollectNetMail(const UserFile& record) {
    char source[OUTBOUND_NAME_SIZE];
    OutboundName(record, "t.", source);
    if (!FileOpensForReading(source)) {
        ConsoleText("No NetMail Found.\n");
        return;
    }
    ConsoleText("NetMail Found...");
    char packet[PACKET_NAME_SIZE];
    char destination[NODE_PATH_SIZE];
    if (!FormNodePath(record, "", PACKET_NAME_SIZE - 1, destination, "NetMail")) {
        return;
    }
    GetRandomName(packet);
    AppendText(packet, sizeof packet, ".PKT");
    AppendText(destination, sizeof destination, packet);
    // Taken is anything at all under the name, readable or not.
    if (PlatformPathOccupied(destination)) {
        ConsoleText("leaving for now (Dupe FileName)\n");
        return;
    }
    MoveMailToNode(record, source, destination);
}
