// The clock of the memory layer: the time and the counter follow its own
// clock, which every change of a file and every pause moves on. A pause
// waits for nothing.
#include "platform/system_clock.h"

#include "platform/memory/tree.h"

#include <ctime>

namespace {

// In UTC, whatever TZ says: the layer's times are its own.
APIRET MemoryDateTime(DATETIME* dateTime) {
    std::time_t now = static_cast<std::time_t>(Memory.Now / 1000000000);
    struct tm utc;
    if (gmtime_r(&now, &utc) == nullptr) {
        return 1;
    }
    dateTime->hours = static_cast<unsigned char>(utc.tm_hour);
    dateTime->minutes = static_cast<unsigned char>(utc.tm_min);
    dateTime->seconds = static_cast<unsigned char>(utc.tm_sec);
    dateTime->hundredths = static_cast<unsigned char>(Memory.Now / 10000000 % 100);
    dateTime->day = static_cast<unsigned char>(utc.tm_mday);
    dateTime->month = static_cast<unsigned char>(utc.tm_mon + 1);
    dateTime->year = static_cast<std::uint16_t>(utc.tm_year + 1900);
    dateTime->timezone = 0;
    dateTime->weekday = static_cast<unsigned char>(utc.tm_wday);
    return 0;
}

APIRET MemoryMsCount(APIULONG* count) {
    *count = static_cast<APIULONG>(Memory.Now / 1000000); // wraps, as a 32-bit counter does
    return 0;
}

} // namespace

const ClockSource PlatformSystemClock = {MemoryDateTime, MemoryMsCount};

APIRET DosSleep(APIULONG milliseconds) {
    Memory.Now += static_cast<std::int64_t>(milliseconds) * 1000000;
    return 0;
}
