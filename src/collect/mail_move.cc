#include "collect/mail_move.h"

#include "platform/console.h"
#include "platform/files.h"
#include "xfer/file_ops.h"
#include "xfer/xfer_list.h"

namespace {

// Lists the mail's new place; its old one waits for the list to be on stable
// storage. When the list cannot be written, the new place goes instead.
int ListAndWait(const UserFile& record, const char* source, const char* target,
                WaitingMoves* waiting) {
    ConsoleText("Adding ");
    ConsoleText(target);
    ConsoleText(" to Xfer list\n");
    int created = 0;
    APIRET listed = AddToXferList(target, record, &created);
    waiting->ListCreated |= created;
    if (listed == 0) {
        AddWaitingMove(waiting, source, target);
        return 1;
    }
    DosDelete(target);
    SayListNotWritten(listed);
    return 0;
}

} // namespace

int MoveMailToNode(const UserFile& record, const char* source, const char* target,
                   WaitingMoves* waiting) {
    // The placement's directory entry is flushed with the node's other moves.
    return FileMoveStart(source, target, 0) && ListAndWait(record, source, target, waiting);
}

int FinishEarlierPlacement(const UserFile& record, const char* source, const char* placed,
                           WaitingMoves* waiting) {
    ConsoleText("Already in the node directory as ");
    ConsoleText(placed);
    ConsoleText(", not placed again.");
    ConsoleEndLine();
    return ListAndWait(record, source, placed, waiting);
}
