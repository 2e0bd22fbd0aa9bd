#include "collect/echo_mail.h"

#include "address/bundle_name.h"
#include "address/day_code.h"
#include "address/zone_net_node.h"
#include "collect/bundle_sequence.h"
#include "collect/mail_move.h"
#include "collect/node_path.h"
#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"
#include "xfer/file_ops.h"

#include <cstring>

namespace {

enum : unsigned { BUNDLE_NAME_SIZE = 13 }; // base name, day code, sequence character

// A bundle name of this base name and day: it and one sequence character.
int IsBundleOf(const char* name, const void* context) {
    const char* bundle = static_cast<const char*>(context);
    std::size_t length = std::strlen(bundle);
    if (std::strncmp(name, bundle, length) != 0 || name[length] == 0 || name[length + 1] != 0) {
        return 0;
    }
    for (char sequence = NextSequence(0); sequence != 0; sequence = NextSequence(sequence)) {
        if (name[length] == sequence) {
            return 1;
        }
    }
    return 0;
}

// A bundle of this base name that is already this mail, placed by a run that
// ended before the outbound file went: 1 with its path in earlier. Any
// sequence character may hold it, since the node may have fetched and removed
// the bundles before it meanwhile; one look at the directory's listing finds
// it, where trying every name would cost dozens of opens for each mail.
// The name may be longer than a bundle name: see NameStartOf.
int FindEarlierBundle(const char* source, const char* candidate, char* earlier) {
    CopyText(earlier, NODE_PATH_SIZE, candidate);
    char* name = earlier + NameStartOf(earlier);
    char bundle[NODE_PATH_SIZE];
    CopyText(bundle, sizeof bundle, name);
    bundle[std::strlen(bundle) - 1] = 0; // the sequence character
    char found[NODE_PATH_SIZE];
    *name = 0;
    if (!PlatformFindSameBytes(earlier, source, IsBundleOf, bundle, found, sizeof found)) {
        return 0;
    }
    AppendText(earlier, NODE_PATH_SIZE, found);
    return 1;
}

} // namespace

int CollectEchoMail(const UserFile& record, WaitingMoves* waiting) {
    char source[OUTBOUND_NAME_SIZE];
    OutboundName(record, "a.", source);
    char day[DAY_CODE_SIZE + 1];
    char zone[ADDRESS_PART_SIZE];
    char net[ADDRESS_PART_SIZE];
    char node[ADDRESS_PART_SIZE];
    char bundle[BUNDLE_NAME_SIZE];
    if (!GetDayCode(day) || !GetZoneNetNode(record.NodeNumber, zone, net, node) ||
        !GetBundleName(bundle, zone, net, node)) {
        return STEP_FATAL;
    }
    AppendText(bundle, sizeof bundle, day);
    TakenFile taken;
    switch (TakeWaitingMail(source, "EchoMail", &taken.Taken)) {
    case TakeOutcome::Missing:
        ConsoleText("No EchoMail Found for ");
        ConsoleText(net);
        ConsoleText("/");
        ConsoleText(node);
        ConsoleText(".");
        ConsoleEndLine();
        return STEP_HANDLED;
    case TakeOutcome::Failed:
        return STEP_LEFT;
    case TakeOutcome::BeingWritten:
        ConsoleText("EchoMail Found...");
        SayBeingWritten(source);
        return STEP_HANDLED;
    case TakeOutcome::Taken:
        break;
    }
    ConsoleText("EchoMail Found...");
    char candidate[NODE_PATH_SIZE];
    if (!FormNodePath(record, bundle, 1, candidate, "EchoMail")) {
        return STEP_LEFT;
    }
    if (!TakeFreeSequence(record.NodeNumber, candidate)) {
        return STEP_LEFT;
    }
    char earlier[NODE_PATH_SIZE];
    int handled = FindEarlierBundle(source, candidate, earlier)
                      ? FinishEarlierPlacement(record, &taken.Taken, source, earlier, waiting)
                      : MoveMailToNode(record, &taken.Taken, source, candidate, waiting);
    return handled ? STEP_HANDLED : STEP_LEFT;
}
