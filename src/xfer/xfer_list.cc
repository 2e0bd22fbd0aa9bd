#include "xfer/xfer_list.h"

#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text_stream.h"
#include "text/text_writer.h"

#include <cstring>

namespace {

enum : unsigned { APPEND_LINE_SIZE = 300 };

// 1 when some line of the list contains path, read in pieces of 299.
int ListNames(TextStream* list, const char* path) {
    char line[APPEND_LINE_SIZE];
    ProbeEndOfFile(list);
    while (!StreamFailed(list)) {
        ReadLine(list, line, sizeof line);
        if (std::strstr(line, path) != nullptr) {
            return 1;
        }
        ProbeEndOfFile(list);
    }
    return 0;
}

// Appends, never emptying what is there, not even a list that could not be
// read; the report comes whether or not the open worked.
APIRET AppendPath(const char* path, const char* listName, int* created) {
    TextWriter writer;
    APIRET opened = OpenTextAppend(listName, &writer, created);
    ConsoleText("Writing: ");
    ConsoleText(path);
    ConsoleText(" to file ");
    ConsoleText(listName);
    ConsoleEndLine();
    if (opened != 0) {
        return opened;
    }
    WriteTextLine(&writer, path);
    return CloseTextWriter(&writer, 0);
}

} // namespace

APIRET AddToXferList(const char* path, const UserFile& record, int* created) {
    int made = 0;
    char listName[OUTBOUND_NAME_SIZE];
    TransferListName(record, listName);
    TextStream list;
    if (OpenTextStream(listName, &list) == 0) {
        int named = ListNames(&list, path);
        CloseTextStream(&list);
        if (named) {
            return 0;
        }
    }
    APIRET result = AppendPath(path, listName, &made);
    if (created != nullptr) {
        *created = made;
    }
    return result;
}
