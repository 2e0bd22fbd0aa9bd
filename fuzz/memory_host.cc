// The host of the fuzz targets in the memory platform's files: built once,
// kept, and put back whole before every input.
#include "fuzz_support.h"

#include "platform/files.h"
#include "platform/memory/host.h"

#include <cstdlib>
#include <cstring>

namespace {

enum : std::size_t { HOST_PATH_SIZE = 512 };

// The native path of a path from the host's root, in the caller's buffer:
// nothing allocated per input.
void InHost(const char* path, char* native) {
    std::size_t length = std::strlen(path);
    if (length + 2 > HOST_PATH_SIZE) {
        std::abort();
    }
    native[0] = '/';
    std::memcpy(native + 1, path, length + 1);
}

} // namespace

void FuzzHostDirectory(const char* path, int ownVolume) {
    char native[HOST_PATH_SIZE];
    InHost(path, native);
    if (MemoryMakeDirectory(native, ownVolume) != 0) {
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

void FuzzWriteFile(const char* path, std::string_view bytes) {
    char native[HOST_PATH_SIZE];
    InHost(path, native);
    if (MemoryWriteFile(native, bytes.data(), bytes.size()) != 0) {
        std::abort();
    }
}

void FuzzEnter() {} // the root is the current directory, as kept

void FuzzLeave() {
    MemoryRestore();
    AsKept = 1;
}

void FuzzGather(FuzzLook* look) {
    MemoryListTree(
        "/",
        [](const char* name, const char* bytes, std::size_t size, void* context) {
            FuzzGatherFile(name, bytes, size, static_cast<FuzzLook*>(context));
        },
        look);
}
