// Taking a file to place it elsewhere, and deleting a name only while it is
// still the file that was placed. A read lease keeps writers off while the
// file is placed: one that opens it meanwhile waits until the take ends, and
// a copy made while one asked is not the file.
#include "platform/taken_file.h"

#include "platform/posix/copy.h"
#include "platform/posix/lease.h"
#include "platform/posix/native_file.h"
#include "platform/posix/path.h"
#include "platform/posix/source_record.h"
#include "platform/posix/system_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

enum : int { LATE_WRITER_MILLISECONDS = 200 }; // for a late writer to be done

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

PlatformStamp StampOf(const struct stat& status) {
    PlatformStamp stamp;
    stamp.Identity.Device = static_cast<std::uint64_t>(status.st_dev);
    stamp.Identity.Number = static_cast<std::uint64_t>(status.st_ino);
    stamp.Size = static_cast<std::uint64_t>(status.st_size);
    stamp.Written = Nanoseconds(status.st_mtim);
    stamp.Changed = Nanoseconds(status.st_ctim);
    return stamp;
}

int SameIdentity(const PlatformIdentity& a, const PlatformIdentity& b) {
    return a.Device == b.Device && a.Number == b.Number;
}

int SameStamp(const PlatformStamp& a, const PlatformStamp& b) {
    return SameIdentity(a.Identity, b.Identity) && a.Size == b.Size && a.Written == b.Written &&
           a.Changed == b.Changed;
}

// Only these say that nothing is there; a final link that is not to be
// followed counts as nothing too.
int NothingThere(int error, const char* native, int followLink) {
    if (error == ENOENT || error == ENOTDIR) {
        return 1;
    }
    struct stat status;
    return error == ELOOP && !followLink && Sys.lstat(native, &status) == 0 &&
           S_ISLNK(status.st_mode);
}

// A second name cannot be had here: another file system, or none allowed.
int NoSecondName(int result) {
    return result == EXDEV || result == ENOENT || result == EPERM || result == EMLINK;
}

// 0 when target may become the placement of the file of identity: nothing
// is there, or what is there may be replaced and is neither a directory nor
// the file itself.
int TargetAllowed(const char* target, const PlatformIdentity& identity, int replace) {
    struct stat existing;
    if (Sys.stat(target, &existing) != 0) {
        return 0;
    }
    if (static_cast<std::uint64_t>(existing.st_dev) == identity.Device &&
        static_cast<std::uint64_t>(existing.st_ino) == identity.Number) {
        return EINVAL; // the target is the taken file itself
    }
    if (!replace) {
        return EEXIST; // a name taken, by whatever is there
    }
    return S_ISDIR(existing.st_mode) ? EISDIR : 0;
}

// Opens the regular file at native to take it (Taken); nothing there, or
// something other than a regular file, is Missing.
TakeOutcome OpenToTake(const char* native, int followLink, int* descriptor, struct stat* status,
                       APIRET* code) {
    // Not blocking on a FIFO; the flag stays, as a regular file reads alike.
    *descriptor = OpenNative(native, O_RDONLY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
    if (*descriptor < 0) {
        if (NothingThere(errno, native, followLink)) {
            return TakeOutcome::Missing;
        }
        *code = static_cast<APIRET>(errno);
        return TakeOutcome::Failed;
    }
    if (int result = RegularStatus(*descriptor, status)) {
        Sys.close(*descriptor);
        if (result == EISDIR || result == EINVAL) {
            return TakeOutcome::Missing; // only a regular file counts as a file
        }
        *code = static_cast<APIRET>(result);
        return TakeOutcome::Failed;
    }
    return TakeOutcome::Taken;
}

// Keeps writers off the opened file with a read lease where one can be had
// (*leased), and looks whether its name still leads to it. A writer has it
// open; or it lost its name in the moment before the lease (a writer renamed
// a new file over it, a copy of it included): BeingWritten. A name that
// cannot be looked at tells neither (Failed). The lease goes with any but
// Taken.
TakeOutcome HoldNamedFile(int descriptor, const char* native, int followLink,
                          const struct stat& status, int* leased, int* throughLink, APIRET* code) {
    int lease = SetReadLease(descriptor);
    if (lease == EAGAIN) {
        return TakeOutcome::BeingWritten;
    }
    struct stat named;
    int looked = Sys.lstat(native, &named) == 0 ? 0 : errno;
    // Through a link that is followed, the file is the one it leads to.
    if (looked == 0 && followLink && S_ISLNK(named.st_mode)) {
        *throughLink = 1;
        looked = Sys.stat(native, &named) == 0 ? 0 : errno;
    }
    int renamed =
        looked == ENOENT || looked == ENOTDIR || (looked == 0 && !SameEntry(named, status));
    if (looked == 0 && !renamed) {
        *leased = lease == 0;
        return TakeOutcome::Taken;
    }
    if (lease == 0) {
        DropLease(descriptor);
    }
    if (!renamed) {
        *code = static_cast<APIRET>(looked);
        return TakeOutcome::Failed;
    }
    return TakeOutcome::BeingWritten;
}

// Within one file system the placement is the taken file itself under a
// second name; an append that comes later lands in it too. A second name
// that is to replace nothing tells a name that is taken by itself. Returns
// 0 with *linked where the file has its second name, 0 without where a copy
// is to go instead (another file system, or no second name to be had), or
// the error that refuses the target.
int LinkTaken(int in, const char* to, const PlatformTaken& taken, int flags, int* linked) {
    int replace = (flags & PLACE_REPLACE) != 0;
    int canLink = !(flags & PLACE_COPY) && DescriptorsCanBeNamed();
    int result = 0;
    *linked = 0;
    if (canLink && !replace) {
        result = NameDescriptor(in, to, 0);
        *linked = result == 0;
        canLink = 0;
    }
    if (NoSecondName(result)) {
        result = 0;
    }
    if (result == 0 && !*linked) {
        result = TargetAllowed(to, taken.Stamp.Identity, replace);
    }
    if (result == 0 && canLink) {
        result = NameDescriptor(in, to, replace);
        *linked = result == 0;
        if (NoSecondName(result)) {
            result = 0;
        }
    }
    return result;
}

// The placement as a copy of the taken file (status: the file as it is
// now), with the record of its source; a copy of a file written to
// meanwhile is not the file.
PlaceOutcome CopyTaken(const PlatformTaken& taken, const struct stat& status, const char* to,
                       int flags, PlatformPlaced* placed, APIRET* code) {
    int in = static_cast<int>(taken.File.Native);
    int replace = (flags & PLACE_REPLACE) != 0;
    int flushDirectory = (flags & PLACE_FLUSH_DIRECTORY) != 0;
    char record[SOURCE_RECORD_SIZE];
    FormatSourceRecord(taken.Stamp, BirthOf(in), record);
    int changed = 0;
    struct stat made;
    int result = CopyIntoNewFile(in, status, to, {replace, flushDirectory, taken.Guarded, record},
                                 &made, &changed);
    if (result != 0) {
        *code = static_cast<APIRET>(result);
        return PlaceOutcome::Failed;
    }
    if (changed) {
        return PlaceOutcome::BeingWritten;
    }
    placed->Linked = 0;
    placed->Stamp = StampOf(made);
    return PlaceOutcome::Placed;
}

} // namespace

TakeOutcome PlatformTake(const char* path, int followLink, PlatformTaken* taken, APIRET* code) {
    PlatformReleaseTaken(taken);
    taken->Guarded = 0;
    taken->ThroughLink = 0;
    taken->Path = path;
    *code = 0;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        *code = static_cast<APIRET>(result);
        return TakeOutcome::Failed;
    }
    int descriptor = -1;
    struct stat status;
    TakeOutcome opened = OpenToTake(native, followLink, &descriptor, &status, code);
    if (opened != TakeOutcome::Taken) {
        return opened;
    }
    int leased = 0;
    TakeOutcome held =
        HoldNamedFile(descriptor, native, followLink, status, &leased, &taken->ThroughLink, code);
    if (held != TakeOutcome::Taken) {
        Sys.close(descriptor);
        return held;
    }
    // Without a lease (another user's file, a file system without leases)
    // the stamp alone tells a change.
    taken->Guarded = leased;
    taken->File.Native = descriptor;
    taken->Stamp = StampOf(status);
    return TakeOutcome::Taken;
}

PlaceOutcome PlatformPlaceTaken(PlatformTaken* taken, const char* target, int flags,
                                PlatformPlaced* placed, APIRET* code) {
    *code = 0;
    char to[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(target, to, sizeof to)) {
        *code = static_cast<APIRET>(result);
        return PlaceOutcome::Failed;
    }
    int in = static_cast<int>(taken->File.Native);
    // Under a lease no writer can have changed the file since it was taken;
    // without one, the stamp tells.
    struct stat status;
    int looked = !taken->Guarded;
    if (looked && Sys.fstat(in, &status) != 0) {
        *code = static_cast<APIRET>(errno);
        return PlaceOutcome::Failed;
    }
    if (looked && !SameStamp(StampOf(status), taken->Stamp)) {
        return PlaceOutcome::BeingWritten; // written to since it was taken, without a lease
    }
    int linked = 0;
    int result = LinkTaken(in, to, *taken, flags, &linked);
    if (result == 0 && linked && (flags & PLACE_FLUSH_DIRECTORY) != 0) {
        char directory[NATIVE_PATH_SIZE];
        DirectoryOf(to, directory, sizeof directory);
        result = SyncDirectory(directory);
        if (result != 0) {
            // A second name that may not last goes again: the file stays
            // where it was taken, and nothing lies placed unlisted.
            RemoveNameOf(to, taken->Stamp.Identity.Device, taken->Stamp.Identity.Number);
        }
    }
    if (result == 0 && linked) {
        placed->Linked = 1;
        placed->Stamp = taken->Stamp;
        return PlaceOutcome::Placed;
    }
    if (result == 0 && !looked && Sys.fstat(in, &status) != 0) {
        result = errno;
    }
    if (result != 0) {
        *code = static_cast<APIRET>(result);
        return PlaceOutcome::Failed;
    }
    return CopyTaken(*taken, status, to, flags, placed, code);
}

APIRET PlatformEntryStamp(const char* path, PlatformStamp* stamp) {
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        return static_cast<APIRET>(result);
    }
    struct stat status;
    if (Sys.lstat(native, &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    *stamp = StampOf(status);
    return 0;
}

APIRET PlatformFileStamp(const PlatformFile& file, PlatformStamp* stamp) {
    struct stat status;
    if (Sys.fstat(static_cast<int>(file.Native), &status) != 0) {
        return static_cast<APIRET>(errno);
    }
    *stamp = StampOf(status);
    return 0;
}

void PlatformReleaseTaken(PlatformTaken* taken) {
    if (!PlatformIsOpen(taken->File)) {
        return;
    }
    PlatformDiscard(&taken->File); // its lease goes with it
    taken->Guarded = 0;
}

namespace {

// The delete by name; through a link, the file it leads to is compared, and
// the link goes.
StampedDelete DeleteStamped(const char* path, const PlatformStamp& stamp, int identityOnly,
                            int throughLink, APIRET* code) {
    *code = 0;
    char native[NATIVE_PATH_SIZE];
    if (int result = TranslatePath(path, native, sizeof native)) {
        *code = static_cast<APIRET>(result);
        return StampedDelete::Failed;
    }
    struct stat status;
    if ((throughLink ? Sys.stat(native, &status) : Sys.lstat(native, &status)) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return StampedDelete::Gone;
        }
        *code = static_cast<APIRET>(errno);
        return StampedDelete::Failed;
    }
    PlatformStamp now = StampOf(status);
    if (!SameIdentity(now.Identity, stamp.Identity)) {
        return StampedDelete::Replaced;
    }
    if (!identityOnly && !SameStamp(now, stamp)) {
        return StampedDelete::Changed;
    }
    if (Sys.unlink(native) != 0) {
        if (errno == ENOENT) {
            return StampedDelete::Gone;
        }
        *code = static_cast<APIRET>(errno);
        return StampedDelete::Failed;
    }
    return StampedDelete::Deleted;
}

} // namespace

StampedDelete PlatformDeleteStamped(const char* path, const PlatformStamp& stamp, int identityOnly,
                                    APIRET* code) {
    return DeleteStamped(path, stamp, identityOnly, 0, code);
}

namespace {

// Puts what a writer wrote into the taken file after its name went back
// under the name: the writer had opened the file by that name in the moment
// before it went, and waited for the take to end. It is let in, and once it
// is done, what lies past the file as it was taken is appended under the
// name, as the writer would have appended it. 0 or the error number.
int PutBackLateWrites(PlatformTaken* taken, const char* native) {
    int descriptor = static_cast<int>(taken->File.Native);
    DropLease(descriptor);
    taken->Guarded = 0;
    for (int waited = 0; waited < LATE_WRITER_MILLISECONDS; ++waited) {
        if (SetReadLease(descriptor) == 0) {
            DropLease(descriptor);
            break;
        }
        struct timespec pause = {0, 1000000};
        Sys.nanosleep(&pause, nullptr);
    }
    struct stat status;
    if (Sys.fstat(descriptor, &status) != 0) {
        return errno;
    }
    off_t from = static_cast<off_t>(taken->Stamp.Size);
    if (status.st_size <= from) {
        return 0; // nothing written past it
    }
    int out = OpenNative(native, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK,
                         status.st_mode & 0777);
    if (out < 0) {
        return errno;
    }
    int result = 0;
    while (result == 0 && from < status.st_size) {
        ssize_t sent = Sys.copy_file_range(descriptor, &from, out, nullptr,
                                           static_cast<std::size_t>(status.st_size - from), 0);
        if (sent > 0) {
            continue;
        }
        char buffer[65536];
        ssize_t got = sent == 0 ? 0 : Sys.pread(descriptor, buffer, sizeof buffer, from);
        if (got <= 0 || Sys.write(out, buffer, static_cast<std::size_t>(got)) != got) {
            result = got < 0 || sent < 0 ? errno : EIO;
            break;
        }
        from += got;
    }
    if (result == 0 && Sys.fsync(out) != 0) {
        result = errno;
    }
    Sys.close(out);
    return result;
}

} // namespace

StampedDelete PlatformDeleteTaken(PlatformTaken* taken, int identityOnly, APIRET* code) {
    // A writer that asked for the file meanwhile waits to write it: for a
    // copy, that is a change the copy lacks.
    int descriptor = static_cast<int>(taken->File.Native);
    int guarded = !identityOnly && taken->Guarded;
    // A lease that cannot be looked at tells nothing: the stamp alone tells a
    // change then, as for a file taken without one.
    int held = 1;
    if (guarded && LookAtReadLease(descriptor, &held) != 0) {
        guarded = 0;
    }
    StampedDelete outcome =
        guarded && !held
            ? StampedDelete::Changed
            : DeleteStamped(taken->Path, taken->Stamp, identityOnly, taken->ThroughLink, code);
    // One that asked in the moment between that look and the delete writes
    // into the file that no longer has its name.
    char native[NATIVE_PATH_SIZE];
    if (outcome == StampedDelete::Deleted && guarded && LookAtReadLease(descriptor, &held) == 0 &&
        !held && TranslatePath(taken->Path, native, sizeof native) == 0) {
        if (int result = PutBackLateWrites(taken, native)) {
            *code = static_cast<APIRET>(result);
            outcome = StampedDelete::Failed;
        }
    }
    PlatformReleaseTaken(taken);
    return outcome;
}
