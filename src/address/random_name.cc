/*
 * Draws eight digits from a linear congruential generator that is reseeded on every call, so two
 * calls that read the same count give the same name.
 */
#include "address/random_name.h"

#include "platform/clock.h"

#include <cstdint>

namespace {

// The one process-wide generator state; nothing else uses it.
std::uint32_t State = 1;

unsigned Draw() {
    State = State * 1103515245u + 12345u;
    return (State >> 16) & 0x7FFFu;
}

} // namespace

void GetRandomName(char* name) {
    APIULONG count = 0;
    if (DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &count, sizeof count) != 0) {
        count = 1;
    }
    State = count;
    for (int position = 0; position < 8; ++position) {
        // Only a draw of 32767 gives 10, which is lowered to 9.
        unsigned digit = 10u * Draw() / 32767u;
        name[position] = static_cast<char>('0' + (digit > 9 ? 9 : digit));
    }
    name[8] = 0;
}
