#include "collect/mail_move.h"

#include "platform/console.h"
#include "platform/files.h"
#include "xfer/file_ops.h"
#include "xfer/xfer_list.h"

namespace {

// Lists the mail's new place, then deletes its old one; when the list cannot
// be written, the new place goes instead. 1 when both went as they should.
int ListAndFinish(const UserFile& record, const char* source, const char* target) {
    ConsoleText("Adding ");
    ConsoleText(target);
    ConsoleText(" to Xfer list\n");
    APIRET listed = AddToXferList(target, record);
    if (listed == 0) {
        return FileMoveFinish(source, target);
    }
    DosDelete(target);
    ConsoleText("Cannot write the transfer list: ");
    ConsoleText(PlatformErrorText(listed));
    ConsoleText(" (");
    ConsoleDecimal(listed);
    ConsoleText("); the mail stays where it was.\a");
    ConsoleEndLine();
    return 0;
}

} // namespace

int MoveMailToNode(const UserFile& record, const char* source, const char* target) {
    return FileMoveStart(source, target) && ListAndFinish(record, source, target);
}

int FinishEarlierPlacement(const UserFile& record, const char* source, const char* placed) {
    ConsoleText("Already in the node directory as ");
    ConsoleText(placed);
    ConsoleText(", not placed again.");
    ConsoleEndLine();
    return ListAndFinish(record, source, placed);
}
