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

// The text that context points to, eight digits and ".PKT": the name of a
// packet of KVO's in the node directory, the text being what the node
// directory text adds to the name (see NameStartOf), mostly nothing.
int IsPacketName(const char* name, const void* context) {
    const char* prefix = static_cast<const char*>(context);
    std::size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0) {
        return 0;
    }
    name += length;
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
    TakenFile taken;
    switch (TakeWaitingMail(source, "NetMail", &taken.Taken)) {
    case TakeOutcome::Missing:
        ConsoleText("No NetMail Found.\n");
        return 1;
    case TakeOutcome::Failed:
        return 0;
    case TakeOutcome::BeingWritten:
        ConsoleText("NetMail Found...");
        SayBeingWritten(source);
        return 1;
    case TakeOutcome::Taken:
        break;
    }
    ConsoleText("NetMail Found...");
    char packet[PACKET_NAME_SIZE];
    char destination[NODE_PATH_SIZE];
    if (!FormNodePath(record, "", PACKET_NAME_SIZE - 1, destination, "NetMail")) {
        return 0;
    }
    // This mail may be there as a packet, placed by a run that ended before
    // the outbound file went.
    char directory[NODE_PATH_SIZE];
    CopyTextThatFits(directory, sizeof directory, destination);
    std::size_t start = NameStartOf(directory);
    directory[start] = 0;
    char earlier[NODE_PATH_SIZE];
    if (PlatformFindPlacement(directory, taken.Taken, IsPacketName, destination + start, earlier,
                              sizeof earlier, &waiting->NodeNames)) {
        AppendTextThatFits(directory, sizeof directory, earlier);
        return FinishEarlierPlacement(record, &taken.Taken, source, directory, waiting);
    }
    GetRandomName(packet);
    AppendTextThatFits(packet, sizeof packet, ".PKT");
    AppendTextThatFits(destination, sizeof destination, packet);
    // Taken is anything at all under the name, readable or not, which the
    // move tells by itself; the next run draws another.
    int nameTaken = 0;
    int moved = MoveMailToNode(record, &taken.Taken, source, destination, waiting, &nameTaken);
    if (nameTaken) {
        ConsoleText("leaving for now (Dupe FileName)\n");
    }
    return moved;
}
