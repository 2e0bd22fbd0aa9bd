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

void FuzzGatherFile(const char* name, const char* bytes, std::size_t size, FuzzLook* look) {
    std::size_t length = std::strlen(name);
    look->Temporary |= length == 12 && std::strcmp(name + 8, ".tmp") == 0;
    // Each text against each file, by memcmp over what both hold: the
    // fuzzer's hooks take what is compared so for its dictionary, and so
    // learn the names of the host's files, which a configuration may name.
    for (std::size_t index = 0; index < look->Count; ++index) {
        const char* text = look->Texts[index];
        std::size_t textSize = std::strlen(text);
        if (std::memcmp(text, bytes, textSize < size ? textSize : size) == 0 && textSize == size) {
            look->Found |= std::uint64_t{1} << index;
        }
    }
}

int FuzzAllFound(const FuzzLook& look) {
    std::uint64_t all = look.Count < 64 ? (std::uint64_t{1} << look.Count) - 1 : ~std::uint64_t{0};
    return look.Found == all;
}
