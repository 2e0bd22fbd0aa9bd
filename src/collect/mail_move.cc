#include "collect/mail_move.h"

#include "platform/console.h"
#include "platform/files.h"
#include "xfer/file_ops.h"
#include "xfer/xfer_list.h"

void MoveMailToNode(const UserFile& record, const char* source, const char* target) {
    if (!FileMoveStart(source, target)) {
        return;
    }
    ConsoleText("Adding ");
    ConsoleText(target);
    ConsoleText(" to Xfer list\n");
    APIRET listed = AddToXferList(target, record);
    if (listed == 0) {
        FileMoveFinish(source, target);
        return;
    }
    DosDelete(target);
    ConsoleText("Cannot write the transfer list: ");
    ConsoleText(PlatformErrorText(listed));
    ConsoleText(" (");
    ConsoleDecimal(listed);
    ConsoleText("); the mail stays where it was.\a");
    ConsoleEndLine();
}
