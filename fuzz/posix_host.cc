// The host of the fuzz targets on the real file system: made anew before
// every input in a scratch directory of the process's own, under /dev/shm
// where there is one (the copies' flushes cost nothing there).
#include "fuzz_support.h"

#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The described host, kept for the whole process and replayed in this order by each FuzzHostReset.
// A parent has to be described before what lies in it, since mkdir makes one level only.
std::vector<std::string> Directories;
std::vector<std::pair<std::string, std::string>> Files;

std::string Root; // the scratch directory, removed at the process's end

std::string InHost(const char* path) {
    return Root + "/" + path;
}

// Finds open files by the links in /proc/self/fd and closes those whose target starts with path;
// without /proc it does nothing.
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
        // The standard streams stay open, and "." and ".." drop out here too, as atoi makes them
        // 0. The listing's own descriptor must last until closedir.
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
    // FTW_DEPTH hands over a directory after its contents, as remove needs it empty; FTW_PHYS
    // removes a symbolic link itself and does not follow it.
    nftw(
        path.c_str(),
        [](const char* entry, const struct stat*, int, struct FTW*) { return remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void RemoveRoot() {
    RemoveTree(Root);
}

void Gather(const std::string& directory, FuzzLook* look) {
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
        // lstat, so that a symbolic link is neither followed nor taken for a file.
        if (lstat(path.c_str(), &status) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            Gather(path, look);
        } else if (S_ISREG(status.st_mode)) {
            FILE* file = std::fopen(path.c_str(), "rb");
            // At most 255 bytes are read. A file of 300 bytes is passed on as 255, which still
            // cannot equal a text, as those are shorter. One that cannot be opened counts as
            // empty, but its name is still looked at.
            char buffer[256] = "";
            std::size_t got = file != nullptr ? std::fread(buffer, 1, sizeof buffer - 1, file) : 0;
            if (file != nullptr) {
                std::fclose(file);
            }
            FuzzGatherFile(name.c_str(), buffer, got, look);
        }
    }
    closedir(listing);
}

// The fuzzer's own directory, held open from the first FuzzEnter on; FuzzLeave aborts without it.
int Original = -1;

} // namespace

void FuzzHostDirectory(const char* path, int) {
    Directories.emplace_back(path);
}

void FuzzHostFile(const char* path, const std::string& bytes) {
    Files.emplace_back(path, bytes);
}

void FuzzHostReset() {
    if (Root.empty()) {
        struct stat shm;
        const char* base =
            stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
        // The process number keeps fuzzers that run side by side out of each other's files.
        Root = std::string(base) + "/kvo-fuzz-" + std::to_string(getpid());
        std::atexit(RemoveRoot);
    }
    CloseDescriptorsUnder(Root);
    RemoveTree(Root);
    mkdir(Root.c_str(), 0700);
    for (const std::string& directory : Directories) {
        mkdir(InHost(directory.c_str()).c_str(), 0700);
    }
    for (const auto& file : Files) {
        FuzzWriteFile(file.first.c_str(), file.second);
    }
}

void FuzzWriteFile(const char* path, std::string_view bytes) {
    FILE* file = std::fopen(InHost(path).c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void FuzzEnter() {
    if (Original < 0) {
        // Opened before the first chdir below; later inputs reuse it.
        Original = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // Set before PlatformReadRoots, so that the roots are read with the scratch directory in
    // place.
    setenv("KVO_ROOT", Root.c_str(), 1);
    PlatformReadRoots();
    if (chdir(Root.c_str()) != 0) {
        std::abort();
    }
}

void FuzzLeave() {
    if (fchdir(Original) != 0) {
        std::abort();
    }
}

void FuzzGather(FuzzLook* look) {
    Gather(Root, look);
}
