#include "collect/node_path.h"

#include "platform/console.h"

#include <cctype>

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

std::size_t NameStartOf(const char* path) {
    std::size_t start = std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' ? 2 : 0;
    for (std::size_t at = start; path[at] != 0; ++at) {
        if (path[at] == '\\' || path[at] == '/') {
            start = at + 1;
        }
    }
    return start;
}
