// Files, in the program's own path forms.
//
// Every path handed to these operations keeps the text the program formed
// (backslashes, drive letters); it is translated to the system's form here
// and nowhere else. Result codes are the system's error numbers, 0 = success.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>

// Which file a name or an open file is: its volume and its number there.
struct PlatformIdentity {
    std::uint64_t Device; // the volume that holds the file
    std::uint64_t Number; // the file's number on that volume
};
struct PlatformFile;

// Closes the file, if open, and ignores what the close says: for a file that
// goes without PlatformClose.
void PlatformDiscard(PlatformFile* file);

// An open file, owned by one value at a time: it closes itself when that
// value goes, and a move hands it on. What it holds is the platform layer's
// own, also the state it keeps for the file; others only hand it on and ask
// PlatformIsOpen.
struct PlatformFile {
    std::intptr_t Native = -1; // the system's descriptor or handle; -1 when closed
    unsigned State = 0;        // the platform layer's own

    PlatformFile() = default;
    PlatformFile(PlatformFile&& other) noexcept : Native(other.Native), State(other.State) {
        other.Native = -1;
        other.State = 0;
    }
    PlatformFile& operator=(PlatformFile&& other) noexcept {
        if (this != &other) {
            PlatformDiscard(this);
            Native = other.Native;
            State = other.State;
            other.Native = -1;
            other.State = 0;
        }
        return *this;
    }
    PlatformFile(const PlatformFile&) = delete;
    PlatformFile& operator=(const PlatformFile&) = delete;
    ~PlatformFile() {
        PlatformDiscard(this);
    }
};

// 1 while the file is open; a failed open leaves it closed.
[[nodiscard]] inline int PlatformIsOpen(const PlatformFile& file) {
    return file.Native != -1;
}

// A file that is not open, for a record to start with.
[[nodiscard]] inline PlatformFile PlatformClosedFile() {
    return PlatformFile();
}

// Opens an existing regular file for reading; never creates one, and never
// waits: a directory, a FIFO, a device or a socket counts as missing. Other
// processes keep every access to the file.
[[nodiscard]] APIRET PlatformOpenRead(const char* path, PlatformFile* file);
// Whether PlatformOpenRead would open the file (it is closed again at once):
// There; Gone when nothing is there, or nothing that counts as a file (a
// directory, a FIFO, a device); Unknown, with the system's code in *code,
// when it cannot be told (no access, an I/O error, a loop of links).
// *identity, when given, tells which file is there.
enum class Existence { There, Gone, Unknown };
[[nodiscard]] Existence PlatformExistence(const char* path, APIRET* code,
                                          PlatformIdentity* identity = nullptr);
// The same, without following a final symbolic link (a reparse point): one
// fails with a code that PlatformIsLink knows. For the files the program
// keeps for itself beside others, the transfer lists.
[[nodiscard]] APIRET PlatformOpenReadNoFollow(const char* path, PlatformFile* file);

// Opens a file, a pipe or a FIFO for reading as a stream; waits, as a FIFO
// does, until a writer opens it. A directory counts as missing.
[[nodiscard]] APIRET PlatformOpenFeed(const char* path, PlatformFile* file);

// An unnamed file for the program's own scratch data in the current
// directory; it is gone once closed, also after a kill.
[[nodiscard]] APIRET PlatformOpenScratch(PlatformFile* file);

enum : int {
    CREATE_EXCLUSIVE = 1, // a new file, never one that exists (nor a link)
    CREATE_OR_APPEND = 2, // created when missing, written at its end, never emptied
};
// Only a regular file is written: anything else under the name fails (EINVAL)
// without a byte written and without waiting, and a final symbolic link is
// never followed (a code that PlatformIsLink knows). *created, when given,
// tells whether the open made the file.
[[nodiscard]] APIRET PlatformOpenWrite(const char* path, int mode, PlatformFile* file,
                                       int* created = nullptr);

// A new file in the directory that path names, unnamed while the system
// allows it (*named 0): nothing of it outlives a kill until PlatformGiveName.
// Where unnamed files are not supported it is created under path (*named 1),
// never over a file that exists.
[[nodiscard]] APIRET PlatformCreateUnnamed(const char* path, PlatformFile* file, int* named);
// Gives an unnamed file its name; EEXIST when the name is taken meanwhile.
[[nodiscard]] APIRET PlatformGiveName(PlatformFile* file, const char* path);

// Waits up to the given time until no process has the open file open for
// writing, and holds that until PlatformEndNoWriters or the file's close; 0 when it cannot be
// told (a writer stays, another user's file, a file system that cannot tell).
[[nodiscard]] int PlatformWaitNoWriters(const PlatformFile& file, unsigned milliseconds);
// 1 while no writer has opened the file since.
[[nodiscard]] int PlatformStillNoWriters(const PlatformFile& file);
void PlatformEndNoWriters(const PlatformFile& file);

// Whether a process has the file open for writing at this moment. POSIX asks
// for a read lease on the file (opened for reading); Windows opens the file
// at path again, refusing writers.
enum class Writers { None, Present, Unknown };
[[nodiscard]] Writers PlatformWritersNow(const PlatformFile& file, const char* path);

// Waits up to the given time until no other process has the file (open for
// appending) open at all, and keeps them out until PlatformEndAlone or its
// close: their opens wait meanwhile (POSIX: a write lease). So an append lands between
// two whole lines of another program that writes a line in pieces. Present
// when others still had it open at the end of the wait; Unknown when that
// cannot be told (another user's file, a file system without leases, Windows).
[[nodiscard]] Writers PlatformWaitAlone(const PlatformFile& file, unsigned milliseconds);
void PlatformEndAlone(const PlatformFile& file);

// Marks a file as the program's own scratch (an extended attribute), so
// that one left by a kill can be told from a stranger's file of that name;
// PlatformUnmarkOwn takes the mark away again, once the file has the name it
// is to keep.
void PlatformMarkOwn(const PlatformFile& file);
void PlatformUnmarkOwn(const PlatformFile& file);

// Gives the file the permission bits and the group of model (where the system
// has them and allows it: a group the process is not in stays the process's).
[[nodiscard]] APIRET PlatformCopyAccess(const PlatformFile& model, const PlatformFile& file);

// A second open of the same file, for appending at its end and reading,
// without its name being looked up again.
[[nodiscard]] APIRET PlatformReopenForAppend(const PlatformFile& file, PlatformFile* appender);
// Deletes the files of the directory (the current one when empty) whose names
// wanted accepts and that carry the mark; anybody else's file stays.
void PlatformClearOwnLeftovers(const char* directory, int (*wanted)(const char*));

// Reads up to size bytes; *got is 0 at the end of the file.
[[nodiscard]] APIRET PlatformRead(const PlatformFile& file, void* buffer, std::size_t size,
                                  std::size_t* got);
[[nodiscard]] APIRET PlatformReadAt(const PlatformFile& file, std::uint64_t offset, void* buffer,
                                    std::size_t size, std::size_t* got);
// Writes all of data, or fails.
[[nodiscard]] APIRET PlatformWrite(const PlatformFile& file, const void* data, std::size_t size);
[[nodiscard]] APIRET PlatformFileSize(const PlatformFile& file, std::uint64_t* size);
[[nodiscard]] APIRET PlatformTruncate(const PlatformFile& file, std::uint64_t size);
// 1 where a file can be renamed over another that is open (POSIX); 0 where
// an open file cannot be replaced (Windows), so that it is closed first.
[[nodiscard]] int PlatformReplacesOpenFiles();

// Goes back to the file's first byte.
[[nodiscard]] APIRET PlatformRewind(const PlatformFile& file);
// Puts the file's data on stable storage.
[[nodiscard]] APIRET PlatformSync(const PlatformFile& file);
[[nodiscard]] APIRET PlatformClose(PlatformFile* file);

enum : APIULONG { DCPY_EXISTING = 1 };

// Copies source to target. With DCPY_EXISTING an existing target is replaced.
// The data goes to a new file beside the target, reaches stable storage and
// only then takes the target's name, so a failed or interrupted copy leaves an
// existing target as it was. A link at the target is replaced, never written
// through. Permission bits and modification time are kept, and the new
// directory entry is flushed too. A target that is the source itself, by
// whatever form of its path, is refused (non-zero).
[[nodiscard]] APIRET DosCopy(const char* source, const char* target, APIULONG option);

// Deletes a file.
[[nodiscard]] APIRET DosDelete(const char* path);

// Moves a regular file onto target by renaming it, when both lie on one file
// system and the rename can stand for a copy and a delete. On any failure
// nothing has changed, and the caller copies instead.
[[nodiscard]] APIRET PlatformMoveByRename(const char* source, const char* target);

// Puts source in target's place while target still names the open file
// still: the two names are exchanged in one step, and the file that target
// held then is deleted where it was still, or given its name back where it
// was another (a program that replaced it meanwhile keeps its file, and
// source keeps its own). Unsupported, with nothing changed, where the system
// has no such exchange (the caller then renames as it would); Failed, with
// *code, where the exchange failed and nothing changed either; Unknown, with
// *code, where what target held could not be looked at after the exchange,
// which was then undone. Replaced with *code set where the old file could not
// be deleted: it stays under source's name, marked. A kill between the
// exchange and the delete leaves still under source's name, marked as the
// program's own scratch where the file system allows.
enum class ReplaceOutcome { Replaced, TargetChanged, Unsupported, Failed, Unknown };
[[nodiscard]] ReplaceOutcome PlatformReplaceIfStill(const char* source, const char* target,
                                                    const PlatformFile& still, APIRET* code);

// Puts the entries of the directory that holds path on stable storage.
[[nodiscard]] APIRET PlatformFlushDirectoryOf(const char* path);

// Puts an existing regular file's data on stable storage; creates nothing,
// and follows no final symbolic link.
[[nodiscard]] APIRET PlatformFlushFile(const char* path);

// Whether anything at all exists under the path (a file of any kind, readable
// or not, a directory, a link, even a dangling one): There; Gone only when the
// name is certainly free; Unknown, with the system's code, when that cannot be
// told (no search right in a directory, an I/O error).
[[nodiscard]] Existence PlatformNameExistence(const char* path, APIRET* code);

// 1 when the directories that hold both paths lie on one file system; 0 when
// a rename from one to the other would fail, or when that cannot be told.
[[nodiscard]] int PlatformOnOneFileSystem(const char* first, const char* second);

// 1 where the file system takes names that differ only in letter case for
// one name (Windows), 0 where it keeps them apart.
[[nodiscard]] int PlatformFoldsLetterCase();

// 1 when both paths reach one and the same file.
[[nodiscard]] int PlatformSameFile(const char* first, const char* second);

// Which file a directory entry is (a link counts as itself, not its target).
[[nodiscard]] APIRET PlatformEntryIdentity(const char* path, PlatformIdentity* identity);
// The same, telling in *plain too whether the entry is a regular file itself
// (no link, no directory), where the layer can tell that by the same look
// (ENTRY_PLAIN), and one that the process may open for reading by what the
// look shows too (ENTRY_READABLE: its owner's read right, the owner being the
// process's user); 0 where it cannot tell.
enum : int { ENTRY_PLAIN = 1, ENTRY_READABLE = 2 };
[[nodiscard]] APIRET PlatformEntryLook(const char* path, PlatformIdentity* identity, int* plain);
// Whether a path whose entry a look found a regular file itself a moment ago
// can still be opened for reading: what PlatformExistence would say (There,
// Gone, Unknown with *code), told by the file's access alone where the
// system can tell it so.
[[nodiscard]] Existence PlatformStillReadable(const char* path, APIRET* code);
// Which file an open file is, and its size now, told by one look.
[[nodiscard]] APIRET PlatformFileIdentity(const PlatformFile& file, PlatformIdentity* identity,
                                          std::uint64_t* size);
// Which file a path leads to: a link counts as the file it leads to.
[[nodiscard]] APIRET PlatformTargetIdentity(const char* path, PlatformIdentity* identity);
// Where a path that is a symbolic link finally leads, through a chain of
// links: the directory that holds the last entry (*directory, as the system
// resolves that directory's own path) and that entry's name. *throughLink is
// 0, and nothing else is told, for a path that is no link, and where the
// layer tells no links apart.
[[nodiscard]] APIRET PlatformFinalEntry(const char* path, PlatformIdentity* directory, char* name,
                                        std::size_t size, int* throughLink);

// The conditions that the program and its tests tell apart by name. Result
// codes stay the system's own numbers, which messages print unchanged.
enum PlatformCondition : int {
    CONDITION_MISSING,       // nothing of that name
    CONDITION_NAME_TAKEN,    // a file of that name exists already
    CONDITION_IS_DIRECTORY,  // a directory where a file is wanted
    CONDITION_BEING_WRITTEN, // another program has the file open for writing
    CONDITION_LINK,          // a symbolic link where none is followed
};

// The system's code for a condition.
[[nodiscard]] APIRET PlatformCode(PlatformCondition condition);

// 1 when a result code says that nothing exists under the name.
[[nodiscard]] int PlatformIsMissing(APIRET code);

// 1 when a result code says that a file of that name exists already.
[[nodiscard]] int PlatformIsNameTaken(APIRET code);

// 1 when a result code says that another program has the file open for writing.
[[nodiscard]] int PlatformIsBeingWritten(APIRET code);

// 1 when a result code says that a symbolic link was not followed.
[[nodiscard]] int PlatformIsLink(APIRET code);

// The system's text for an error number.
const char* PlatformErrorText(APIRET code);

// Reads the drive roots from the environment again (the first path that is
// translated reads them); tests call it after changing the roots.
void PlatformReadRoots();

// What a failure leaves behind, by kind of operation: an open that failed
// leaves the file closed; a read or write that failed leaves the stream where
// the failure met it, and says so by its code, never by an end of file (a
// write may have put part of its data in the file: what was written before a
// failed flush or sync may or may not be on stable storage). A copy, a move by
// rename, a given name and a replacement change nothing when they fail: the
// new data never stands under the target's name unfinished, and a target
// that was there stays as it was; the new file goes again (where the file
// system has no unnamed files, one that a kill interrupts keeps its temporary
// name, ".kvo-..." beside the target, or, for a new list, a name that the
// next run clears by the program's mark). A delete that failed leaves the file.
