#include "fuzz_support.h"

#include "platform/console.h"

#include <cstring>

namespace {

void Discard(int, const char*, std::size_t) {}

struct QuietConsole {
    QuietConsole() {
        ConsoleSetSink(Discard);
    }
} Quiet;

} // namespace

void FuzzGatherFile(const char* name, const char* bytes, std::size_t size,
                    std::set<std::string>* contents, bool* temporary) {
    std::size_t length = std::strlen(name);
    *temporary |= length == 12 && std::strcmp(name + 8, ".tmp") == 0;
    contents->insert(std::string(bytes, size < 255 ? size : 255));
}
