#include "xfer/temporary_list.h"

#include "address/random_name.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "text/text.h"

#include <cctype>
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

// A temporary list has its name only for the moment of its move; one that a
// kill left then is cleared by the next validation that writes one there.
// Only files with KVO's own mark go.
void ClearLeftoverLists(const char* directory) {
    static std::vector<std::string> cleared;
    for (const std::string& done : cleared) {
        if (done == directory) {
            return;
        }
    }
    cleared.emplace_back(directory);
    PlatformClearOwnLeftovers(directory, IsTemporaryListName);
}

// The directory part of the list's name: up to its last separator (the file
// system takes a slash for one too), or its drive; empty for a list in the
// current directory.
void ListDirectoryOf(const char* listName, char* directory) {
    std::size_t length =
        std::isalpha(static_cast<unsigned char>(listName[0])) && listName[1] == ':' ? 2 : 0;
    for (std::size_t at = length; listName[at] != 0; ++at) {
        if (listName[at] == '\\' || listName[at] == '/') {
            length = at + 1;
        }
    }
    std::memcpy(directory, listName, length);
    directory[length] = 0;
}

} // namespace

APIRET CreateTemporaryList(const char* listName, TemporaryList* temporary, TextWriter* writer) {
    char directory[OUTBOUND_NAME_SIZE] = "";
    if (!PlatformOnOneFileSystem(temporary->Name, listName)) {
        ListDirectoryOf(listName, directory);
    }
    ClearLeftoverLists(""); // where lists on the current directory's file system are made
    ClearLeftoverLists(directory);
    APIRET result = 0;
    for (unsigned attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        if (attempt > 0) {
            DosSleep(1); // the names follow the millisecond counter
            GetRandomName(temporary->Name);
            AppendText(temporary->Name, TEMPORARY_NAME_SIZE, ".tmp");
        }
        CopyText(temporary->Place, TEMPORARY_PLACE_SIZE, directory);
        AppendText(temporary->Place, TEMPORARY_PLACE_SIZE, temporary->Name);
        result = CreateTextFile(temporary->Place, writer);
        if (!PlatformIsNameTaken(result)) {
            return result;
        }
    }
    return result;
}
