#include "xfer/send_list.h"

#include "address/random_name.h"
#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"
#include "xfer/list_replacement.h"
#include "xfer/one_entry.h"
#include "xfer/send_list_open.h"
#include "xfer/validation.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

const char DeleteMark = '^';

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

void AddMove(Validation* validation, const char* path, const char* made, const FileMoving& moving,
             TakenFile taken, int found) {
    // Room for all at the first, so that the takes' paths stay where they are.
    validation->Moving.reserve(MAX_HELD_MOVES);
    validation->Moving.emplace_back();
    MarkedMove& move = validation->Moving.back();
    CopyTextThatFits(move.Source, sizeof move.Source, path);
    CopyTextThatFits(move.Made, sizeof move.Made, made);
    move.Moving = moving;
    move.Taken = std::move(taken);
    move.Found = found;
}

// 1 when the made path names the taken file itself already under a second
// name (one that an earlier run placed and did not live to list): it is
// there, and its old name may go. The same entry by another spelling is no
// second name; so that a name that differs in letter case only never counts
// as a second one, letter case is not told apart here. A link at the made
// path counts as itself, never as the file it leads to.
int IsPlacedAlready(const PlatformTaken& taken, const char* path, const char* made) {
    PlatformStamp there;
    return PlatformEntryStamp(made, &there) == 0 &&
           there.Identity.Device == taken.Stamp.Identity.Device &&
           there.Identity.Number == taken.Stamp.Identity.Number && !NamesOneEntry(path, made, 1);
}

// The file is in the node directory already under the made path: an unmarked
// one is listed there; a marked one's old place goes with the others', once
// the list names the new one.
int KeepFoundPlacement(Validation* validation, const char* path, const char* made, int status,
                       TakenFile taken) {
    if (status == 1) {
        SayLine("Already in the node directory as ", made);
        FileMoving moving;
        moving.Source = taken.Taken.Stamp;
        moving.Placed.Linked = 1;
        moving.Placed.Stamp = taken.Taken.Stamp;
        AddMove(validation, path, made, moving, std::move(taken), 1);
    }
    return 1;
}

// Whether a listed file may come to the made path that goes into entry:
// refused (said here), there already, or to be placed.
enum class Arrival { Refused, There, ToPlace };
Arrival MayBringIn(Validation* validation, const char* path, int status, char* entry) {
    switch (FormMadeEntry(validation->NodeDir, path, entry)) {
    case MADE_BASE_TOO_LONG:
        SayLine("Base name longer than 99 characters, not brought in: ", path);
        validation->Handled = 0;
        return Arrival::Refused;
    case MADE_LEAVES_DIRECTORY:
        SayLine("Base name would leave the node directory, not brought in: ", path);
        validation->Handled = 0;
        return Arrival::Refused;
    case MADE_PATH_TOO_LONG:
        SayLine("Path in the node directory would be longer than 248 characters, not brought in: ",
                path);
        validation->Handled = 0;
        return Arrival::Refused;
    default:
        break;
    }
    const char* made = entry + 1;
    // The entry names the made path's own entry by another spelling: the file
    // is in the node directory already, and is listed there.
    if (NamesOneEntry(path, made, 0)) {
        return Arrival::There;
    }
    // A node directory that holds the list: the list is never replaced.
    if (PlatformSameFile(made, validation->ListName)) {
        SayLine("Name of the transfer list itself, not brought in: ", path);
        validation->Handled = 0;
        return Arrival::Refused;
    }
    if (NameTaken(validation, path, made)) {
        return Arrival::Refused; // a later run, once the name is free
    }
    // Where other nodes use the directory too, no file there is replaced.
    if (validation->Others != nullptr && SharesDirectory(validation->Others, validation->Self) &&
        OtherFileThere(path, made)) {
        SayLine("Name in use in a directory that another node shares, left for a later run: ",
                path);
        return Arrival::Refused;
    }
    if (status == 1 && validation->Moving.size() >= MAX_HELD_MOVES) {
        SayLine("More marked files than one run holds at once, left for a later run: ", path);
        validation->Handled = 0;
        return Arrival::Refused;
    }
    return Arrival::ToPlace;
}

// Takes the listed file and places it at made: a marked one (status 1) is
// moved, any other copied. Only the file as it is taken is placed; one that
// another program is writing waits for a later run. 1 when it arrived.
int TakeAndPlace(Validation* validation, const char* path, const char* made, int status) {
    TakenFile taken;
    APIRET code = 0;
    TakeOutcome took = PlatformTake(path, 1, &taken.Taken, &code);
    if (took == TakeOutcome::Taken && IsPlacedAlready(taken.Taken, path, made)) {
        return KeepFoundPlacement(validation, path, made, status, std::move(taken));
    }
    PlaceResult placed = PlaceResult::Failed;
    FileMoving moving;
    if (took == TakeOutcome::Taken) {
        placed = status == 1 ? FileMoveStart(&taken.Taken, path, made, 1, 1, &moving)
                             : FilePlaceCopy(&taken.Taken, made, &moving.Placed, &code);
    } else if (took != TakeOutcome::BeingWritten) {
        APIRET failed = took == TakeOutcome::Missing ? PlatformCode(CONDITION_MISSING) : code;
        if (status == 1) {
            ReportPlacementFailure(path, made, failed);
        } else {
            ReportCopyFailure(path, made, failed);
        }
    }
    if (took == TakeOutcome::BeingWritten || placed == PlaceResult::BeingWritten) {
        SayLine("Being written by another program, left for a later run: ", path);
        return 0;
    }
    if (placed != PlaceResult::Arrived) {
        if (placed == PlaceResult::Failed && took == TakeOutcome::Taken && status != 1) {
            ReportCopyFailure(path, made, code); // a move says its failure itself
        }
        validation->Handled = 0;
        return 0;
    }
    if (status == 1) {
        AddMove(validation, path, made, moving, std::move(taken), 0);
    } else {
        validation->Copies.push_back({});
        CopyTextThatFits(validation->Copies.back().Made, LIST_LINE_SIZE, made);
        validation->Copies.back().Placed = moving.Placed;
    }
    return 1;
}

// Brings a listed file into the node directory. Returns 1 with the marked made
// path in entry when the file is there now; 0 when the entry is to be written
// back as it was read.
int BringIn(Validation* validation, const char* path, int status, char* entry) {
    char base[BASE_NAME_SIZE];
    // Printed; a base name too long for it is told by the made entry below.
    (void)TakeBaseName(path, base, sizeof base);
    switch (MayBringIn(validation, path, status, entry)) {
    case Arrival::Refused:
        return 0;
    case Arrival::There:
        return 1;
    case Arrival::ToPlace:
        break;
    }
    return TakeAndPlace(validation, path, entry + 1, status);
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
    if (ClaimOn(&validation->Claimed, validation->Entry) != CLAIM_EARLIER) {
        return 0;
    }
    for (const MarkedMove& move : validation->Moving) {
        if (std::strcmp(move.Source, path) == 0) {
            return 1;
        }
    }
    return 0;
}

// An entry that names KVO's own files, or what is another node's, is never
// brought in: it is written back as it was read, said, and left to the sysop.
int KeptForOthers(Validation* validation, const char* path, int marked,
                  const PlatformIdentity& identity) {
    if (validation->Others == nullptr) {
        return 0;
    }
    APIRET code = 0;
    Protection protection = ProtectionOf(validation->Others, path, &identity, &code);
    if (protection == Protection::Protected) {
        SayLine("Names KVO's own file or a node's waiting mail or list, not brought in: ", path);
    } else if (protection == Protection::Unknown) {
        ReportUnknown(path, code);
    } else if (marked && InAnotherNodesDirectory(validation->Others, validation->Self, path)) {
        SayLine("Marked entry in another node's directory, not moved: ", path);
    } else {
        return 0;
    }
    validation->Handled = 0;
    return 1;
}

// A listed file that may be there but cannot be looked at is not a gone one:
// its line is written back as it was read.
void KeepUnlooked(Validation* validation, const char* line, const char* path, APIRET code) {
    ReportUnknown(path, code);
    ConsoleText("Adding ");
    ConsoleText(line);
    ConsoleText(" to the Xfer List\n");
    WriteTextLine(validation->NewList, line);
    validation->Handled = 0;
}

// Whether the entry's file is there. One that lies in the node directory,
// whose name the name check found a regular file itself, is looked at for
// its access alone, and not again where that look showed it readable; it
// needs no identity, which only an entry elsewhere is judged by
// (KeptForOthers).
Existence EntryExistence(Validation* validation, const char* path, APIRET* code,
                         PlatformIdentity* identity) {
    if (validation->Placed) {
        return PlatformStillReadable(path, code); // a regular file, made so a moment ago
    }
    if (PlainAtPass(&validation->Claimed, validation->Entry) &&
        LiesInNodeDirectory(&validation->Directory, path)) {
        return ReadableAtPass(&validation->Claimed, validation->Entry)
                   ? Existence::There
                   : PlatformStillReadable(path, code);
    }
    return FileExistence(path, code, identity);
}

void SayRemoving(const char* path) {
    ConsoleText("Removing ");
    ConsoleText(path);
    ConsoleText(" from the Xfer List\n");
}

// Writes a kept entry into the new list: marked where its file lies in the
// node directory, else as the file brought in, or as it was.
void AddEntry(Validation* validation, const char* line, const char* path, int marked, int status,
              const PlatformIdentity& identity) {
    char entry[LIST_LINE_SIZE];
    if (LiesInNodeDirectory(&validation->Directory, path)) {
        CopyTextThatFits(entry, sizeof entry, line);
        MarkEntry(entry);
    } else if (KeptForOthers(validation, path, marked, identity) ||
               !BringIn(validation, path, status, entry)) {
        CopyTextThatFits(entry, sizeof entry, line);
    }
    ConsoleText("Adding ");
    ConsoleText(entry);
    ConsoleText(" to the Xfer List\n");
    WriteTextLine(validation->NewList, entry);
    NoteRewritten(validation->Waiting, entry[0] == DeleteMark ? entry + 1 : entry);
}

void HandleEntry(Validation* validation, const char* line) {
    int marked = line[0] == DeleteMark;
    const char* path = marked ? line + 1 : line;
    // A file is listed once: a later line that names it, by another spelling
    // or another link, goes.
    if (NamedByEarlierEntry(&validation->Claimed, validation->Entry)) {
        SayLine("Same file as an earlier entry, dropped: ", path);
        SayRemoving(path);
        return;
    }
    int status = 0;
    // The node's mail waits only for this list to leave the outbound area.
    int gone = IsWaitingSource(validation->Waiting, path) ||
               (marked && MovedByEarlierLine(validation, path));
    APIRET code = 0;
    PlatformIdentity identity = {0, 0}; // which file the entry leads to
    if (marked) {
        Existence there =
            gone ? Existence::Gone : EntryExistence(validation, path, &code, &identity);
        if (there == Existence::Unknown) {
            KeepUnlooked(validation, line, path, code);
            return;
        }
        status = ReportExistence(path, there == Existence::There);
        ConsoleText("File: ");
        ConsoleText(path);
        ConsoleText(" is marked for delete. Status:  ");
        ConsoleDecimal(static_cast<unsigned>(status));
        ConsoleEndLine();
    }
    if (status == 0) {
        Existence there =
            gone ? Existence::Gone : EntryExistence(validation, path, &code, &identity);
        if (there == Existence::Unknown) {
            KeepUnlooked(validation, line, path, code);
            return;
        }
        if (!ReportExistence(path, there == Existence::There)) {
            SayRemoving(path);
            return;
        }
    }
    AddEntry(validation, line, path, marked, status, identity);
}

// The lines of the node's mail that its steps left to the new list: entries
// after the list's own, each handled as a line of the list is.
void WriteLaterLines(Validation* validation) {
    WaitingMoves* waiting = validation->Waiting;
    for (unsigned at = 0; at < waiting->Count; ++at) {
        const WaitingMove& move = waiting->Moves[at];
        if (move.Later && !move.Rewritten) {
            validation->Placed = 1;
            HandleEntry(validation, move.Target);
            validation->Placed = 0;
            ++validation->Entry;
        }
    }
}

// A line longer than an entry holds is no entry: it is written back whole,
// as it was read, and left to the sysop.
void KeepOverlongLine(Validation* validation, const char* line, const std::string& rest) {
    const std::size_t first = LIST_LINE_SIZE - 1; // the line filled the buffer
    ConsoleText("Line of ");
    ConsoleDecimal(first + rest.size());
    ConsoleText(" characters, more than the 249 an entry holds, kept as it was: ");
    ConsoleText(line);
    ConsoleText("...\a");
    ConsoleEndLine();
    WriteTextBytes(validation->NewList, line, first);
    WriteTextBytes(validation->NewList, rest.data(), rest.size());
    WriteTextBytes(validation->NewList, "\r\n", 2);
    validation->Handled = 0;
}

int ListIsEmpty(TextStream* list) {
    ProbeEndOfFile(list);
    return StreamFailed(list);
}

// A last line without its line end is an entry only when no writer can be
// adding to it. Otherwise it counts as not read yet: it is carried over with
// what is appended after it, once its writer has ended it.
int LineMayBeUnfinished(const TextStream* list, const char* listName) {
    if (list->State != STREAM_AT_END) {
        return 0;
    }
    // With no writer now, the line is whole unless its writer added to it
    // since it was read.
    std::uint64_t size = 0;
    return PlatformWritersNow(list->File, listName) != Writers::None ||
           PlatformFileSize(list->File, &size) != 0 || size != list->RawCount;
}

enum : int { READ_FAILED = 0, READ_SHORTENED = 1, READ_WHOLE = 2 };

// Whether the validation read all of the list, as much as it held when the
// check began at least; says why not. A list that another program shortened
// meanwhile is left to it.
int ReadWhole(const TextStream* list, const char* listName, APIRET sized, std::uint64_t held) {
    APIRET failed = StreamError(list) != 0 ? StreamError(list) : sized;
    if (failed != 0) {
        SayFailure("Cannot read all of ", listName, failed, "it stays as it was.\a");
        return READ_FAILED;
    }
    if (list->RawCount >= held) {
        return READ_WHOLE;
    }
    std::uint64_t now = 0;
    if (PlatformFileSize(list->File, &now) == 0 && now < held) {
        SayLine(listName, " was changed by another program meanwhile; it stays as that made it.");
        return READ_SHORTENED;
    }
    char count[21];
    ConsoleText(listName);
    ConsoleText(": only ");
    FormatDecimal(count, list->RawCount);
    ConsoleText(count);
    ConsoleText(" of its ");
    FormatDecimal(count, held);
    ConsoleText(count);
    ConsoleText(" bytes were read; it stays as it was.\a");
    ConsoleEndLine();
    return READ_FAILED;
}

// Handles every entry of the list into a new list, which then replaces it.
// The list is replaced only when the validation read all of it, as much as
// it held when the check began at least. Returns as ValidateSendList does.
// Which file the list read is, and its size; the failure to tell it. The
// list kept from the node's looks was looked at as it was opened.
APIRET IdentifyListRead(const TextStream* list, const WaitingMoves* waiting, Validation* validation,
                        std::uint64_t* held) {
    APIRET sized = 0;
    if (list == &waiting->List.Stream && waiting->List.Known) {
        validation->ListRead = waiting->List.Stamp.Identity;
        *held = waiting->List.Stamp.Size;
    } else {
        sized = PlatformFileIdentity(list->File, &validation->ListRead, held);
    }
    validation->ListReadKnown = sized == 0;
    return sized;
}

// The names that the list's entries claim in the node directory, all found
// before the first entry is handled. 0 when they could not be (said here).
int CheckClaimedNames(Validation* validation, TextStream* list, const char* listName) {
    GoneFiles gone = {[](const char* path, const void* context) {
                          return IsWaitingSource(static_cast<const WaitingMoves*>(context), path);
                      },
                      validation->Waiting};
    FindClaimedNames(list, &validation->Directory, gone, &validation->Claimed);
    if (!validation->Claimed.Failed) {
        return 1;
    }
    if (validation->Claimed.Failure != 0) {
        SayFailure("Cannot check the names claimed by ", listName, validation->Claimed.Failure,
                   "nothing moved, the list stays as it was.\a");
    } else {
        SayLine(listName, ": the scratch file of its name check ended early; nothing moved, "
                          "the list stays as it was.\a");
    }
    return 0;
}

// Handles every entry of the list, then the lines that the node's mail left
// to it. Returns how much of the list is read: all of it (a count of 0), or
// up to a last line that may be unfinished.
ListRead HandleEntries(Validation* validation, TextStream* list, const char* listName) {
    char line[LIST_LINE_SIZE];
    ListRead read = {0, 0};
    ProbeEndOfFile(list);
    std::string rest;
    for (validation->Entry = 0; !StreamFailed(list); ++validation->Entry) {
        int fits = ReadWholeLine(list, line, sizeof line, &rest);
        if (LineMayBeUnfinished(list, listName)) {
            read = {list->LineStart, list->LineStartHash};
            break;
        }
        if (fits) {
            HandleEntry(validation, line);
        } else {
            KeepOverlongLine(validation, line, rest);
        }
        ProbeEndOfFile(list);
    }
    WriteLaterLines(validation);
    return read;
}

int RewriteList(const char* listName, TextStream* list, const char* nodeDir, TemporaryList* name,
                WaitingMoves* waiting, const Neighbours* neighbours, std::size_t self) {
    TextWriter temporary;
    APIRET created = CreateTemporaryList(listName, name, &temporary);
    if (created != 0) {
        // Nothing is brought in when the new list could not be written.
        SayFailure("Cannot create temporary file ", name->Name, created,
                   "nothing moved, the list stays as it was.\a");
        CloseTextStream(list);
        return 0;
    }
    // The new list is the list's, for whoever may write it: its mode and group.
    // Where that cannot be had, it keeps what a new file gets.
    (void)PlatformCopyAccess(list->File, temporary.File);
    static Validation validation; // its tables keep their room from node to node
    validation.NodeDir = nodeDir;
    OpenNodeDirectory(nodeDir, &validation.Directory);
    validation.ListName = listName;
    validation.Temporary = name;
    validation.NewList = &temporary;
    validation.Waiting = waiting;
    validation.Others = neighbours;
    validation.Self = self;
    validation.Moving.clear();
    validation.Copies.clear();
    validation.Handled = 1;
    validation.Placed = 0;
    std::uint64_t held = 0;
    APIRET sized = IdentifyListRead(list, waiting, &validation, &held);
    // Without the name check no entry is handled: nothing is moved.
    if (!CheckClaimedNames(&validation, list, listName)) {
        CloseTextStream(list);
        DropNewList(&validation);
        return 0;
    }
    ListRead read = HandleEntries(&validation, list, listName);
    // A list is replaced only by one made of all of it.
    int whole = ReadWhole(list, listName, sized, held);
    if (whole != READ_WHOLE) {
        CloseTextStream(list);
        DropNewList(&validation);
        TakeBackPlacements(&validation);
        return whole == READ_SHORTENED;
    }
    if (read.Count == 0) {
        read = {list->RawCount, list->RawHash};
    }
    int replaced = ReplaceList(&validation, listName, list, read);
    validation.Moving.clear(); // every take ends
    validation.Copies.clear();
    return replaced && validation.Handled;
}

} // namespace

int ProcessSendList(const UserFile& record, WaitingMoves* waiting, const Neighbours* neighbours,
                    std::size_t self) {
    char listName[OUTBOUND_NAME_SIZE];
    TransferListName(record, listName);
    if (APIRET opened = OpenSendList(listName, &waiting->List)) {
        if (PlatformIsLink(opened)) {
            (void)EndMovesByTheList(waiting, listName); // said: a failure, whatever the mail did
            return 0;
        }
        // A list that is there but cannot be opened, or that cannot be
        // looked at, is no missing one: its entries wait, and the run says so.
        // An open that found nothing there has said so already.
        APIRET code = 0;
        Existence there =
            PlatformIsMissing(opened) ? Existence::Gone : FileExistence(listName, &code);
        if (there != Existence::Gone) {
            SayFailure("Cannot read ", listName, there == Existence::Unknown ? code : opened,
                       "it stays as it was.");
            (void)EndMovesByTheList(waiting, listName); // its entries wait, whatever the mail did
            return 0;
        }
        ConsoleText("No Send List Found.\n");
        return EndMovesByTheList(waiting, listName);
    }
    ConsoleText("Send List Found...");
    return ValidateSendList(record, listName, &waiting->List.Stream, waiting, neighbours, self);
}

int ValidateSendList(const UserFile& record, const char* listName, TextStream* list,
                     WaitingMoves* waiting, const Neighbours* neighbours, std::size_t self) {
    TemporaryList name;
    GetRandomName(name.Name);
    AppendTextThatFits(name.Name, sizeof name.Name, ".tmp");
    char nodeDir[NODE_PATH_SIZE];
    std::size_t length = 0;
    int handled = 1;
    // A list that is not read may name files to bring in: it counts as left.
    if (!JoinNodePath(record, "", 0, nodeDir, &length)) {
        ConsoleText("Node directory text longer than 249 characters; the list stays as it was.\a");
        ConsoleEndLine();
        CloseTextStream(list);
        handled = 0;
    } else if (!HasLaterMoves(waiting) && ListIsEmpty(list)) {
        // An empty list stays untouched; one that cannot be read is no empty one.
        if (APIRET failed = StreamError(list)) {
            SayFailure("Cannot read ", listName, failed, "it stays as it was.\a");
            handled = 0;
        }
        CloseTextStream(list);
    } else {
        handled = RewriteList(listName, list, nodeDir, &name, waiting, neighbours, self);
    }
    CloseKeptList(&waiting->List); // the list's appends wait to have it alone
    handled &= EndMovesByTheList(waiting, listName);
    ConsoleText("Validatation Finished.\n");
    return handled;
}
