#include "xfer/send_list.h"

#include "address/random_name.h"
#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"
#include "text/text_writer.h"
#include "xfer/claimed_names.h"
#include "xfer/file_ops.h"
#include "xfer/temporary_list.h"
#include "xfer/waiting_moves.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

enum : unsigned {
    LATE_WAIT_MILLISECONDS = 200, // for writers of the old list to close it
};

const char DeleteMark = '^';

BeforeListReplaced Hook = nullptr;

struct Validation {
    const char* NodeDir;            // the node directory text: NodeRoot followed by NodeDir
    const char* ListName;           // the list being rewritten
    const TemporaryList* Temporary; // the new list's name and place
    TextWriter* NewList;            // the new list, as far as it is written
    // Marked files placed in the node directory, whose old place is deleted
    // only once the rewritten list names the new one: source, then made path.
    std::vector<std::pair<std::string, std::string>> Moving;
    std::unordered_set<std::string> MovingSources;
    ClaimedNames Claimed;  // which made paths the list itself claims
    std::uint64_t Entry;   // the number of the entry in hand, 0 for the first
    int Handled;           // 0 once a failure or a limit kept a file from being brought in
    WaitingMoves* Waiting; // the node's mail, whose old places go with the marked files'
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

// 1 when a file other than the entry's own lies at the made path.
int OtherFileThere(const char* path, const char* made) {
    PlatformIdentity there;
    PlatformIdentity own;
    if (PlatformEntryIdentity(made, &there) != 0) {
        return 0;
    }
    return PlatformEntryIdentity(path, &own) != 0 || own.Device != there.Device ||
           own.Number != there.Number;
}

// 1, with its message, when the made path is a file that the list claims
// for another entry, which no copy or move may replace.
int NameTaken(const Validation* validation, const char* path, const char* made) {
    int claim = ClaimOn(&validation->Claimed, validation->Entry);
    if (claim == CLAIM_NONE || !OtherFileThere(path, made)) {
        return 0;
    }
    SayLine(claim == CLAIM_EARLIER ? "Name taken by an earlier entry, left for a later run: "
            : claim == CLAIM_LATER ? "Name taken by a later entry, left for a later run: "
                                   : "Name in use in the node directory and perhaps listed, "
                                     "left for a later run: ",
            path);
    return 1;
}

// Brings a listed file into the node directory. Returns 1 with the marked made
// path in entry when the file is there now; 0 when the entry is to be written
// back as it was read.
int BringIn(Validation* validation, const char* path, int status, char* entry) {
    char base[BASE_NAME_SIZE];
    TakeBaseName(path, base, sizeof base); // prints the base name
    switch (FormMadeEntry(validation->NodeDir, path, entry)) {
    case MADE_BASE_TOO_LONG:
        SayLine("Base name longer than 99 characters, not brought in: ", path);
        validation->Handled = 0;
        return 0;
    case MADE_LEAVES_DIRECTORY:
        SayLine("Base name would leave the node directory, not brought in: ", path);
        validation->Handled = 0;
        return 0;
    case MADE_PATH_TOO_LONG:
        SayLine("Path in the node directory would be longer than 248 characters, not brought in: ",
                path);
        validation->Handled = 0;
        return 0;
    default:
        break;
    }
    const char* made = entry + 1;
    // A node directory that holds the list: the list is never replaced.
    if (PlatformSameFile(made, validation->ListName)) {
        SayLine("Name of the transfer list itself, not brought in: ", path);
        validation->Handled = 0;
        return 0;
    }
    if (NameTaken(validation, path, made)) {
        return 0; // a later run, once the name is free
    }
    int arrived = status == 1 ? FileMoveStart(path, made, 1) : FileCopy(path, made) == 0;
    if (arrived && status == 1) {
        validation->Moving.emplace_back(path, made);
        validation->MovingSources.insert(path);
    }
    // A copy refused because the made path is the listed file itself: it is there.
    if (arrived || PlatformSameFile(path, made)) {
        return 1;
    }
    validation->Handled = 0;
    return 0;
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

// 1 when an earlier line of the list, the same marked file, moved it into the
// node directory already: its old place is gone once the new list is in place.
int MovedByEarlierLine(const Validation* validation, const char* path) {
    return ClaimOn(&validation->Claimed, validation->Entry) == CLAIM_EARLIER &&
           validation->MovingSources.count(path) != 0;
}

void HandleEntry(Validation* validation, const char* line) {
    int marked = line[0] == DeleteMark;
    const char* path = marked ? line + 1 : line;
    int status = 0;
    // The node's mail waits only for this list to leave the outbound area.
    int gone = IsWaitingSource(validation->Waiting, path) ||
               (marked && MovedByEarlierLine(validation, path));
    if (marked) {
        status = gone ? ReportExistence(path, 0) : FileExists(path);
        ConsoleText("File: ");
        ConsoleText(path);
        ConsoleText(" is marked for delete. Status:  ");
        ConsoleDecimal(static_cast<unsigned>(status));
        ConsoleEndLine();
    }
    if (status == 0 && (gone ? !ReportExistence(path, 0) : !FileExists(path))) {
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

// Looks at the list again (opened as old). When it still begins with the
// bytes that were read, the whole lines appended since are carried into the
// temporary list, *carried tells where they end, and 1 is returned; 0 when
// someone replaced or shortened it.
int CarryOverAppended(PlatformFile old, std::uint64_t readCount, std::uint64_t readHash,
                      TextWriter* temporary, std::uint64_t* carried) {
    static unsigned char buffer[8192];
    std::uint64_t hash = HASH_START;
    std::uint64_t seen = 0;
    std::size_t got = 1;
    while (seen < readCount && got > 0) {
        std::uint64_t want = readCount - seen < sizeof buffer ? readCount - seen : sizeof buffer;
        PlatformRead(old, buffer, static_cast<std::size_t>(want), &got);
        hash = HashBytes(hash, buffer, got);
        seen += got;
    }
    *carried = readCount;
    if (seen != readCount || hash != readHash) {
        return 0;
    }
    // A line without its end yet waits for the look after the move.
    std::string lines;
    while (PlatformRead(old, buffer, sizeof buffer, &got) == 0 && got > 0) {
        lines.append(reinterpret_cast<const char*>(buffer), got);
        std::size_t end = lines.rfind('\n');
        if (end != std::string::npos) {
            WriteTextBytes(temporary, lines.data(), end + 1);
            *carried += end + 1;
            lines.erase(0, end + 1);
        }
    }
    return 1;
}

int AppendLate(std::string late, const char* listName);

// Whatever the old list received past what was carried: the last lines of
// writers that had it open when it was replaced. Once no writer has it open
// (or, where that cannot be told, after a bounded wait) they are appended to
// the new list, whole, in one write; a final Ctrl-Z is dropped and a last
// line ended. Returns 0 when lines were found that could not be appended:
// they are lost. Without the writers' end told, a line written after the
// last look is not seen; that is not known, and does not count.
int CarryOverLate(PlatformFile old, std::uint64_t carried, const char* listName) {
    int alone = PlatformWaitNoWriters(old, LATE_WAIT_MILLISECONDS);
    std::string late;
    for (int round = 0; round < 3; ++round) {
        unsigned char buffer[4096];
        std::size_t got = 0;
        while (PlatformReadAt(old, carried + late.size(), buffer, sizeof buffer, &got) == 0 &&
               got > 0) {
            late.append(reinterpret_cast<const char*>(buffer), got);
        }
        if (!alone || PlatformStillNoWriters(old)) {
            break;
        }
        alone = PlatformWaitNoWriters(old, LATE_WAIT_MILLISECONDS); // a writer came: again
    }
    if (alone) {
        PlatformEndNoWriters(old);
    }
    return AppendLate(late, listName);
}

// What the old list holds past the carried lines, read at once.
std::string ReadPast(PlatformFile old, std::uint64_t carried) {
    std::string late;
    unsigned char buffer[4096];
    std::size_t got = 0;
    while (PlatformReadAt(old, carried + late.size(), buffer, sizeof buffer, &got) == 0 &&
           got > 0) {
        late.append(reinterpret_cast<const char*>(buffer), got);
    }
    return late;
}

// Appends late lines to the new list, whole, in one write; a final Ctrl-Z is
// dropped and a last line ended. 0 when they could not be appended.
int AppendLate(std::string late, const char* listName) {
    if (!late.empty() && late.back() == 0x1A) {
        late.pop_back();
    }
    if (late.empty()) {
        return 1;
    }
    if (late.back() != '\n') {
        late += "\r\n";
    }
    TextWriter writer;
    if (OpenTextAppend(listName, &writer) != 0) {
        return 0;
    }
    WriteTextBytes(&writer, late.data(), late.size());
    return CloseTextWriter(&writer, 1) == 0;
}

// The moves end once the list names the files' new places, on stable storage:
// the node's mail first, then the marked files. When the list could not be
// replaced, the marked files stay at their old places, which it still names.
// 0 when an old place could not be deleted.
int FinishMoves(const Validation* validation, const char* listName) {
    APIRET flushed = 0;
    if (!validation->Moving.empty() || validation->Waiting->Count > 0) {
        flushed = PlatformFlushDirectoryOf(listName);
    }
    int finished = EndWaitingMoves(validation->Waiting, flushed);
    for (const auto& [source, made] : validation->Moving) {
        // An entry naming the list itself: that name holds the new list now.
        if (!PlatformSameFile(source.c_str(), listName)) {
            finished &= FileMoveFinish(source.c_str(), made.c_str());
        }
    }
    return finished;
}

// 1 when the new list took the old one's place and everything that goes with
// that was done; also when another program changed the list meanwhile, as it
// was left to that program.
int ReplaceList(const Validation* validation, const char* listName, TextStream* list) {
    const char* name = validation->Temporary->Name;
    const char* place = validation->Temporary->Place;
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
    PlatformFile old;
    std::uint64_t carried = 0;
    int unchanged = PlatformOpenRead(listName, &old) == 0 &&
                    CarryOverAppended(old, readCount, readHash, temporary, &carried);
    // Lines carried over reach stable storage before the new list replaces the
    // old one that held them; lines appended during that flush are carried
    // after the move.
    APIRET written = carried > readCount ? SyncTextWriter(temporary) : FlushTextWriter(temporary);
    // The temporary list takes its name only now, for the move: a kill before
    // leaves nothing behind.
    APIRET named = written == 0 && unchanged ? NameTextFile(temporary, place) : 0;
    APIRET closed = CloseTextWriter(temporary, 0);
    written = written != 0 ? written : closed;
    if (named != 0 || written != 0 || !unchanged) {
        if (PlatformIsOpen(old)) {
            PlatformClose(&old);
        }
    }
    if (named != 0) {
        SayFailure("Cannot create temporary file ", name, named, "the list stays as it was.\a");
        return 0;
    }
    if (written != 0 || !unchanged) {
        if (written != 0) {
            SayFailure("Cannot write temporary file ", name, written,
                       "the list stays as it was.\a");
        } else {
            SayLine(listName,
                    " was changed by another program meanwhile; it stays as that made it.");
        }
        if (temporary->Named) {
            DosDelete(place); // only a file of this run's own under that name
        }
        return written == 0;
    }
    // Where an open list cannot be replaced (no writer can have it open at
    // the move then), what lies past the carried lines is read now and
    // appended after the move.
    std::string past;
    if (!PlatformReplacesOpenFiles()) {
        past = ReadPast(old, carried);
        PlatformClose(&old);
    }
    APIRET copyCode = 0;
    int moved = FileMoveTellingCopy(place, listName, &copyCode, name);
    // Copied but not deleted, the temporary list is the list now, and lingers:
    // that is left undone, as every failed delete is.
    int replaced = moved || copyCode == 0;
    int handled = moved;
    if (replaced && PlatformIsOpen(old)) {
        handled &= CarryOverLate(old, carried, listName);
    } else if (replaced) {
        handled &= AppendLate(past, listName);
    } else {
        DosDelete(place); // the list stays as it was, and no copy of it lingers
    }
    if (PlatformIsOpen(old)) {
        PlatformClose(&old);
    }
    if (replaced) {
        handled &= FinishMoves(validation, listName);
    }
    return handled;
}

int ListIsEmpty(TextStream* list) {
    ProbeEndOfFile(list);
    return StreamFailed(list);
}

// Handles every entry of the list into a new list, which then replaces it.
// Returns as ValidateSendList does.
int RewriteList(const char* listName, TextStream* list, const char* nodeDir, TemporaryList* name,
                WaitingMoves* waiting) {
    TextWriter temporary;
    APIRET created = CreateTemporaryList(listName, name, &temporary);
    if (created != 0) {
        // Nothing is brought in when the new list could not be written.
        SayFailure("Cannot create temporary file ", name->Name, created,
                   "nothing moved, the list stays as it was.\a");
        CloseTextStream(list);
        return 0;
    }
    static Validation validation; // its tables keep their room from node to node
    validation.NodeDir = nodeDir;
    validation.ListName = listName;
    validation.Temporary = name;
    validation.NewList = &temporary;
    validation.Waiting = waiting;
    validation.Moving.clear();
    validation.MovingSources.clear();
    validation.Handled = 1;
    FindClaimedNames(list, nodeDir, &validation.Claimed);
    char line[LIST_LINE_SIZE];
    ProbeEndOfFile(list);
    for (validation.Entry = 0; !StreamFailed(list); ++validation.Entry) {
        ReadLine(list, line, sizeof line);
        HandleEntry(&validation, line);
        ProbeEndOfFile(list);
    }
    int replaced = ReplaceList(&validation, listName, list);
    return replaced && validation.Handled;
}

} // namespace

void SetBeforeListReplaced(BeforeListReplaced hook) {
    Hook = hook;
}

// The node's mail, when no rewrite of the list took it along: the list as the
// appends left it goes to stable storage. 0 when a move was left undone.
int EndMovesWithoutRewrite(WaitingMoves* waiting, const char* listName) {
    if (waiting->Count == 0) {
        return 1;
    }
    return EndWaitingMoves(waiting, FlushAppendedList(waiting, listName));
}

int ProcessSendList(const UserFile& record, WaitingMoves* waiting) {
    char listName[OUTBOUND_NAME_SIZE];
    TransferListName(record, listName);
    TextStream list;
    if (OpenTextStream(listName, &list) != 0) {
        ConsoleText("No Send List Found.\n");
        return EndMovesWithoutRewrite(waiting, listName);
    }
    ConsoleText("Send List Found...");
    return ValidateSendList(record, listName, &list, waiting);
}

int ValidateSendList(const UserFile& record, const char* listName, TextStream* list,
                     WaitingMoves* waiting) {
    TemporaryList name;
    GetRandomName(name.Name);
    AppendText(name.Name, sizeof name.Name, ".tmp");
    char nodeDir[NODE_PATH_SIZE];
    std::size_t length = 0;
    int handled = 1;
    // A list that is not read may name files to bring in: it counts as left.
    if (!JoinNodePath(record, "", 0, nodeDir, &length)) {
        ConsoleText("Node directory text longer than 249 characters; the list stays as it was.\a");
        ConsoleEndLine();
        CloseTextStream(list);
        handled = 0;
    } else if (ListIsEmpty(list)) {
        CloseTextStream(list); // an empty list stays untouched
    } else {
        handled = RewriteList(listName, list, nodeDir, &name, waiting);
    }
    handled &= EndMovesWithoutRewrite(waiting, listName);
    ConsoleText("Validatation Finished.\n");
    return handled;
}
