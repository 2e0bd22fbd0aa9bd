// Scratch trees for the tests of the Windows build, in the system's temporary
// directory. Paths use forward slashes, which Windows takes as separators.
#include "scratch.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

// The process number keeps parallel test programs apart and the serial keeps trees within one
// program apart. create_directory returns false for a name that exists already, such as one left
// by an earlier process with the same number, and the loop then tries the next serial.
Scratch MakeScratch() {
    static unsigned serial = 0;
    fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "kvo-test-%lu-%u",
                      static_cast<unsigned long>(GetCurrentProcessId()), ++serial);
        fs::path root = base / name;
        std::error_code error;
        if (fs::create_directory(root, error)) {
            // The generic form has forward slashes, so that paths joined with "/" stay uniform.
            std::string text = root.generic_string();
            Scratch scratch{text, text + "/sem"};
            MakeDirectory(scratch.Sem);
            return scratch;
        }
    }
    throw std::runtime_error("cannot make a scratch tree");
}

void RemoveScratch(const Scratch& scratch) {
    RemoveTree(scratch.Root);
}

std::string At(const Scratch& scratch, const std::string& path) {
    // A drive letter makes a path absolute too: "C:/x" is returned unchanged, "KVO.Cfg" goes below
    // the root.
    bool absolute = (path.size() > 0 && path[0] == '/') || (path.size() > 1 && path[1] == ':');
    return absolute ? path : scratch.Root + "/" + path;
}

bool Exists(const std::string& path) {
    std::error_code error;
    // The status is that of a link itself, so one whose target is gone still exists.
    return fs::exists(fs::symlink_status(path, error));
}

void MakeDirectory(const std::string& path) {
    std::error_code error;
    // Makes missing parents as well; a directory that is there already is no error.
    fs::create_directories(path, error);
    if (error) {
        throw std::runtime_error("cannot make " + path);
    }
}

void RemoveTree(const std::string& path) {
    std::error_code error;
    // Read-only files (a kept attribute) must be removable too.
    for (auto entry = fs::recursive_directory_iterator(path, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        // A failure here does not stop the walk: increment overwrites error before the loop tests
        // it, so only a failing walk ends the loop. remove_all is tried in either case.
        fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, error);
    }
    fs::remove_all(path, error);
}

// The set sorts the names, as the directory's own order is not to be relied on. A directory that
// cannot be read gives an empty string.
std::string ListDirectory(const std::string& path) {
    std::set<std::string> names;
    std::error_code error;
    for (auto entry = fs::directory_iterator(path, error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
        names.insert(entry->path().filename().string());
    }
    std::string listing;
    for (const std::string& name : names) {
        listing += (listing.empty() ? "" : " ") + name;
    }
    return listing;
}

std::string TodayCode() {
    static const char* codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    SYSTEMTIME now;
    // This is the time in UTC, and wDayOfWeek counts from Sunday as 0, which is the order of
    // codes.
    GetSystemTime(&now);
    return codes[now.wDayOfWeek];
}

// The directories come first so that Addresses has a place to go. The configuration's own two
// lines end in CR LF; nodePairs follows them unchanged.
void WriteHost(const Scratch& scratch, const std::string& addresses, const std::string& nodePairs) {
    MakeDirectory(At(scratch, "Morlo/System"));
    MakeDirectory(At(scratch, "Morlo/Outbound"));
    MakeDirectory(At(scratch, "Morlo/Nodes"));
    WriteFile(At(scratch, "Morlo/System/Addresses"), addresses);
    WriteFile(At(scratch, "KVO.Cfg"), "\\Morlo\\Outbound\\\r\n\\Morlo\\Nodes\\\r\n" + nodePairs);
}
