/*
 * Compares the files on disk with a host's description and reports each difference as a test
 * failure that carries the caller's "when". Every check reads the disk afresh through FilesUnder
 * or ReadFile and keeps nothing for the next. A file is recognised by its bytes, not by its name,
 * which may change on the way to a node; this is why no two originals may have the same content.
 * ExpectEverythingListed ends with ExpectNothingUnlisted, which in turn ends with the search for
 * temporary files, so the stricter check includes the weaker ones.
 */
#include "hand_over.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Names a file in a message by its first line; content without a line end is given whole, as
// substr accepts npos.
std::string Title(const Original& original) {
    return original.Content.substr(0, original.Content.find('\n'));
}

std::string NodeDirectory(const HandOverHost& host, const std::string& node) {
    return host.Nodes + "/N" + node;
}

std::string ListOf(const HandOverHost& host, const std::string& node) {
    return host.Outbound + "/h." + node;
}

// Paths are compared as text. FilesUnder builds them from the tree's own spelling, so Outbound
// must be spelled as its tree is in Trees, or lists would pass for mail.
bool IsList(const HandOverHost& host, const std::string& path) {
    return path.rfind(host.Outbound + "/h.", 0) == 0;
}

bool HasFiles(const HandOverHost& host, const std::string& node) {
    for (const Original& original : host.Originals) {
        if (original.Node == node) {
            return true;
        }
    }
    return false;
}

std::map<std::string, std::string> AllFiles(const HandOverHost& host) {
    std::map<std::string, std::string> found;
    for (const std::string& tree : host.Trees) {
        FilesUnder(tree, &found);
    }
    return found;
}

// The lines of a list, without their line ends.
std::vector<std::string> Entries(const std::string& list) {
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find('\n', at);
        // "a\r\nb" gives "a" and "b": the first line end is at 2, so "a\r" is cut out and loses
        // its "\r", and the search goes on at 3. A line end at the very end adds no empty entry,
        // but an empty line between others does.
        std::string entry = list.substr(at, end == std::string::npos ? end : end - at);
        if (!entry.empty() && entry.back() == '\r') {
            entry.pop_back();
        }
        entries.push_back(entry);
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return entries;
}

// The names in the node's directory that its list names, marked or not.
std::set<std::string> NamesListed(const HandOverHost& host, const std::string& node) {
    // NodeRoot has to end in a backslash already. The one added here keeps node 5 from taking
    // entries of node 51.
    std::string directory = host.NodeRoot + "N" + node + "\\";
    std::set<std::string> names;
    // For a missing list ReadFile gives "<missing>", an entry that does not begin with the
    // directory, so no name is listed and every file placed there is reported.
    for (const std::string& entry : Entries(ReadFile(ListOf(host, node)))) {
        std::string path = entry.rfind('^', 0) == 0 ? entry.substr(1) : entry;
        if (path.rfind(directory, 0) == 0) {
            names.insert(path.substr(directory.size()));
        }
    }
    return names;
}

// TemporariesMayStay prints a leftover and goes on; LeftoversTold lets it pass without a word.
// With neither set, a leftover fails the test.
void ExpectNoTemporary(const HandOverHost& host, const std::string& when) {
    for (const auto& [path, content] : AllFiles(host)) {
        if (host.TemporariesMayStay && IsTemporary(path)) {
            // Windows has no unnamed files: a temporary name is held for
            // deletion while it may be left, but not in the moments when
            // it is made and when it takes its final name, and a named
            // temporary list carries no mark that the next run could
            // trust. Such a leftover is told, and it is no mail.
            std::printf("%s: temporary file left under Wine: %s\n", when.c_str(), path.c_str());
            continue;
        }
        EXPECT_TRUE(!IsTemporary(path) || host.LeftoversTold)
            << when << ": temporary file left: " << path;
    }
}

} // namespace

// Adds to found without clearing it, so several trees can be gathered in one map. A directory that
// is missing or cannot be opened adds nothing and is no failure. Links are not followed.
void FilesUnder(const std::string& directory, std::map<std::string, std::string>* found) {
    std::error_code error;
    for (auto entry = fs::directory_iterator(directory, error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::string path = directory + "/" + entry->path().filename().string();
        fs::file_status status = entry->symlink_status(error);
        if (error) {
            // The entry is skipped and the walk goes on: the loop's increment sets error anew
            // before the condition looks at it.
            continue;
        }
        if (fs::is_directory(status)) {
            FilesUnder(path, found);
        } else if (fs::is_regular_file(status)) {
            (*found)[path] = ReadFile(path);
        }
    }
}

// Two forms count: a name that begins with ".kvo-", and eight characters followed by ".tmp", 12 in
// all. "ABCD1234.tmp" is one, "abc.tmp" is not. The length is tested first because substr(8)
// throws on a shorter name.
bool IsTemporary(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return name.rfind(".kvo-", 0) == 0 || (name.size() == 12 && name.substr(8) == ".tmp");
}

void ExpectNothingLost(const HandOverHost& host, const std::string& when) {
    std::map<std::string, std::string> found = AllFiles(host);
    std::set<std::string> contents;
    for (const auto& [path, content] : found) {
        if (!IsTemporary(path) && !IsList(host, path)) {
            // Old and new places count alike, since a file may be at either one, or at both, in
            // the middle of a run. Temporary files do not count as a place.
            contents.insert(content);
        }
    }
    std::set<std::string> known;
    for (const Original& original : host.Originals) {
        known.insert(original.Content);
        // A set holds equal contents once, so two copies pass here as well; ExpectNothingDoubled
        // is the check that looks for them.
        EXPECT_EQ(1u, contents.count(original.Content)) << when << ": lost " << Title(original);
    }
    for (const auto& [path, content] : found) {
        if (!IsTemporary(path) && path.rfind(host.Nodes + "/", 0) == 0) {
            // A file cut short has bytes that equal no original's, which is how it shows.
            EXPECT_EQ(1u, known.count(content)) << when << ": partial file " << path;
        }
    }
    for (const std::string& node : host.NodeNumbers) {
        auto start = host.ListsAtStart.find(node);
        bool hadList = start != host.ListsAtStart.end();
        std::string list = ReadFile(ListOf(host, node));
        if (list == "<missing>") {
            EXPECT_FALSE(hadList) << when << ": list of " << node << " lost";
            continue;
        }
        // A list that an append made and then could not write to is empty.
        if (!HasFiles(host, node) || (!hadList && list.empty())) {
            continue;
        }
        EXPECT_FALSE(list.empty()) << when << ": list of " << node << " emptied";
        // Or, where it began with a last line without its end, it ends so still.
        std::size_t end = hadList ? start->second.rfind('\n') : std::string::npos;
        // The piece is what followed the last line end at the start: "b" for "a\r\nb", empty for
        // "a\r\n". In the first case a list that now ends in "\nb" is accepted; in the second a
        // changed list must end in "\r\n".
        std::string piece =
            hadList ? start->second.substr(end == std::string::npos ? 0 : end + 1) : std::string();
        bool asItWas =
            hadList && (list == start->second || (!piece.empty() && list.ends_with("\n" + piece)));
        EXPECT_TRUE(asItWas || (list.size() >= 2 && list.substr(list.size() - 2) == "\r\n"))
            << when << ": list of " << node << " cut";
    }
}

void ExpectNothingDoubled(const HandOverHost& host, const std::string& when) {
    std::map<std::string, std::string> placed;
    FilesUnder(host.Nodes, &placed);
    std::map<std::string, std::string> where;
    for (const auto& [path, content] : placed) {
        if (IsTemporary(path)) {
            continue;
        }
        // The map is keyed by content, so emplace fails on the second file with the same bytes,
        // whichever node's directory it lies in, and seen still holds the first one's path.
        auto [seen, fresh] = where.emplace(content, path);
        EXPECT_TRUE(fresh) << when << ": placed twice: " << seen->second << " and " << path;
    }
}

void ExpectNothingUnlisted(const HandOverHost& host, const std::string& when) {
    for (const std::string& node : host.NodeNumbers) {
        std::set<std::string> listed = NamesListed(host, node);
        std::map<std::string, std::string> placed;
        FilesUnder(NodeDirectory(host, node), &placed);
        for (const auto& [path, content] : placed) {
            if (IsTemporary(path)) {
                continue; // told below
            }
            EXPECT_EQ(1u, listed.count(path.substr(path.rfind('/') + 1)))
                << when << ": unlisted in the node directory: " << path;
        }
    }
    ExpectNoTemporary(host, when);
}

void ExpectEverythingListed(const HandOverHost& host, const std::string& when) {
    for (const std::string& node : host.NodeNumbers) {
        std::string prefix = "^" + host.NodeRoot + "N" + node + "\\";
        // A multiset, so that a file listed twice counts 2 and fails the check for exactly one.
        std::multiset<std::string> listed;
        if (HasFiles(host, node)) {
            for (const std::string& entry : Entries(ReadFile(ListOf(host, node)))) {
                if (host.ForLater.count(entry) != 0) {
                    continue;
                }
                // The prefix begins with the mark, so an unmarked entry fails too. ASSERT leaves
                // the function at once, and the checks after it are not made.
                ASSERT_EQ(0u, entry.find(prefix)) << when << ": " << entry;
                // An entry that names no file adds "<missing>", which matches no original, so the
                // file it should have named is reported below.
                listed.insert(ReadFile(NodeDirectory(host, node) + "/" +
                                       entry.substr(entry.rfind('\\') + 1)));
            }
        }
        for (const Original& original : host.Originals) {
            if (original.Node == node) {
                EXPECT_EQ(1u, listed.count(original.Content))
                    << when << ": not listed once in the node directory: " << Title(original);
            }
        }
    }
    ExpectNothingUnlisted(host, when);
}

void ExpectSourcesGone(const HandOverHost& host, const std::string& when) {
    for (const Original& original : host.Originals) {
        if (host.MayStay.count(original.Source) != 0) {
            continue; // its new place is listed: its old one is the sysop's to clear
        }
        // Works both ways: a file that leaves must be gone from its source, and one that is copied
        // must still be there.
        EXPECT_EQ(!original.Leaves, Exists(original.Source))
            << when << ": " << Title(original) << (original.Leaves ? " still" : " no longer")
            << " at " << original.Source;
    }
}
