// What the validation of one node's list knows of the other nodes configured
// beside it, and of KVO's own files: none of them is another node's to have.
#pragma once

#include "node/user_file.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Files and directories by which they are, as keys of the tables below.
struct IdentityHash {
    std::size_t operator()(const PlatformIdentity& identity) const noexcept {
        return std::hash<std::uint64_t>{}(identity.Number * 0x9E3779B97F4A7C15u ^ identity.Device);
    }
};

struct SameIdentity {
    bool operator()(const PlatformIdentity& a, const PlatformIdentity& b) const noexcept {
        return a.Device == b.Device && a.Number == b.Number;
    }
};

using IdentitySet = std::unordered_set<PlatformIdentity, IdentityHash, SameIdentity>;

// A node's directory, where its text makes its paths land.
struct UsedDirectory {
    PlatformIdentity Identity;
    int Known; // 0 where the directory could not be looked at
};

struct Neighbours {
    // KVO.Cfg, the address list and every node's waiting mail and list, as
    // they were when the run began and, for each list, as its node's steps
    // left it: which files they are.
    IdentitySet Protected;
    // The outbound files of every node by name: the outbound directory and
    // the names in it ("a.", "t.", "h." and the address), folded where the
    // file system folds letter case.
    PlatformIdentity Outbound;
    int OutboundKnown;
    std::string NamePrefix; // what the outbound prefix adds to every name
    std::unordered_set<std::string> OutboundNames;
    // Every node's directory, and how many nodes use each.
    std::vector<UsedDirectory> Directories;
    std::unordered_map<PlatformIdentity, int, IdentityHash, SameIdentity> Users;
};

// Starts the table from the header of KVO.Cfg: the outbound prefix, and KVO's
// own files (the configuration's name, the address list's).
void StartNeighbours(const UserFile& header, const char* configName, const char* addressList,
                     Neighbours* neighbours);

// Adds the node of the record (its NodeNumber and NodeDir); the nodes are
// numbered in the order they are added, from 0.
void AddNeighbour(const UserFile& record, Neighbours* neighbours);

// After a node's steps: its list as they left it is protected too, as a
// list that its validation replaced or its mail made is a new file.
void ProtectListAsLeft(const UserFile& record, Neighbours* neighbours);

// Whether the file an entry names (identity: which file it leads to, when it
// could be told) is KVO's own or a node's waiting mail or list, by what it is
// or by its name in the outbound directory, a link's by the name it finally
// leads to too: Protected; None; or Unknown, with *code, where a link's last
// name could not be told.
enum class Protection { None, Protected, Unknown };
[[nodiscard]] Protection ProtectionOf(const Neighbours* neighbours, const char* path,
                                      const PlatformIdentity* identity, APIRET* code);

// 1 when the entry's path lies in the directory of a configured node other
// than the one numbered self, and not in that node's own directory.
[[nodiscard]] int InAnotherNodesDirectory(const Neighbours* neighbours, std::size_t self,
                                          const char* path);

// 1 when another configured node uses the directory of the node numbered self.
[[nodiscard]] int SharesDirectory(const Neighbours* neighbours, std::size_t self);
