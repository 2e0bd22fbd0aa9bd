// A host's waiting mail and listed files, and the checks that a run handed
// them over without losing any: shared by the crash test and the fault sweep.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// A file that a run is to hand over to a node.
struct Original {
    std::string Node;    // whose it is
    std::string Content; // every file's bytes are its own
    std::string Source;  // where it waits, as this machine's path
    bool Leaves;         // mail, or a marked file: it is moved, not copied
};

// Where a host keeps its files. Node N's directory is "N" + its number in
// Nodes, its list "h." + its number in Outbound.
struct HandOverHost {
    std::vector<std::string> Trees; // every tree that files may lie in
    std::string Outbound;           // the outbound directory
    std::string Nodes;              // the directory of the node directories
    std::string NodeRoot;           // as KVO.Cfg names Nodes
    std::vector<std::string> NodeNumbers;
    std::vector<Original> Originals;
    std::map<std::string, std::string> ListsAtStart; // by node: a node without one may have none
    bool TemporariesMayStay = false; // told rather than failed (Windows under Wine, after kills)
    bool LeftoversTold = false;      // a failed run said that its next run clears them
    std::set<std::string> ForLater;  // entries that came late, for the next run to validate
    std::set<std::string> MayStay;   // marked files that a failed run said stay at their old places
};

// Every regular file under directory, by path, with its bytes.
void FilesUnder(const std::string& directory, std::map<std::string, std::string>* found);

// A temporary file of KVO's, by its name.
bool IsTemporary(const std::string& path);

// What must hold at any moment: every file whole in at least one place, no
// partial file under a final name in a node directory, every list of a node
// whole (there if it was there at the start, not empty unless an append made
// it, ending in a line end or as it was).
void ExpectNothingLost(const HandOverHost& host, const std::string& when);

// No file lies in the node directories twice.
void ExpectNothingDoubled(const HandOverHost& host, const std::string& when);

// Every file in a node directory is named by the node's list, and no
// temporary file of KVO's is left anywhere.
void ExpectNothingUnlisted(const HandOverHost& host, const std::string& when);

// After a complete run: every file of a node lies in its directory, once,
// named by its list there, every entry naming one there; and nothing
// unlisted or temporary is left.
void ExpectEverythingListed(const HandOverHost& host, const std::string& when);

// After a complete run too: the mail and the marked files have left their
// old places.
void ExpectSourcesGone(const HandOverHost& host, const std::string& when);
