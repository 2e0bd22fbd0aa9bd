#include "xfer/xfer_list.h"

#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text_stream_no_follow.h"
#include "text/text_writer.h"

#include <cstring>

namespace {

enum : unsigned { APPEND_LINE_SIZE = 300 };

// 1 when some line of the list contains path, read in pieces of 299.
// *unfinished tells whether the last line has no line end.
int ListNames(TextStream* list, const char* path, int* unfinished) {
    char line[APPEND_LINE_SIZE];
    *unfinished = 0;
    ProbeEndOfFile(list);
    while (!StreamFailed(list)) {
        ReadLine(list, line, sizeof line);
        if (std::strstr(line, path) != nullptr) {
            return 1;
        }
        *unfinished = list->State == STREAM_AT_END;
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

namespace {

enum class Look {
    Names,
    Lacks,
    Unreadable,
    BeingWritten, // lacks it, and another program is writing its unfinished last line
};

Look LookForPath(const char* listName, const char* path) {
    TextStream list;
    APIRET opened = OpenTextStreamNoFollow(listName, &list);
    if (opened != 0) {
        return PlatformIsMissing(opened) ? Look::Lacks : Look::Unreadable;
    }
    int unfinished = 0;
    Look look = ListNames(&list, path, &unfinished) ? Look::Names : Look::Lacks;
    if (look == Look::Lacks && StreamError(&list) != 0) {
        look = Look::Unreadable; // it may name the path past what could be read
    }
    // An append would end a line that its writer has not finished.
    if (look == Look::Lacks && unfinished &&
        PlatformWritersNow(list.File, listName) == Writers::Present) {
        look = Look::BeingWritten;
    }
    CloseTextStream(&list);
    return look;
}

APIRET Append(const char* path, const char* listName, int* created) {
    int made = 0;
    APIRET result = AppendPath(path, listName, &made);
    if (created != nullptr) {
        *created = made;
    }
    return result;
}

} // namespace

APIRET AddToXferList(const char* path, const UserFile& record, int* created) {
    char listName[OUTBOUND_NAME_SIZE];
    TransferListName(record, listName);
    switch (LookForPath(listName, path)) {
    case Look::Names:
        return 0;
    case Look::BeingWritten:
        return PlatformCode(CONDITION_BEING_WRITTEN);
    case Look::Lacks:
    case Look::Unreadable:
        break;
    }
    return Append(path, listName, created);
}

int ListMayName(const char* listName, const char* path) {
    return LookForPath(listName, path) != Look::Lacks;
}

APIRET ConfirmInList(const char* path, const char* listName, int* created) {
    switch (LookForPath(listName, path)) {
    case Look::Names:
    case Look::Unreadable:
        return 0;
    case Look::BeingWritten:
        return PlatformCode(CONDITION_BEING_WRITTEN);
    case Look::Lacks:
        break;
    }
    return Append(path, listName, created);
}
