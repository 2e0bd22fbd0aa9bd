#include "text/still_file.h"

#include "platform/clock.h"

namespace {

// 1 when the file is empty or its last byte ends a line (a final Ctrl-Z
// included); 0 also when that cannot be read.
int EndsALine(const PlatformFile& file, std::uint64_t size) {
    unsigned char last = 0;
    std::size_t got = 0;
    return size == 0 || (PlatformReadAt(file, size - 1, &last, 1, &got) == 0 && got == 1 &&
                         (last == '\n' || last == 0x1A));
}

} // namespace

void WaitUntilStill(const PlatformFile& file) {
    std::uint64_t seen = 0;
    if (PlatformFileSize(file, &seen) != 0) {
        return;
    }
    // Counted in pauses of a millisecond at least, not by the clock, which
    // tests may hold still.
    unsigned still = 0;
    for (unsigned waited = 0; waited < STILL_WAIT_MILLISECONDS; ++waited, ++still) {
        std::uint64_t size = 0;
        if (PlatformFileSize(file, &size) != 0) {
            return;
        }
        if (size != seen) {
            seen = size;
            still = 0;
        } else if (still >= STILL_MILLISECONDS && EndsALine(file, size)) {
            return;
        }
        (void)DosSleep(1);
    }
}
