#include "xfer/node_directory.h"

#include "text/text.h"

#include <cstring>

namespace {

// The directory part of a path, its separator included; "." for a path that
// has none, the current directory.
void DirectoryPart(const char* path, std::size_t start, char* directory) {
    if (start == 0) {
        std::strcpy(directory, ".");
        return;
    }
    std::memcpy(directory, path, start);
    directory[start] = 0;
}

} // namespace

void OpenNodeDirectory(const char* text, NodeDirectory* directory) {
    directory->Text = text;
    directory->NameStart = NameStartOf(text);
    char part[NODE_PATH_SIZE];
    DirectoryPart(text, directory->NameStart, part);
    // An empty text is contained in every path, and every path lies there.
    directory->Known = text[0] != 0 && PlatformEntryIdentity(part, &directory->Identity) == 0;
    // The directory part of the made paths is the first one that entries name.
    CopyTextThatFits(directory->LastDirectory, sizeof directory->LastDirectory, part);
    directory->LastIdentity = directory->Identity;
    directory->LastKnown = directory->Known;
}

int LiesInNodeDirectory(NodeDirectory* directory, const char* path) {
    // A path that does not spell the node directory is brought in, as ever:
    // where it names a file there, that is the file itself, and stays.
    if (std::strstr(path, directory->Text) == nullptr) {
        return 0;
    }
    if (!directory->Known) {
        return 1;
    }
    std::size_t start = NameStartOf(path);
    const char* prefix = directory->Text + directory->NameStart;
    if (start >= NODE_PATH_SIZE || std::strncmp(path + start, prefix, std::strlen(prefix)) != 0) {
        return 0;
    }
    // Entries of one directory follow each other: its identity is looked up once.
    char part[NODE_PATH_SIZE];
    DirectoryPart(path, start, part);
    if (std::strcmp(part, directory->LastDirectory) != 0) {
        CopyTextThatFits(directory->LastDirectory, sizeof directory->LastDirectory, part);
        directory->LastKnown = PlatformEntryIdentity(part, &directory->LastIdentity) == 0;
    }
    return directory->LastKnown && directory->LastIdentity.Device == directory->Identity.Device &&
           directory->LastIdentity.Number == directory->Identity.Number;
}
