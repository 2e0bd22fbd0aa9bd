/*
 * Forms a path through JoinNodePath and, when it does not fit, reports the length it would have
 * needed, which is set on failure too.
 */
#include "collect/node_path.h"

#include "platform/console.h"

int FormNodePath(const UserFile& record, const char* name, std::size_t extra, char* path,
                 const char* mail) {
    std::size_t length = 0;
    if (JoinNodePath(record, name, extra, path, &length)) {
        return 1;
    }
    ConsoleText("Path in the node directory would be ");
    ConsoleDecimal(length);
    ConsoleText(" characters long, more than 249; ");
    ConsoleText(mail);
    ConsoleText(" left in place.\a");
    ConsoleEndLine();
    return 0;
}
