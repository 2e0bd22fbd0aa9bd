// Taking a file to place it elsewhere, and deleting a name only while it is
// still the file that was placed. No writer ever comes: a take holds the
// file as a read lease holds it while nobody asks.
#include "platform/taken_file.h"

#include "platform/copy_rule.h"
#include "platform/memory/copy.h"
#include "platform/memory/tree.h"
#include "platform/posix/path.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

int SameStamp(const PlatformStamp& a, const PlatformStamp& b) {
    return a.Identity.Device == b.Identity.Device && a.Identity.Number == b.Identity.Number &&
           a.Size == b.Size && a.Written == b.Written && a.Changed == b.Changed;
}

// The record that a copy carries of the file it was made of, born then.
std::string SourceRecord(const PlatformStamp& source, std::int64_t born) {
    char text[128];
    std::snprintf(text, sizeof text, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64,
                  source.Identity.Device, source.Identity.Number, source.Size, source.Written,
                  born);
    return text;
}

// 1 when the node, of the taken file's size and time of writing, is a copy
// of it, by the rule of every system.
int IsCopyOf(std::uint32_t node, const PlatformTaken& taken) {
    const MemoryOpen* open = MemoryOpenOf(taken.File);
    if (open == nullptr) {
        return 0;
    }
    const MemoryNode& file = Memory.Nodes[node];
    std::int64_t born = Memory.Nodes[open->Node].Born;
    SourceRecordMatch record = file.Source.empty() ? SourceRecordMatch::None
                               : file.Source == SourceRecord(taken.Stamp, born)
                                   ? SourceRecordMatch::Full
                                   : SourceRecordMatch::Other;
    PlatformFile other;
    other.Native = MemoryOpenNode(node, 1, 0, 0);
    return IsCopyOfTaken(taken, other, record, {born, 1}, {file.Born, 1}); // it closes itself
}

} // namespace

TakeOutcome PlatformTake(const char* path, int followLink, PlatformTaken* taken, APIRET* code) {
    (void)followLink; // no links here
    PlatformReleaseTaken(taken);
    taken->Path = path;
    *code = 0;
    std::uint32_t node = 0;
    int result = MemoryFileAt(path, &node);
    if (MemoryNoFile(result)) {
        return TakeOutcome::Missing; // only a regular file counts as a file
    }
    if (result != 0) {
        *code = static_cast<APIRET>(result);
        return TakeOutcome::Failed;
    }
    taken->File.Native = MemoryOpenNode(node, 1, 0, 0);
    taken->Guarded = 1;
    taken->Stamp = MemoryStampOf(node);
    return TakeOutcome::Taken;
}

PlaceOutcome PlatformPlaceTaken(PlatformTaken* taken, const char* target, int flags,
                                PlatformPlaced* placed, APIRET* code) {
    *code = 0;
    int replace = (flags & PLACE_REPLACE) != 0;
    char to[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(target, to, sizeof to)) {
        *code = static_cast<APIRET>(result);
        return PlaceOutcome::Failed;
    }
    MemoryOpen* open = MemoryOpenOf(taken->File);
    if (open == nullptr) {
        *code = EBADF;
        return PlaceOutcome::Failed;
    }
    std::uint32_t node = open->Node;
    if (!SameStamp(MemoryStampOf(node), taken->Stamp)) {
        return PlaceOutcome::BeingWritten; // written to since it was taken
    }
    int result = 0;
    MemoryPlace existing;
    if (MemoryLocate(to, &existing) == 0 && existing.Node != 0) {
        if (existing.Node == node) {
            result = EINVAL; // the target is the taken file itself
        } else if (Memory.Nodes[existing.Node].Kind == MemoryKind::Directory) {
            result = EISDIR;
        } else if (!replace) {
            result = EEXIST;
        }
    }
    // Within one volume the placement is the taken file itself under a
    // second name; an append that comes later lands in it too.
    if (result == 0 && !(flags & PLACE_COPY)) {
        result = MemoryNameNode(node, to, replace);
        if (result == 0) {
            placed->Linked = 1;
            placed->Stamp = taken->Stamp;
            return PlaceOutcome::Placed;
        }
        if (result == EXDEV || result == ENOENT) {
            result = 0; // another volume, or no second name to be had: a copy
        }
    }
    std::uint32_t made = 0;
    if (result == 0) {
        result = MemoryCopyInto(node, to, replace,
                                SourceRecord(taken->Stamp, Memory.Nodes[node].Born), &made);
    }
    if (result != 0) {
        *code = static_cast<APIRET>(result);
        return PlaceOutcome::Failed;
    }
    placed->Linked = 0;
    placed->Stamp = MemoryStampOf(made);
    return PlaceOutcome::Placed;
}

APIRET PlatformEntryStamp(const char* path, PlatformStamp* stamp) {
    std::uint32_t node = 0;
    if (int result = MemoryEntryAt(path, &node)) {
        return static_cast<APIRET>(result);
    }
    *stamp = MemoryStampOf(node);
    return 0;
}

APIRET PlatformFileStamp(const PlatformFile& file, PlatformStamp* stamp) {
    MemoryOpen* open = MemoryOpenOf(file);
    if (open == nullptr) {
        return EBADF;
    }
    *stamp = MemoryStampOf(open->Node);
    return 0;
}

void PlatformReleaseTaken(PlatformTaken* taken) {
    PlatformDiscard(&taken->File);
    taken->Guarded = 0;
}

StampedDelete PlatformDeleteStamped(const char* path, const PlatformStamp& stamp, int identityOnly,
                                    APIRET* code) {
    *code = 0;
    MemoryPlace place;
    int result = MemoryLocatePath(path, &place);
    if (result == ENOENT || result == ENOTDIR || (result == 0 && place.Node == 0)) {
        return StampedDelete::Gone;
    }
    if (result != 0) {
        *code = static_cast<APIRET>(result);
        return StampedDelete::Failed;
    }
    PlatformStamp now = MemoryStampOf(place.Node);
    if (now.Identity.Device != stamp.Identity.Device ||
        now.Identity.Number != stamp.Identity.Number) {
        return StampedDelete::Replaced;
    }
    if (!identityOnly && !SameStamp(now, stamp)) {
        return StampedDelete::Changed;
    }
    if (APIRET deleted = DosDelete(path)) {
        *code = deleted;
        return StampedDelete::Failed;
    }
    return StampedDelete::Deleted;
}

StampedDelete PlatformDeleteTaken(PlatformTaken* taken, int identityOnly, APIRET* code) {
    StampedDelete outcome = PlatformDeleteStamped(taken->Path, taken->Stamp, identityOnly, code);
    PlatformReleaseTaken(taken);
    return outcome;
}

int PlatformIsPlacement(const char* path, const PlatformTaken& taken) {
    std::uint32_t node = 0;
    if (MemoryEntryAt(path, &node) != 0 || node == 0 ||
        Memory.Nodes[node].Kind != MemoryKind::Regular) {
        return 0;
    }
    const MemoryNode& file = Memory.Nodes[node];
    int itself = file.Device == taken.Stamp.Identity.Device && node == taken.Stamp.Identity.Number;
    // Only a file of the taken file's size and time is looked at closer.
    int likeIt = file.Data.size() == taken.Stamp.Size && file.Written == taken.Stamp.Written;
    return itself || (likeIt && IsCopyOf(node, taken));
}
