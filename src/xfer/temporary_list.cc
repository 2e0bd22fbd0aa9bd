#include "xfer/temporary_list.h"

#include "address/random_name.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "text/text.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

enum : unsigned { TEMPORARY_ATTEMPTS = 20 };

// Eight digits and ".tmp": the form of a temporary list's name.
int IsTemporaryListName(const char* name) {
    for (int at = 0; at < 8; ++at) {
        if (name[at] < '0' || name[at] > '9') {
            return 0;
        }
    }
    return std::strcmp(name + 8, ".tmp") == 0;
}

// The directories whose leftover lists this run has cleared.
std::vector<std::string> Cleared;

// The last list directory looked at, and whether it lies on the current
// directory's file system: the lists of a run mostly share one directory.
std::string LookedAt;
int SharesFileSystem = 0;

// 1 when a temporary list made in the current directory can be moved over
// the list by a rename.
int BesideCurrentDirectory(const char* temporaryName, const char* listName) {
    std::string directory(listName, NameStartOf(listName));
    if (LookedAt.empty() || directory != LookedAt) {
        SharesFileSystem = PlatformOnOneFileSystem(temporaryName, listName);
        LookedAt = directory;
    }
    return SharesFileSystem;
}

// A temporary list has its name only for the moment of its move; one that a
// kill left then is cleared by the next validation that writes one there.
// Only files with KVO's own mark go.
void ClearLeftoverLists(const char* directory) {
    for (const std::string& done : Cleared) {
        if (done == directory) {
            return;
        }
    }
    Cleared.emplace_back(directory);
    PlatformClearOwnLeftovers(directory, IsTemporaryListName);
}

} // namespace

void ForgetLeftoversCleared() {
    Cleared.clear();
    LookedAt.clear();
}

APIRET CreateTemporaryList(const char* listName, TemporaryList* temporary, TextWriter* writer) {
    char directory[OUTBOUND_NAME_SIZE] = "";
    if (!BesideCurrentDirectory(temporary->Name, listName)) {
        std::size_t length = NameStartOf(listName); // the list's directory, with its separator
        std::memcpy(directory, listName, length);
        directory[length] = 0;
    }
    ClearLeftoverLists(""); // where lists on the current directory's file system are made
    ClearLeftoverLists(directory);
    APIRET result = 0;
    for (unsigned attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        if (attempt > 0) {
            (void)DosSleep(1); // the names follow the millisecond counter
            GetRandomName(temporary->Name);
            AppendTextThatFits(temporary->Name, TEMPORARY_NAME_SIZE, ".tmp");
        }
        CopyTextThatFits(temporary->Place, TEMPORARY_PLACE_SIZE, directory);
        AppendTextThatFits(temporary->Place, TEMPORARY_PLACE_SIZE, temporary->Name);
        result = CreateTextFile(temporary->Place, writer);
        if (!PlatformIsNameTaken(result)) {
            return result;
        }
    }
    return result;
}
