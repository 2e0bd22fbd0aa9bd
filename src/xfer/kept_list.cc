#include "xfer/kept_list.h"

#include "text/text_stream_no_follow.h"

namespace {

int SameStamp(const PlatformStamp& a, const PlatformStamp& b) {
    return a.Size == b.Size && a.Written == b.Written && a.Changed == b.Changed;
}

// Rewinds the kept file where the name still leads to it (a link at the
// name counts as itself); one written to since is read again from the file.
int RewoundKept(const char* listName, KeptList* kept) {
    PlatformStamp now;
    if (!kept->Known || !PlatformIsOpen(kept->Stream.File) ||
        PlatformEntryStamp(listName, &now) != 0 ||
        now.Identity.Device != kept->Stamp.Identity.Device ||
        now.Identity.Number != kept->Stamp.Identity.Number) {
        return 0;
    }
    if (!SameStamp(now, kept->Stamp)) {
        ForgetBufferedStart(&kept->Stream);
        kept->Stamp = now; // no later than what the read from the file finds
    }
    return RewindTextStream(&kept->Stream) == 0;
}

} // namespace

APIRET OpenKeptList(const char* listName, KeptList* kept) {
    if (RewoundKept(listName, kept)) {
        return 0;
    }
    CloseKeptList(kept);
    if (APIRET opened = OpenTextStreamNoFollow(listName, &kept->Stream)) {
        return opened;
    }
    // Only a file that can be told again is kept for the next look.
    kept->Known =
        PlatformReplacesOpenFiles() && PlatformFileStamp(kept->Stream.File, &kept->Stamp) == 0;
    return 0;
}

void EndListLook(KeptList* kept) {
    if (!kept->Known) {
        CloseKeptList(kept);
    }
}

void CloseKeptList(KeptList* kept) {
    CloseTextStream(&kept->Stream);
    kept->Known = 0;
}
