/*
 * Builds, fills and removes the directory tree that a test runs in, through POSIX calls.
 * MakeScratch gives the root and its semaphore directory, At turns relative names into paths below
 * that root, and WriteHost uses both helpers to lay out a host with its configuration. Creating
 * directories and changing owners throw on the failures they check for, while RemoveTree goes on
 * past what it cannot remove.
 */
#include "scratch.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
Scratch MakeScratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kvo-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    chmod(pattern.c_str(), 0777); // runs as another user must reach it
    Scratch scratch{pattern, pattern + "/sem"};
    MakeDirectory(scratch.Sem);
    // mkdir's mode is cut by the umask, so the mode is set again here. The sticky bit lets every
    // user create files but not remove another's.
    chmod(scratch.Sem.c_str(), 01777);
    return scratch;
}

void RemoveScratch(const Scratch& scratch) {
    RemoveTree(scratch.Root);
}

std::string At(const Scratch& scratch, const std::string& path) {
    return path.size() > 0 && path[0] == '/' ? path : scratch.Root + "/" + path;
}

bool Exists(const std::string& path) {
    // lstat looks at a link itself, so a dangling link counts as existing.
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Makes each missing parent in turn: "/a/b" gives "/a", then "/a/b". The search starts at index 1,
// so a leading slash never yields an empty name.
void MakeDirectory(const std::string& path) {
    std::string partial;
    for (std::size_t at = 0; at != std::string::npos;) {
        at = path.find('/', at + 1);
        partial = path.substr(0, at);
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot make " + partial);
        }
    }
}

void RemoveTree(const std::string& path) {
    nftw(
        path.c_str(),
        [](const char* name, const struct stat*, int, struct FTW*) {
            chmod(name, 0700);
            // Returns 0 even on failure, since any other value would end the walk.
            return remove(name) == 0 ? 0 : 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

void ChownTree(const std::string& path, const std::string& user) {
    // nftw takes a plain function without a context argument, so the callback gets the ids through
    // statics. Two calls must not overlap.
    static uid_t owner;
    static gid_t group;
    const passwd* entry = getpwnam(user.c_str());
    if (entry == nullptr) {
        throw std::runtime_error("no user " + user);
    }
    owner = entry->pw_uid;
    group = entry->pw_gid;
    nftw(
        path.c_str(),
        [](const char* name, const struct stat*, int, struct FTW*) {
            return lchown(name, owner, group) == 0 ? 0 : -1;
        },
        16, FTW_PHYS);
}

// A directory that cannot be opened gives an empty string, as an empty one does.
std::string ListDirectory(const std::string& path) {
    std::set<std::string> names;
    if (DIR* directory = opendir(path.c_str())) {
        while (dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(directory);
    }
    std::string listing;
    for (const std::string& name : names) {
        listing += (listing.empty() ? "" : " ") + name;
    }
    return listing;
}

std::string TodayCode() {
    static const char* codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    std::time_t now = std::time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    return codes[utc.tm_wday];
}

OtherDay DayAwayFromUtc() {
    static const char* codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    std::time_t now = std::time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    // UTC+14 has its midnight at 10:00 UTC and a date of its own from then to
    // 24:00; UTC-12 has its midnight at 12:00 and a date of its own before it.
    // Each is taken at least an hour away from its midnight.
    bool east = utc.tm_hour >= 11;
    // At 11:00 UTC on Monday, +14 hours gives 01:00 on Tuesday; at 10:59, -12 hours gives 22:59 on
    // Sunday. POSIX TZ strings count west as positive, hence "KVO-14" for the east.
    std::time_t shifted = now + (east ? 14 : -12) * 3600;
    struct tm local;
    gmtime_r(&shifted, &local);
    return {east ? "KVO-14" : "KVO+12", codes[local.tm_wday], codes[utc.tm_wday]};
}

// nodePairs is appended as it stands, so it must bring its own line ends.
void WriteHost(const Scratch& scratch, const std::string& addresses, const std::string& nodePairs) {
    MakeDirectory(At(scratch, "Morlo/System"));
    MakeDirectory(At(scratch, "Morlo/Outbound"));
    MakeDirectory(At(scratch, "Morlo/Nodes"));
    WriteFile(At(scratch, "Morlo/System/Addresses"), addresses);
    WriteFile(At(scratch, "KVO.Cfg"), "\\Morlo\\Outbound\\\r\n\\Morlo\\Nodes\\\r\n" + nodePairs);
}
