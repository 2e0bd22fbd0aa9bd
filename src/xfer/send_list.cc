#include "xfer/send_list.h"

#include "address/random_name.h"
#include "node/node_names.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"
#include "text/text_writer.h"
#include "xfer/file_ops.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

enum : unsigned {
    LIST_LINE_SIZE = 250,
    BASE_NAME_SIZE = 100,
    TEMPORARY_NAME_SIZE = 15,
    TEMPORARY_ATTEMPTS = 20,
};

const char DeleteMark = '^';

BeforeListReplaced Hook = nullptr;

struct Validation {
    const char* NodeDir;   // the node directory text: NodeRoot followed by NodeDir
    const char* Temporary; // the new list's name
    TextWriter* NewList;   // the new list, as far as it is written
    // Marked files placed in the node directory, whose old place is deleted
    // only once the rewritten list names the new one: source, then made path.
    std::vector<std::pair<std::string, std::string>> Moving;
};

void SayLine(const char* text, const char* more) {
    ConsoleText(text);
    ConsoleText(more);
    ConsoleEndLine();
}

void SayFailure(const char* what, const char* name, APIRET code, const char* outcome) {
    ConsoleText(what);
    ConsoleText(name);
    ConsoleText(": ");
    ConsoleText(PlatformErrorText(code));
    ConsoleText(" (");
    ConsoleDecimal(code);
    ConsoleText("); ");
    ConsoleText(outcome);
    ConsoleEndLine();
}

// The list splits at backslashes only, but the file system also at slashes:
// such a base name would lead out of the node directory.
int LeavesDirectory(const char* base) {
    return std::strchr(base, '/') != nullptr;
}

// 1 when the made path is a file that an earlier entry of this validation kept
// or brought in, that is, one that a line of the new list names already. Only
// a made path that exists needs the look, and that is rare.
int NamedByNewList(const Validation* validation, const char* made) {
    PlatformIdentity wanted;
    if (PlatformEntryIdentity(made, &wanted) != 0) {
        return 0;
    }
    TextStream written;
    if (FlushTextWriter(validation->NewList) != 0 ||
        OpenTextStream(validation->Temporary, &written) != 0) {
        return 1; // cannot tell: the name counts as taken
    }
    int named = 0;
    char line[LIST_LINE_SIZE];
    for (ProbeEndOfFile(&written); !named && !StreamFailed(&written); ProbeEndOfFile(&written)) {
        ReadLine(&written, line, sizeof line);
        PlatformIdentity identity;
        const char* path = line[0] == DeleteMark ? line + 1 : line;
        named = PlatformEntryIdentity(path, &identity) == 0 && identity.Device == wanted.Device &&
                identity.Number == wanted.Number;
    }
    CloseTextStream(&written);
    return named;
}

// Brings a listed file into the node directory. Returns 1 with the marked made
// path in entry when the file is there now; 0 when the entry is to be written
// back as it was read.
int BringIn(Validation* validation, const char* path, int status, char* entry) {
    char base[BASE_NAME_SIZE];
    if (!TakeBaseName(path, base, sizeof base)) {
        SayLine("Base name longer than 99 characters, not brought in: ", path);
        return 0;
    }
    if (LeavesDirectory(base)) {
        SayLine("Base name would leave the node directory, not brought in: ", path);
        return 0;
    }
    entry[0] = DeleteMark;
    entry[1] = 0;
    if (!AppendText(entry, LIST_LINE_SIZE, validation->NodeDir) ||
        !AppendText(entry, LIST_LINE_SIZE, base)) {
        SayLine("Path in the node directory would be longer than 248 characters, not brought in: ",
                path);
        return 0;
    }
    const char* made = entry + 1;
    if (NamedByNewList(validation, made)) {
        SayLine("Name taken by an earlier entry, left for a later run: ", path);
        return 0;
    }
    int arrived = status == 1 ? FileMoveStart(path, made) : FileCopy(path, made) == 0;
    if (arrived && status == 1) {
        validation->Moving.emplace_back(path, made);
    }
    // A copy refused because the made path is the listed file itself: it is there.
    return arrived || PlatformSameFile(path, made);
}

// Gives an entry of the node directory its one leading mark, where it fits.
void MarkEntry(char* entry) {
    if (entry[0] == DeleteMark) {
        return;
    }
    std::size_t length = std::strlen(entry);
    if (length + 1 >= LIST_LINE_SIZE) {
        SayLine("Entry too long for the delete mark, kept without it: ", entry);
        return;
    }
    std::memmove(entry + 1, entry, length + 1);
    entry[0] = DeleteMark;
}

void HandleEntry(Validation* validation, const char* line) {
    int marked = line[0] == DeleteMark;
    const char* path = marked ? line + 1 : line;
    int status = 0;
    if (marked) {
        status = FileExists(path);
        ConsoleText("File: ");
        ConsoleText(path);
        ConsoleText(" is marked for delete. Status:  ");
        ConsoleDecimal(static_cast<unsigned>(status));
        ConsoleEndLine();
    }
    if (status == 0 && !FileExists(path)) {
        ConsoleText("Removing ");
        ConsoleText(path);
        ConsoleText(" from the Xfer List\n");
        return;
    }
    char entry[LIST_LINE_SIZE];
    if (std::strstr(path, validation->NodeDir) != nullptr) {
        CopyText(entry, sizeof entry, line);
        MarkEntry(entry);
    } else if (!BringIn(validation, path, status, entry)) {
        CopyText(entry, sizeof entry, line);
    }
    ConsoleText("Adding ");
    ConsoleText(entry);
    ConsoleText(" to the Xfer List\n");
    WriteTextLine(validation->NewList, entry);
}

// Creates the temporary list under a name that nobody uses; draws anew, a
// bounded number of times, while the drawn name is taken.
APIRET CreateTemporaryList(char* name, TextWriter* temporary) {
    APIRET result = 0;
    for (unsigned attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        if (attempt > 0) {
            DosSleep(1); // the names follow the millisecond counter
            GetRandomName(name);
            AppendText(name, TEMPORARY_NAME_SIZE, ".tmp");
        }
        result = CreateTextFile(name, temporary);
        if (!PlatformIsNameTaken(result)) {
            return result;
        }
    }
    return result;
}

// Looks at the list again. When it still begins with the bytes that were
// read, whatever has been appended since is carried into the temporary list
// as whole lines, and 1 is returned; 0 when someone replaced or shortened it.
int CarryOverAppended(const char* listName, std::uint64_t readCount, std::uint64_t readHash,
                      TextWriter* temporary) {
    PlatformFile list;
    if (PlatformOpenRead(listName, &list) != 0) {
        return 0;
    }
    unsigned char buffer[8192];
    std::uint64_t hash = HASH_START;
    std::uint64_t seen = 0;
    std::size_t got = 1;
    while (seen < readCount && got > 0) {
        std::uint64_t want = readCount - seen < sizeof buffer ? readCount - seen : sizeof buffer;
        PlatformRead(list, buffer, static_cast<std::size_t>(want), &got);
        hash = HashBytes(hash, buffer, got);
        seen += got;
    }
    int unchanged = seen == readCount && hash == readHash;
    int last = '\n';
    int heldControlZ = 0; // a Ctrl-Z is dropped when it turns out to be the last byte
    while (unchanged && PlatformRead(list, buffer, sizeof buffer, &got) == 0 && got > 0) {
        if (heldControlZ) {
            WriteTextBytes(temporary, "\x1a", 1);
            last = 0x1A;
        }
        heldControlZ = buffer[got - 1] == 0x1A;
        std::size_t take = got - (heldControlZ ? 1 : 0);
        if (take > 0) {
            WriteTextBytes(temporary, buffer, take);
            last = buffer[take - 1];
        }
    }
    if (unchanged && last != '\n') {
        WriteTextBytes(temporary, "\r\n", 2);
    }
    PlatformClose(&list);
    return unchanged;
}

// The moves end once the list names the files' new places, on stable storage.
// When the list could not be replaced, the files stay at their old places too,
// which it still names.
void FinishMoves(const Validation* validation, const char* listName) {
    if (!validation->Moving.empty()) {
        PlatformFlushDirectoryOf(listName);
    }
    for (const auto& [source, made] : validation->Moving) {
        FileMoveFinish(source.c_str(), made.c_str());
    }
}

void ReplaceList(const Validation* validation, const char* listName, TextStream* list) {
    const char* name = validation->Temporary;
    TextWriter* temporary = validation->NewList;
    std::uint64_t readCount = list->RawCount;
    std::uint64_t readHash = list->RawHash;
    CloseTextStream(list);
    // Everything slow comes before the second look, so that the look and the
    // move follow each other directly.
    SyncTextWriter(temporary);
    if (Hook != nullptr) {
        Hook(listName);
    }
    int unchanged = CarryOverAppended(listName, readCount, readHash, temporary);
    APIRET written = CloseTextWriter(temporary, 0);
    if (written != 0 || !unchanged) {
        if (written != 0) {
            SayFailure("Cannot write temporary file ", name, written,
                       "the list stays as it was.\a");
        } else {
            SayLine(listName,
                    " was changed by another program meanwhile; it stays as that made it.");
        }
        DosDelete(name);
        return;
    }
    APIRET copyCode = 0;
    if (FileMoveTellingCopy(name, listName, &copyCode) || copyCode == 0) {
        FinishMoves(validation, listName);
    }
}

int ListIsEmpty(TextStream* list) {
    ProbeEndOfFile(list);
    return StreamFailed(list);
}

// Handles every entry of the list into a new list, which then replaces it.
void RewriteList(const char* listName, TextStream* list, const char* nodeDir, char* name) {
    TextWriter temporary;
    APIRET created = CreateTemporaryList(name, &temporary);
    if (created != 0) {
        // Nothing is brought in when the new list could not be written.
        SayFailure("Cannot create temporary file ", name, created,
                   "nothing moved, the list stays as it was.\a");
        CloseTextStream(list);
        return;
    }
    Validation validation = {nodeDir, name, &temporary, {}};
    char line[LIST_LINE_SIZE];
    while (!StreamFailed(list)) {
        ReadLine(list, line, sizeof line);
        HandleEntry(&validation, line);
        ProbeEndOfFile(list);
    }
    ReplaceList(&validation, listName, list);
}

} // namespace

void SetBeforeListReplaced(BeforeListReplaced hook) {
    Hook = hook;
}

void ProcessSendList(const UserFile& record) {
    char listName[OUTBOUND_NAME_SIZE];
    TransferListName(record, listName);
    TextStream list;
    if (OpenTextStream(listName, &list) != 0) {
        ConsoleText("No Send List Found.\n");
        return;
    }
    ConsoleText("Send List Found...");
    ValidateSendList(record, listName, &list);
}

void ValidateSendList(const UserFile& record, const char* listName, TextStream* list) {
    char name[TEMPORARY_NAME_SIZE];
    GetRandomName(name);
    AppendText(name, sizeof name, ".tmp");
    char nodeDir[NODE_PATH_SIZE];
    std::size_t length = 0;
    if (!JoinNodePath(record, "", 0, nodeDir, &length)) {
        ConsoleText("Node directory text longer than 249 characters; the list stays as it was.\a");
        ConsoleEndLine();
        CloseTextStream(list);
    } else if (ListIsEmpty(list)) {
        CloseTextStream(list); // an empty list stays untouched
    } else {
        RewriteList(listName, list, nodeDir, name);
    }
    ConsoleText("Validatation Finished.\n");
}
