#include "xfer/send_list_open.h"

#include "platform/console.h"
#include "text/text_stream_no_follow.h"

APIRET OpenSendList(const char* listName, TextStream* list) {
    APIRET opened = OpenTextStreamNoFollow(listName, list);
    if (PlatformIsLink(opened)) {
        ConsoleText("The transfer list ");
        ConsoleText(listName);
        ConsoleText(" is a symbolic link, which KVO does not follow; it stays as it is.\a");
        ConsoleEndLine();
    }
    return opened;
}
