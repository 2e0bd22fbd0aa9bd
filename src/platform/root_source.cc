// Where the root of the current drive comes from: the same setting on every
// system.
#include "platform/file_system.h"

#include <cstdlib>

const char* PlatformRootSource() {
    const char* root = std::getenv("KVO_ROOT");
    if (root == nullptr) {
        return "KVO_ROOT is not set";
    }
    return root[0] == 0 ? "KVO_ROOT is empty" : "from KVO_ROOT";
}
