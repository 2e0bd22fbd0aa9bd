// The host of the fuzz targets in the memory platform's files: built once,
// kept, and put back whole before every input.
#include "fuzz_support.h"

#include "platform/files.h"
#include "platform/memory/host.h"

#include <cstdlib>

namespace {

std::string InHost(const char* path) {
    return std::string("/") + path;
}

struct Gathered {
    std::set<std::string>* Contents;
    bool* Temporary;
};

} // namespace

void FuzzHostDirectory(const char* path, int ownVolume) {
    if (MemoryMakeDirectory(InHost(path).c_str(), ownVolume) != 0) {
        std::abort();
    }
}

void FuzzHostFile(const char* path, const std::string& bytes) {
    FuzzWriteFile(path, bytes);
}

namespace {

int Kept = 0;
int AsKept = 0; // the files are as kept: no input has been at them since

} // namespace

void FuzzHostReset() {
    if (!Kept) {
        // The host's root is the drive's: nothing of the machine's own
        // settings may lead elsewhere.
        unsetenv("KVO_ROOT");
        PlatformReadRoots();
        MemorySave();
        Kept = 1;
    } else if (!AsKept) {
        MemoryRestore();
    }
    AsKept = 0;
}

void FuzzWriteFile(const char* path, const std::string& bytes) {
    if (MemoryWriteFile(InHost(path).c_str(), bytes.data(), bytes.size()) != 0) {
        std::abort();
    }
}

void FuzzEnter() {} // the root is the current directory, as kept

void FuzzLeave() {
    MemoryRestore();
    AsKept = 1;
}

void FuzzGather(std::set<std::string>* contents, bool* temporary) {
    Gathered gathered = {contents, temporary};
    MemoryListTree(
        "/",
        [](const char* name, const char* bytes, std::size_t size, void* context) {
            Gathered* into = static_cast<Gathered*>(context);
            FuzzGatherFile(name, bytes, size, into->Contents, into->Temporary);
        },
        &gathered);
}
