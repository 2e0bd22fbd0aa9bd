#include "xfer/xfer_list.h"

#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text_stream_no_follow.h"
#include "text/text_writer.h"

#include <cstring>
#include <utility>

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

void SayWriting(const char* path, const char* listName) {
    ConsoleText("Writing: ");
    ConsoleText(path);
    ConsoleText(" to file ");
    ConsoleText(listName);
    ConsoleEndLine();
}

// Appends, never emptying what is there, not even a list that could not be
// read; the report comes whether or not the open worked.
APIRET AppendPath(const char* path, const char* listName, int* created, int say) {
    TextWriter writer;
    APIRET opened = OpenTextAppend(listName, &writer, created);
    if (say) {
        SayWriting(path, listName);
    }
    if (opened != 0) {
        return opened;
    }
    WriteTextLine(&writer, path);
    return CloseTextWriter(&writer, 0);
}

enum class Look {
    Names,
    Lacks,
    Unreadable,
    BeingWritten, // lacks it, and another program is writing its unfinished last line
    Unseen,       // not looked at through the list opened to be appended to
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

// The same look through the list opened to be appended to, which is read
// from its start: Unseen where that cannot tell, as for a list opened for
// writing only, a read that failed, or a last line without its end, whose
// writers only a look without a writer of KVO's own can tell.
Look LookThrough(PlatformFile* file, const char* path) {
    TextStream list;
    list.File = std::move(*file);
    StartTextStream(&list);
    int unfinished = 0;
    Look look = ListNames(&list, path, &unfinished) ? Look::Names : Look::Lacks;
    if (look == Look::Lacks && (StreamError(&list) != 0 || unfinished)) {
        look = Look::Unseen;
    }
    *file = std::move(list.File);
    return look;
}

APIRET Append(const char* path, const char* listName, int* created, int say) {
    int made = 0;
    APIRET result = AppendPath(path, listName, &made, say);
    if (created != nullptr) {
        *created = made;
    }
    return result;
}

// 1 when the look calls for an append; else *result is what comes back.
int CallsForAppend(Look look, int confirm, APIRET* result) {
    *result = 0;
    switch (look) {
    case Look::Names:
        return 0;
    case Look::Unreadable:
        return !confirm; // a list that cannot be read is trusted to hold what was appended
    case Look::BeingWritten:
        *result = PlatformCode(CONDITION_BEING_WRITTEN);
        return 0;
    case Look::Lacks:
    case Look::Unseen:
        break;
    }
    return 1;
}

// Looks for path in the list and appends it where the list lacks it. The
// list is opened once for both where it can be (it is made then when
// missing); otherwise it is looked at and appended to as two opens of it.
APIRET LookAndAppend(const char* path, const char* listName, int confirm, int* created,
                     int say = 1) {
    TextWriter writer;
    int made = 0;
    APIRET opened = OpenTextAppendOnly(listName, &writer, &made);
    Look look = opened != 0 ? Look::Unseen : made ? Look::Lacks : LookThrough(&writer.File, path);
    APIRET result = 0;
    if (look == Look::Unseen) {
        PlatformDiscard(&writer.File); // nothing was written through it
        return CallsForAppend(LookForPath(listName, path), confirm, &result)
                   ? Append(path, listName, created, say)
                   : result;
    }
    if (!CallsForAppend(look, confirm, &result)) {
        PlatformDiscard(&writer.File);
        return result;
    }
    if (created != nullptr) {
        *created = made;
    }
    APIRET started = StartTextAppend(&writer);
    if (say) {
        SayWriting(path, listName);
    }
    if (started != 0) {
        return started;
    }
    WriteTextLine(&writer, path);
    return CloseTextWriter(&writer, 0);
}

} // namespace

APIRET AddToXferList(const char* path, const UserFile& record, int* created) {
    char listName[OUTBOUND_NAME_SIZE];
    TransferListName(record, listName);
    return LookAndAppend(path, listName, 0, created);
}

APIRET AddToXferListOrLater(const char* path, const UserFile& record, int* created, int* later,
                            KeptList* kept) {
    *later = 0;
    char listName[OUTBOUND_NAME_SIZE];
    TransferListName(record, listName);
    // One read of the list serves the look; the append waits for the
    // rewrite that follows, where the list is plain to read.
    if (OpenKeptList(listName, kept) == 0) {
        int unfinished = 0;
        int names = ListNames(&kept->Stream, path, &unfinished);
        int whole = StreamError(&kept->Stream) == 0;
        EndListLook(kept);
        if (whole && names) {
            return 0;
        }
        if (whole && !unfinished) {
            SayWriting(path, listName);
            *later = 1;
            return 0;
        }
    }
    CloseKeptList(kept); // an append waits to have the file alone
    return LookAndAppend(path, listName, 0, created);
}

int ListMayName(const char* listName, const char* path) {
    return LookForPath(listName, path) != Look::Lacks;
}

APIRET ConfirmInList(const char* path, const char* listName, int* created, int appended) {
    return LookAndAppend(path, listName, appended, created, appended);
}
