// Files taken to be placed elsewhere, and deleted only as the file placed.
//
// Other programs write the files KVO moves: a tosser adds packets to waiting
// mail, or replaces the file by a rename, while KVO places it. So a file is
// taken first (held open, with no writer where the system can tell), placed as
// that very file (a second name for it, or a copy of its data that takes its
// name only if the file did not change meanwhile), and its old name is deleted
// later only while it still names the file as it was placed.
#pragma once

#include "platform/files.h"
#include "platform/listing.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// What a file is at one moment: which file, its size and its times.
struct PlatformStamp {
    PlatformIdentity Identity;
    std::uint64_t Size;
    std::int64_t Written; // the time of the last write, in the system's own units
    std::int64_t Changed; // the time of the last change of data or attributes
};

struct PlatformTaken {
    const char* Path; // as taken; the caller keeps the text while the file is taken
    PlatformFile File;
    PlatformStamp Stamp; // as taken
    int Guarded;         // 1 while the system keeps writers off (a read lease, a share mode)
    int ThroughLink = 0; // taken through a final symbolic link, which is its old name
};

enum class TakeOutcome {
    Taken,
    Missing,      // nothing there, or nothing that counts as a file
    BeingWritten, // a writer has the file open: left for a later take
    Failed,       // unknown: the file may be there (no access, an I/O error)
};

// Takes an existing regular file. With followLink 0 a final symbolic link
// counts as missing. On Failed, *code is the system's code.
[[nodiscard]] TakeOutcome PlatformTake(const char* path, int followLink, PlatformTaken* taken,
                                       APIRET* code);

enum class PlaceOutcome {
    Placed,
    BeingWritten, // the file changed while it was copied: nothing was placed
    Failed,
};

struct PlatformPlaced {
    int Linked;          // the target is the taken file itself under a second name
    PlatformStamp Stamp; // the file at the target, as placed
};

enum : int {
    PLACE_REPLACE = 1,         // an existing target is replaced (never written through)
    PLACE_FLUSH_DIRECTORY = 2, // the new name is on stable storage on return
    PLACE_COPY = 4,            // always a copy, never the file itself under a second name
};

// Places the taken file at target: a second name for it where one file
// system holds both (unless PLACE_COPY), else a copy that reaches stable
// storage before it takes the name. An existing target is replaced only with
// PLACE_REPLACE, and never when it is the taken file itself. Without
// PLACE_FLUSH_DIRECTORY the caller flushes the target's directory. On Failed,
// *code is the system's code and nothing has changed.
[[nodiscard]] PlaceOutcome PlatformPlaceTaken(PlatformTaken* taken, const char* target, int flags,
                                              PlatformPlaced* placed, APIRET* code);

// The stamp of what a name holds now (a link counts as itself).
[[nodiscard]] APIRET PlatformEntryStamp(const char* path, PlatformStamp* stamp);

// The stamp of an open file.
[[nodiscard]] APIRET PlatformFileStamp(const PlatformFile& file, PlatformStamp* stamp);

// Ends a take: the file is closed and writers are let in again.
void PlatformReleaseTaken(PlatformTaken* taken);

enum class StampedDelete {
    Deleted,
    Gone,     // nothing under the name any more
    Replaced, // another file has the name now: it stays
    Changed,  // the file was written or changed since: it stays
    Failed,
};

// Deletes the name while it is the stamped file: the same file and, unless
// identityOnly, of the same size and times. On Failed, *code is the system's
// code. Between the look and the delete there is no moment in which another
// program could put a file under the name, where the system allows (Windows);
// on POSIX that moment is a few instructions long.
[[nodiscard]] StampedDelete PlatformDeleteStamped(const char* path, const PlatformStamp& stamp,
                                                  int identityOnly, APIRET* code);

// Deletes the taken file's name, where it still names the taken file and,
// unless identityOnly, the file is unchanged and no writer has asked for it
// since it was taken (where the system keeps writers off); then the take
// ends. Held until this moment, a take keeps a writer that opens the file by
// its old name waiting until the name is gone, so that what it writes lands
// in a file that a later run finds, never in one deleted beneath it.
[[nodiscard]] StampedDelete PlatformDeleteTaken(PlatformTaken* taken, int identityOnly,
                                                APIRET* code);

// Looks in the directory, among the names that wanted accepts (handed
// context too), for the taken file placed there before: the file itself
// under a second name, or a copy of it that KVO made, which carries a record
// of the file it was made of (where the file system keeps no such record,
// and on Windows, a copy of the same bytes and of the modification time that
// a copy carries over). 1 with its name (size characters). One pass over the
// directory's listing, which names keeps where given (see
// PlatformListKeptNames); only a file of the taken file's size and time is
// looked at more closely.
[[nodiscard]] int PlatformFindPlacement(const char* directory, const PlatformTaken& taken,
                                        int (*wanted)(const char* name, const void* context),
                                        const void* context, char* name, std::size_t size,
                                        PlatformNames* names = nullptr);

// 1 when the regular file at path is the taken file itself or a copy of it,
// as PlatformFindPlacement tells: each layer's look at one name.
[[nodiscard]] int PlatformIsPlacement(const char* path, const PlatformTaken& taken);

// Holds a take until it goes: released however that happens (its file
// closes itself too, but the release also ends what the take keeps off). A
// move hands the take on.
class TakenFile {
  public:
    TakenFile() {
        Taken.Path = "";
        Taken.Guarded = 0;
    }
    TakenFile(TakenFile&& other) noexcept : Taken(std::move(other.Taken)) {
        other.Taken.Guarded = 0;
    }
    TakenFile& operator=(TakenFile&& other) noexcept {
        if (this != &other) {
            PlatformReleaseTaken(&Taken);
            Taken = std::move(other.Taken);
            other.Taken.Guarded = 0;
        }
        return *this;
    }
    TakenFile(const TakenFile&) = delete;
    TakenFile& operator=(const TakenFile&) = delete;
    ~TakenFile() {
        PlatformReleaseTaken(&Taken);
    }
    PlatformTaken Taken;
};

// What a failure leaves behind: a take that failed holds nothing; a placement
// that failed leaves nothing under the target's name (a copy that was made
// goes again); a delete by stamp that failed, or that found the file changed
// or replaced, leaves the name as it is, so that the file stays at its old
// place too, never at neither.
