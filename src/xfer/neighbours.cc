/*
 * Keeps tables of the files and directories that belong to the program or its nodes, and tells
 * whether a list entry touches one of them. StartNeighbours comes first, since it empties the
 * tables and looks up the outbound directory; each AddNeighbour then adds one node, and the order
 * of these calls gives the numbers that the queries take as self. Files are compared by identity,
 * with the folded name in the outbound directory as a second test.
 */
#include "xfer/neighbours.h"

#include "node/node_names.h"
#include "text/text.h"

#include <cstring>

namespace {

// The directory part of a path of the program's form, its separator
// included; "." for a path that has none.
void DirectoryOf(const char* path, char* directory) {
    std::size_t start = NameStartOf(path);
    if (start == 0 || start >= NODE_PATH_SIZE) {
        std::strcpy(directory, ".");
        return;
    }
    std::memcpy(directory, path, start);
    directory[start] = 0;
}

// Turns the platform's 0 for success into 1; the identity may be read only after a 1.
int DirectoryIdentity(const char* path, PlatformIdentity* identity) {
    char directory[NODE_PATH_SIZE];
    DirectoryOf(path, directory);
    return PlatformEntryIdentity(directory, identity) == 0;
}

// Names stored and names looked up both pass through here, or they would not match. Only A to Z
// change; other bytes stay as they are.
std::string Folded(const char* name) {
    std::string text = name;
    if (PlatformFoldsLetterCase()) {
        for (char& each : text) {
            if (each >= 'A' && each <= 'Z') {
                each = static_cast<char>(each - 'A' + 'a');
            }
        }
    }
    return text;
}

// A file that cannot be looked at adds nothing here; an outbound one can still be caught by its
// name.
void Protect(const char* path, Neighbours* neighbours) {
    PlatformIdentity identity;
    if (PlatformTargetIdentity(path, &identity) == 0) {
        neighbours->Protected.insert(identity);
    }
}

} // namespace

void StartNeighbours(const UserFile& header, const char* configName, const char* addressList,
                     Neighbours* neighbours) {
    neighbours->Protected.clear();
    neighbours->OutboundNames.clear();
    neighbours->Directories.clear();
    neighbours->Users.clear();
    Protect(configName, neighbours);
    Protect(addressList, neighbours);
    neighbours->OutboundKnown = DirectoryIdentity(header.OutboundPrefix, &neighbours->Outbound);
    neighbours->NamePrefix = header.OutboundPrefix + NameStartOf(header.OutboundPrefix);
}

void AddNeighbour(const UserFile& record, Neighbours* neighbours) {
    for (const char* kind : {"a.", "t.", "h."}) {
        char name[OUTBOUND_NAME_SIZE];
        OutboundName(record, kind, name);
        Protect(name, neighbours);
        neighbours->OutboundNames.insert(Folded(name + NameStartOf(record.OutboundPrefix)));
    }
    char directory[NODE_PATH_SIZE];
    std::size_t length = 0;
    UsedDirectory used = {{0, 0}, 0};
    // An empty NodeDir leaves the node unknown, so it counts as a user of no directory.
    if (JoinNodePath(record, "", 0, directory, &length) && record.NodeDir[0] != 0 &&
        DirectoryIdentity(directory, &used.Identity)) {
        used.Known = 1;
        ++neighbours->Users[used.Identity];
    }
    // Pushed even when unknown, so that a node's index stays its number.
    neighbours->Directories.push_back(used);
}

// Adds the list's present identity; the one taken earlier stays in the set.
void ProtectListAsLeft(const UserFile& record, Neighbours* neighbours) {
    char name[OUTBOUND_NAME_SIZE];
    OutboundName(record, "h.", name);
    Protect(name, neighbours);
}

Protection ProtectionOf(const Neighbours* neighbours, const char* path,
                        const PlatformIdentity* identity, APIRET* code) {
    *code = 0;
    if (identity != nullptr && neighbours->Protected.count(*identity) != 0) {
        return Protection::Protected;
    }
    if (!neighbours->OutboundKnown) {
        return Protection::None;
    }
    // A waiting mail or list made or replaced since it was looked at, by its
    // name; through a link, by the name that the link finally leads to too.
    PlatformIdentity directory;
    // The name is tested first, so that most paths need no look at their directory.
    if (neighbours->OutboundNames.count(Folded(path + NameStartOf(path))) != 0 &&
        DirectoryIdentity(path, &directory) && SameIdentity{}(directory, neighbours->Outbound)) {
        return Protection::Protected;
    }
    char name[1024]; // more than any file system's longest name
    int throughLink = 0;
    *code = PlatformFinalEntry(path, &directory, name, sizeof name, &throughLink);
    if (*code != 0) {
        // A link that leads nowhere names no file; one that cannot be
        // followed here may lead anywhere.
        return PlatformIsMissing(*code) ? Protection::None : Protection::Unknown;
    }
    // The directory compared here is the one PlatformFinalEntry filled in, not that of the path
    // itself.
    int named = throughLink && neighbours->OutboundNames.count(Folded(name)) != 0 &&
                SameIdentity{}(directory, neighbours->Outbound);
    return named ? Protection::Protected : Protection::None;
}

int InAnotherNodesDirectory(const Neighbours* neighbours, std::size_t self, const char* path) {
    PlatformIdentity directory;
    if (neighbours->Users.empty() || !DirectoryIdentity(path, &directory)) {
        return 0;
    }
    // Must come before the count below, which includes the node itself and would call its own
    // directory another's.
    if (self < neighbours->Directories.size() && neighbours->Directories[self].Known &&
        SameIdentity{}(neighbours->Directories[self].Identity, directory)) {
        return 0; // its own, whoever else shares it
    }
    return neighbours->Users.count(directory) != 0;
}

int SharesDirectory(const Neighbours* neighbours, std::size_t self) {
    if (self >= neighbours->Directories.size() || !neighbours->Directories[self].Known) {
        return 0;
    }
    // The node counts as one user itself, so sharing starts at 2. The key is there, as Known is
    // set only together with a count.
    return neighbours->Users.at(neighbours->Directories[self].Identity) > 1;
}
