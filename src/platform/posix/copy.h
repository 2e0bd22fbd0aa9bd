// The durable copy of an open file's data into a new file that takes the
// target's name only once it is on stable storage; DosCopy and the placement
// of a taken file share it.
#pragma once

#include <sys/stat.h>

struct CopyOptions {
    int Replace;        // an existing target is replaced (never written through)
    int FlushDirectory; // the new name reaches stable storage before the return
    int Guarded;        // the source holds a read lease, which a writer's open breaks
    const char* Record; // the record of the source that the copy is to carry, or null
};

// Copies the data of in (read from its start), its permission bits and its
// times. Returns 0 or the error number; *changed is 1 when the source was
// written to, or a writer asked for it, while it was copied: nothing took the
// target's name then. *made, when given, receives the new file's status.
[[nodiscard]] int CopyIntoNewFile(int in, const struct stat& source, const char* target,
                                  const CopyOptions& options, struct stat* made, int* changed);

// What a failure leaves behind: nothing under the target's name, and a target
// that was there as it was; the new file goes again (a named temporary file,
// where the file system has no unnamed ones, stays only after a kill).
