/*
 * Opens a node's transfer list and tells the console when a symbolic link stands there, handing
 * the result code back unchanged.
 */
#include "xfer/send_list_open.h"

#include "platform/console.h"
APIRET OpenSendList(const char* listName, KeptList* list) {
    APIRET opened = OpenKeptList(listName, list);
    if (PlatformIsLink(opened)) {
        ConsoleText("The transfer list ");
        ConsoleText(listName);
        ConsoleText(" is a symbolic link, which KVO does not follow; it stays as it is.\a");
        ConsoleEndLine();
    }
    return opened;
}
