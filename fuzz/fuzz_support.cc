#include "fuzz_support.h"

#include "platform/console.h"
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Discard(int, const char*, std::size_t) {}

struct QuietConsole {
    QuietConsole() {
        ConsoleSetSink(Discard);
    }
} Quiet;

void CloseDescriptorsUnder(const std::string& path) {
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return;
    }
    int own = dirfd(descriptors);
    while (dirent* entry = readdir(descriptors)) {
        int descriptor = std::atoi(entry->d_name);
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (descriptor > 2 && descriptor != own && length > 0) {
            target[length] = 0;
            if (std::string(target).rfind(path, 0) == 0) {
                close(descriptor);
            }
        }
    }
    closedir(descriptors);
}

void RemoveTree(const std::string& path) {
    nftw(
        path.c_str(),
        [](const char* entry, const struct stat*, int, struct FTW*) { return remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string Made; // the scratch directory of this process, removed at its end

void RemoveMade() {
    if (!Made.empty()) {
        RemoveTree(Made);
    }
}

} // namespace

std::string FuzzScratch(const char* name) {
    // A memory file system where there is one: the copies' flushes cost nothing.
    struct stat shm;
    const char* base = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
    std::string path = std::string(base) + "/kvo-fuzz-" + std::to_string(getpid()) + "-" + name;
    CloseDescriptorsUnder(path);
    RemoveTree(path);
    mkdir(path.c_str(), 0700);
    if (Made.empty()) {
        std::atexit(RemoveMade);
    }
    Made = path;
    return path;
}

namespace {
int Original = -1;
} // namespace

void FuzzEnter(const std::string& root) {
    if (Original < 0) {
        Original = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    setenv("KVO_ROOT", root.c_str(), 1);
    PlatformReadRoots();
    if (chdir(root.c_str()) != 0) {
        std::abort();
    }
}

void FuzzLeave() {
    if (fchdir(Original) != 0) {
        std::abort();
    }
}

void FuzzWriteFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void FuzzMakeDirectory(const std::string& path) {
    mkdir(path.c_str(), 0700);
}

void FuzzGather(const std::string& directory, std::set<std::string>* contents, bool* temporary) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return;
    }
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = directory + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            FuzzGather(path, contents, temporary);
        } else if (S_ISREG(status.st_mode)) {
            *temporary |= name.size() == 12 && name.substr(8) == ".tmp";
            FILE* file = std::fopen(path.c_str(), "rb");
            char buffer[256] = "";
            std::size_t got = file != nullptr ? std::fread(buffer, 1, sizeof buffer - 1, file) : 0;
            if (file != nullptr) {
                std::fclose(file);
            }
            contents->insert(std::string(buffer, got));
        }
    }
    closedir(listing);
}
