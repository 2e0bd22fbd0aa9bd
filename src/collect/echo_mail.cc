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
#include "platform/listing.h"
#include "platform/taken_file.h"
#include "text/text.h"
#include "xfer/file_ops.h"

#include <cstring>

namespace {

enum : unsigned { BUNDLE_NAME_SIZE = 13 }; // base name, day code, sequence character
enum : int { NAME_ATTEMPTS = 3 };          // names that other programs take while one is chosen

// A bundle name of this base name, of any day and any sequence character: a
// run that stopped before the outbound file went may have placed this mail
// on another day, and under a character of an older order.
int IsBundleOf(const char* name, const void* context) {
    const char* base = static_cast<const char*>(context);
    std::size_t length = std::strlen(base);
    return std::strncmp(name, base, length) == 0 && IsDayCode(name + length) &&
           name[length + 2] != 0 && name[length + 3] == 0;
}

// This mail placed already, by a run that ended before the outbound file
// went: 1 with its path in earlier. The name may be longer than a bundle
// name: see NameStartOf.
int FindEarlierBundle(const PlatformTaken& taken, const char* candidate, char* earlier,
                      PlatformNames* names) {
    CopyTextThatFits(earlier, NODE_PATH_SIZE, candidate);
    char* name = earlier + NameStartOf(earlier);
    char base[NODE_PATH_SIZE];
    CopyTextThatFits(base, sizeof base, name);
    base[std::strlen(base) - 2] = 0; // the day code
    char found[NODE_PATH_SIZE];
    *name = 0;
    if (!PlatformFindPlacement(earlier, taken, IsBundleOf, base, found, sizeof found, names)) {
        return 0;
    }
    AppendTextThatFits(earlier, NODE_PATH_SIZE, found);
    return 1;
}

} // namespace

StepOutcome CollectEchoMail(const UserFile& record, WaitingMoves* waiting) {
    char source[OUTBOUND_NAME_SIZE];
    OutboundName(record, "a.", source);
    char day[DAY_CODE_SIZE + 1];
    char zone[ADDRESS_PART_SIZE];
    char net[ADDRESS_PART_SIZE];
    char node[ADDRESS_PART_SIZE];
    char bundle[BUNDLE_NAME_SIZE];
    if (!GetDayCode(day) || !GetZoneNetNode(record.NodeNumber, zone, net, node) ||
        !GetBundleName(bundle, zone, net, node)) {
        return StepOutcome::Fatal;
    }
    AppendTextThatFits(bundle, sizeof bundle, day);
    TakenFile taken;
    switch (TakeWaitingMail(source, "EchoMail", &taken.Taken)) {
    case TakeOutcome::Missing:
        ConsoleText("No EchoMail Found for ");
        ConsoleText(net);
        ConsoleText("/");
        ConsoleText(node);
        ConsoleText(".");
        ConsoleEndLine();
        return StepOutcome::Handled;
    case TakeOutcome::Failed:
        return StepOutcome::Left;
    case TakeOutcome::BeingWritten:
        ConsoleText("EchoMail Found...");
        SayBeingWritten(source);
        return StepOutcome::Handled;
    case TakeOutcome::Taken:
        break;
    }
    ConsoleText("EchoMail Found...");
    char candidate[NODE_PATH_SIZE];
    if (!FormNodePath(record, bundle, 1, candidate, "EchoMail")) {
        return StepOutcome::Left;
    }
    char earlier[NODE_PATH_SIZE];
    if (FindEarlierBundle(taken.Taken, candidate, earlier, &waiting->NodeNames)) {
        return FinishEarlierPlacement(record, &taken.Taken, source, earlier, waiting)
                   ? StepOutcome::Handled
                   : StepOutcome::Left;
    }
    // A name that another program takes between the look and the move counts
    // as taken, and the next free one serves.
    char base[NODE_PATH_SIZE];
    CopyTextThatFits(base, sizeof base, candidate);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        CopyTextThatFits(candidate, sizeof candidate, base);
        if (!TakeFreeSequence(record.NodeNumber, candidate, &waiting->NodeNames)) {
            return StepOutcome::Left;
        }
        int nameTaken = 0;
        if (!MoveMailToNode(record, &taken.Taken, source, candidate, waiting, &nameTaken)) {
            return StepOutcome::Left;
        }
        if (!nameTaken) {
            return StepOutcome::Handled;
        }
        PlatformKeepPlaced(&waiting->NodeNames, candidate);
    }
    ConsoleText("The bundle names were taken by another program as they were chosen; EchoMail "
                "left in place.\a");
    ConsoleEndLine();
    return StepOutcome::Left;
}
