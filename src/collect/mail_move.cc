#include "collect/mail_move.h"

#include "platform/console.h"
#include "platform/files.h"
#include "xfer/file_ops.h"
#include "xfer/xfer_list.h"

namespace {

// Lists the mail's new place; its old one waits for the list to be on stable
// storage. When the list cannot be written, the new place goes instead.
int ListAndWait(const UserFile& record, PlatformTaken* taken, const char* source,
                const char* target, const FileMoving& moving, WaitingMoves* waiting) {
    ConsoleText("Adding ");
    ConsoleText(target);
    ConsoleText(" to Xfer list\n");
    int created = 0;
    int later = 0;
    APIRET listed = AddToXferListOrLater(target, record, &created, &later, &waiting->List);
    waiting->ListCreated |= created;
    if (listed == 0) {
        AddWaitingMove(waiting, source, target, moving, taken, later);
        return 1;
    }
    TakeBackPlacement(target, moving);
    if (PlatformIsBeingWritten(listed)) {
        ConsoleText("The transfer list ends in a line that another program is still writing; ");
        ConsoleText(source);
        ConsoleText(" stays for the next run.");
        ConsoleEndLine();
        return 1;
    }
    SayListNotWritten(listed);
    return 0;
}

} // namespace

TakeOutcome TakeWaitingMail(const char* source, const char* mail, PlatformTaken* taken) {
    APIRET code = 0;
    TakeOutcome outcome = PlatformTake(source, 0, taken, &code);
    if (outcome == TakeOutcome::Failed) {
        ConsoleText(mail);
        ConsoleText(" ");
        ConsoleText(source);
        ConsoleText(" cannot be read: ");
        ConsoleText(PlatformErrorText(code));
        ConsoleText(" (");
        ConsoleDecimal(code);
        ConsoleText("); it stays where it is.\a");
        ConsoleEndLine();
    }
    return outcome;
}

int MoveMailToNode(const UserFile& record, PlatformTaken* taken, const char* source,
                   const char* target, WaitingMoves* waiting, int* nameTaken) {
    *nameTaken = 0;
    // The placement's directory entry is flushed with the node's other moves;
    // a file that appeared under the name meanwhile is nobody's to replace.
    FileMoving moving;
    switch (FileMoveStart(taken, source, target, 0, 0, &moving)) {
    case PlaceResult::Arrived:
        PlatformKeepPlaced(&waiting->NodeNames, target);
        break;
    case PlaceResult::BeingWritten:
        SayBeingWritten(source);
        return 1;
    case PlaceResult::Failed:
        return 0;
    case PlaceResult::NameTaken:
        *nameTaken = 1;
        return 1;
    }
    return ListAndWait(record, taken, source, target, moving, waiting);
}

int FinishEarlierPlacement(const UserFile& record, PlatformTaken* taken, const char* source,
                           const char* placed, WaitingMoves* waiting) {
    ConsoleText("Already in the node directory as ");
    ConsoleText(placed);
    ConsoleText(", not placed again.");
    ConsoleEndLine();
    FileMoving moving;
    moving.Source = taken->Stamp;
    if (PlatformEntryStamp(placed, &moving.Placed.Stamp) != 0) {
        moving.Placed.Stamp = taken->Stamp; // it was found a moment ago; nothing to take back
    }
    moving.Placed.Linked = moving.Placed.Stamp.Identity.Device == taken->Stamp.Identity.Device &&
                           moving.Placed.Stamp.Identity.Number == taken->Stamp.Identity.Number;
    return ListAndWait(record, taken, source, placed, moving, waiting);
}
