#include "xfer/list_replacement.h"

#include "text/still_file.h"
#include "xfer/list_appends.h"
#include "xfer/send_list.h"
#include "xfer/xfer_list.h"

#include <utility>

namespace {

enum : unsigned {
    WRITERS_WAIT_MILLISECONDS = 1000, // for writers of the list to close it before its replacement
};

BeforeListReplaced Hook = nullptr;
BeforeListReplaced AfterHook = nullptr;

void CloseIfOpen(PlatformFile* file) {
    if (PlatformIsOpen(*file)) {
        (void)PlatformClose(file);
    }
}

// What is known of the list's writers once those that have it open had a
// moment to finish: what they wrote after the replacement would land in a
// file that is gone.
Writers WaitForWriters(const PlatformFile& old, const char* listName) {
    if (!PlatformIsOpen(old)) {
        return Writers::None;
    }
    if (PlatformWaitNoWriters(old, WRITERS_WAIT_MILLISECONDS)) {
        PlatformEndNoWriters(old);
        return Writers::None;
    }
    return PlatformWritersNow(old, listName);
}

// The list as its name holds it now, for the second look: the file that the
// validation read, while the name still leads to it as a regular file
// itself, else the file under the name, opened anew. What the read file holds
// now its second look tells, as it would for any file under the name.
APIRET OpenListAgain(const Validation* validation, const char* listName, TextStream* list,
                     PlatformFile* old) {
    PlatformIdentity named;
    int plain = 0;
    if (PlatformIsOpen(list->File) && validation->ListReadKnown &&
        PlatformEntryLook(listName, &named, &plain) == 0 && plain != 0 &&
        named.Device == validation->ListRead.Device &&
        named.Number == validation->ListRead.Number) {
        *old = std::move(list->File);
        return 0;
    }
    CloseTextStream(list);
    return PlatformOpenReadNoFollow(listName, old);
}

// The new list as it was moved: which file, and how many bytes KVO wrote.
struct MovedList {
    PlatformIdentity Identity;
    std::uint64_t Size;
};

// Whether the list's name still holds the new list that was moved there, as
// long as KVO wrote it at least (New); another program's, or the new one
// shortened in place (Other, also where the name is gone); or what cannot be
// looked at (Unknown, with *code). The file's number tells, as both lie on
// the list's volume (whose serial Wine does not report alike for an open file
// and for a name).
enum class ListNow { New, Other, Unknown };
ListNow LookAtList(const char* listName, const MovedList& moved, APIRET* code) {
    PlatformStamp now;
    *code = PlatformEntryStamp(listName, &now);
    if (*code != 0) {
        return PlatformIsMissing(*code) ? ListNow::Other : ListNow::Unknown;
    }
    return now.Identity.Number == moved.Identity.Number && now.Size >= moved.Size ? ListNow::New
                                                                                  : ListNow::Other;
}

// 1 when the list's name still holds the new list.
int ListIsTheNewOne(const char* listName, const MovedList& moved) {
    APIRET code = 0;
    return LookAtList(listName, moved, &code) == ListNow::New;
}

// The moves end once the list names the files' new places, on stable storage:
// the node's mail first, then the marked files. Where another program put
// its own list in place right after the move, the mail is listed there anew,
// and the marked files stay at their old places too, which that list may
// name; what it does not name leaves the node directory again. 0 when an old
// place could not be deleted, or was changed meanwhile, or the list could not
// be looked at.
int FinishMoves(Validation* validation, const char* listName, const MovedList* moved) {
    APIRET flushed = 0;
    if (!validation->Moving.empty() || validation->Waiting->Count > 0) {
        flushed = PlatformFlushDirectoryOf(listName);
    }
    // The last look at the list comes after the slow flush, right before the
    // old places go.
    APIRET looked = 0;
    ListNow now = moved != nullptr ? LookAtList(listName, *moved, &looked) : ListNow::Other;
    int listIsTheNewOne = now == ListNow::New;
    // Mail that the new list does not name (its entry went with a list that
    // another program put in place after the append) is listed anew first.
    int finished = (listIsTheNewOne && AllRewritten(validation->Waiting)) || flushed != 0
                       ? EndWaitingMoves(validation->Waiting, flushed)
                       : EndMovesByTheList(validation->Waiting, listName);
    if (now == ListNow::Unknown && !validation->Moving.empty()) {
        SayFailure("Cannot look at ", listName, looked,
                   "the marked files brought in stay at their old places too.\a");
        for (const MarkedMove& move : validation->Moving) {
            SayLine("Still at its old place too: ", move.Source);
        }
        return 0;
    }
    if (!listIsTheNewOne && !validation->Moving.empty()) {
        SayLine(listName, " was replaced by another program meanwhile; the marked files brought "
                          "in stay at their old places too.");
    }
    if (!listIsTheNewOne) {
        // What that list does not name goes from the node directory again,
        // so that nothing lies there unlisted.
        for (const MarkedMove& move : validation->Moving) {
            if (!move.Found && !ListMayName(listName, move.Made)) {
                TakeBackPlacement(move.Made, move.Moving);
            }
        }
        for (const PlacedCopy& copy : validation->Copies) {
            if (!ListMayName(listName, copy.Made)) {
                TakeBackPlaced(copy.Made, copy.Placed);
            }
        }
        return finished;
    }
    for (MarkedMove& move : validation->Moving) {
        // An entry naming the list itself: that name holds the new list now.
        if (PlatformSameFile(move.Source, listName)) {
            continue;
        }
        move.Taken.Taken.Path = move.Source;
        switch (FileMoveFinishTaken(&move.Taken.Taken, move.Made, move.Moving)) {
        case MoveEnd::Ended:
            break;
        case MoveEnd::Changed:
            SayLine(move.Source, " was written to by another program while it was moved; "
                                 "it stays, and the list names its copy as it was "
                                 "moved.\a");
            finished = 0;
            break;
        case MoveEnd::Replaced:
        case MoveEnd::Failed:
            finished = 0;
            break;
        }
    }
    return finished;
}

// The new list as far as it is written, its second look at the list, and
// its name.
struct NewList {
    TextWriter* Writer;
    std::uint64_t Carried;     // the bytes of the old list that it holds
    PlatformIdentity Identity; // which file it is
    int Identified;
    std::uint64_t Written; // its bytes, all on stable storage before the move
};

// Carries over what was appended since the list was read, puts the new list
// on stable storage and gives it its name. 1 when it is ready to take the
// list's place; 0 when the list is to stay as it is (said here), with
// *handled telling whether that was a failure.
int PrepareNewList(const Validation* validation, const char* listName, const PlatformFile& old,
                   const ListRead& read, NewList* next, int* handled) {
    const char* name = validation->Temporary->Name;
    TextWriter* temporary = next->Writer;
    APIRET code = 0;
    Carry carry = PlatformIsOpen(old) ? CarryOverAppended(old, read.Count, read.Hash, temporary,
                                                          &next->Carried, &code)
                                      : Carry::Changed;
    // Lines carried over reach stable storage before the new list replaces the
    // old one that held them; lines appended during that flush are carried
    // after the move.
    APIRET written =
        next->Carried > read.Count ? SyncTextWriter(temporary) : FlushTextWriter(temporary);
    // The temporary list takes its name only now, for the move: a kill before
    // leaves nothing behind.
    APIRET named = written == 0 && carry == Carry::Unchanged
                       ? NameTextFile(temporary, validation->Temporary->Place)
                       : 0;
    // Without its identity the new list could not be told from one that
    // another program put in its place after the move.
    // So could one that another program shortened in place after it: its
    // size tells, which only grows by lines that come late.
    APIRET identified = PlatformFileIdentity(temporary->File, &next->Identity, &next->Written);
    next->Identified = identified == 0;
    *handled = 0;
    if (named != 0) {
        SayFailure("Cannot create temporary file ", name, named, "the list stays as it was.\a");
    } else if (written != 0) {
        SayFailure("Cannot write temporary file ", name, written, "the list stays as it was.\a");
    } else if (carry == Carry::Failed) {
        SayFailure("Cannot read ", listName, code, "it stays as it was.\a");
    } else if (carry == Carry::Changed) {
        SayLine(listName, " was changed by another program meanwhile; it stays as that made it.");
        *handled = 1;
    } else if (identified != 0) {
        SayFailure("Cannot look at temporary file ", name, identified,
                   "the list stays as it was.\a");
    } else {
        return 1; // the new list stays open: lines that come late go in through it
    }
    DropNewList(validation);
    return 0;
}

// Puts the new list in the list's place: where the system can tell, only
// while the list's name still holds the old list that was looked at. 1 when
// the new list has the list's name; *handled 0 on a failure. A new list that
// went as a copy is the file under the name just after: *identity tells it.
int MoveNewList(const Validation* validation, const char* listName, const PlatformFile& old,
                int* handled, PlatformIdentity* identity) {
    const char* place = validation->Temporary->Place;
    APIRET code = 0;
    switch (PlatformIsOpen(old) ? PlatformReplaceIfStill(place, listName, old, &code)
                                : ReplaceOutcome::Unsupported) {
    case ReplaceOutcome::Replaced:
        SayMoved(validation->Temporary->Name, listName);
        // The old list lingers under the temporary name, marked for the next
        // run to clear: that is left undone, as every failed delete is.
        *handled = code == 0;
        if (code != 0) {
            SayFailure("Cannot delete the old list under ", place, code,
                       "KVO's next run there clears it.\a");
        }
        return 1;
    case ReplaceOutcome::TargetChanged:
        SayLine(listName, " was changed by another program meanwhile; it stays as that made it.");
        *handled = 1;
        return 0;
    case ReplaceOutcome::Unknown:
        SayFailure("Cannot look at ", listName, code, "it stays as it was.\a");
        *handled = 0;
        return 0;
    case ReplaceOutcome::Unsupported:
    case ReplaceOutcome::Failed:
        break;
    }
    APIRET copyCode = 0;
    int viaCopy = 0;
    int moved =
        FileMoveTellingCopy(place, listName, &copyCode, validation->Temporary->Name, &viaCopy);
    if (viaCopy && copyCode == 0 && PlatformEntryIdentity(listName, identity) != 0) {
        *identity = {0, 0}; // told as another program's list
    }
    *handled = moved;
    // Copied but not deleted, the temporary list is the list now, and lingers:
    // that is left undone, as every failed delete is.
    return moved || copyCode == 0;
}

// The list as its name holds it now, once its writers are done with it: 1 to
// go on with the move (*old open, or closed where the list is gone or a link
// was put in its place, which was another program's doing); 0 when the list
// stays as it is (said here). One that cannot be opened tells nothing of
// what it holds now.
int LookAgain(const Validation* validation, const char* listName, TextStream* list,
              PlatformFile* old) {
    if (APIRET opened = OpenListAgain(validation, listName, list, old)) {
        if (!PlatformIsMissing(opened) && !PlatformIsLink(opened)) {
            SayFailure("Cannot read ", listName, opened, "it stays as it was.\a");
            return 0;
        }
        *old = PlatformClosedFile();
    }
    Writers writers = WaitForWriters(*old, listName);
    if (writers == Writers::Present) {
        SayLine(listName, " is held open for writing by another program; it stays as it is for "
                          "the next run.");
        CloseIfOpen(old);
        return 0;
    }
    // Where nothing tells whether the list's writers are done, the move waits
    // for a moment between their lines, so that none writes to the old list
    // after it.
    if (writers == Writers::Unknown) {
        WaitUntilStill(*old);
    }
    return 1;
}

// What lay past the carried lines of a list that had to be closed before
// its move.
struct LinesPast {
    std::string Text;
    APIRET Read = 0;
};

// After the new list took the list's name: lines that came late go into it,
// and the moves end. 0 when any of that failed.
int EndReplacement(Validation* validation, const char* listName, PlatformFile* old,
                   const NewList& next, const LinesPast& past) {
    MovedList moved = {next.Identity, next.Written};
    int isTheNewOne = next.Identified && ListIsTheNewOne(listName, moved);
    // Once the list has its name for good, KVO's mark goes, and lines that
    // come late go into the file KVO made (see CarryOverLate).
    TextWriter* newList = nullptr;
    if (isTheNewOne) {
        PlatformUnmarkOwn(validation->NewList->File);
        newList = validation->NewList;
    }
    int handled = PlatformIsOpen(*old) ? CarryOverLate(*old, next.Carried, listName, newList)
                                       : AppendPast(past.Text, past.Read, listName, newList);
    // Flushed and synced before the move; closed already where late lines came.
    (void)CloseTextWriter(validation->NewList, 0);
    CloseIfOpen(old);
    return handled & FinishMoves(validation, listName, next.Identified ? &moved : nullptr);
}

} // namespace

void SetBeforeListReplaced(BeforeListReplaced hook) {
    Hook = hook;
}

void SetAfterListReplaced(BeforeListReplaced hook) {
    AfterHook = hook;
}

int ReplaceList(Validation* validation, const char* listName, TextStream* list,
                const ListRead& read) {
    // Kept open, the list read would keep other programs from replacing it
    // where open files cannot be replaced.
    if (!PlatformReplacesOpenFiles()) {
        CloseTextStream(list);
    }
    // Everything slow comes before the second look, so that the look and the
    // move follow each other directly.
    // A failure stays in the writer, and keeps the new list from its move.
    (void)SyncTextWriter(validation->NewList);
    if (Hook != nullptr) {
        Hook(listName);
    }
    PlatformFile old;
    if (!LookAgain(validation, listName, list, &old)) {
        DropNewList(validation);
        TakeBackPlacements(validation);
        return 0;
    }
    NewList next = {validation->NewList, 0, {}, 0, 0};
    int handled = 0;
    if (!PrepareNewList(validation, listName, old, read, &next, &handled)) {
        CloseIfOpen(&old);
        TakeBackPlacements(validation);
        return handled;
    }
    // Where an open list cannot be replaced (no writer can have it open at
    // the move then), what lies past the carried lines is read now and
    // appended after the move.
    LinesPast past;
    if (!PlatformReplacesOpenFiles()) {
        past.Read = ReadPast(old, next.Carried, &past.Text);
        CloseIfOpen(&old);
    }
    if (!MoveNewList(validation, listName, old, &handled, &next.Identity)) {
        (void)CloseTextWriter(validation->NewList, 0);
        // The list stays, and no copy of it lingers (where the delete fails,
        // it is KVO's marked scratch, which the next run clears).
        (void)DosDelete(validation->Temporary->Place);
        TakeBackPlacements(validation);
        CloseIfOpen(&old);
        return handled;
    }
    if (AfterHook != nullptr) {
        AfterHook(listName);
    }
    return handled & EndReplacement(validation, listName, &old, next, past);
}

int EndMovesByTheList(WaitingMoves* waiting, const char* listName) {
    if (waiting->Count == 0) {
        return 1;
    }
    APIRET listed = ConfirmListed(waiting, listName);
    return EndWaitingMoves(waiting, listed != 0 ? listed : FlushAppendedList(waiting, listName));
}
