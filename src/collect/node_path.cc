#include "collect/node_path.h"

#include "platform/console.h"
#include "run/text.h"

#include <cstring>

int FormNodePath(const UserFile& record, const char* name, std::size_t extra, char* path,
                 const char* mail) {
    path[0] = 0;
    std::size_t length =
        std::strlen(record.NodeRoot) + std::strlen(record.NodeDir) + std::strlen(name) + extra;
    if (length < NODE_PATH_SIZE) {
        AppendText(path, NODE_PATH_SIZE, record.NodeRoot);
        AppendText(path, NODE_PATH_SIZE, record.NodeDir);
        AppendText(path, NODE_PATH_SIZE, name);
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
