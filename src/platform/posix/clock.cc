/*
 * Serves the program's date, its millisecond counter and its sleep from the system's clocks. The
 * first two reach callers through the PlatformSystemClock table, while DosSleep is called
 * directly. The clock functions return 1 on failure and then leave their output untouched.
 */
#include "platform/posix/system_calls.h"
#include "platform/system_clock.h"

#include <cerrno>
#include <ctime>

namespace {

// The local time follows the TZ rules of the C library.
APIRET SystemDateTime(DATETIME* dateTime) {
    std::time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) {
        return 1;
    }
    dateTime->hours = static_cast<unsigned char>(local.tm_hour);
    dateTime->minutes = static_cast<unsigned char>(local.tm_min);
    dateTime->seconds = static_cast<unsigned char>(local.tm_sec);
    dateTime->hundredths = 0;
    dateTime->day = static_cast<unsigned char>(local.tm_mday);
    dateTime->month = static_cast<unsigned char>(local.tm_mon + 1);
    dateTime->year = static_cast<std::uint16_t>(local.tm_year + 1900);
    // tm_gmtoff counts seconds east of UTC, while this field counts minutes west: two hours east,
    // 7200, becomes -120.
    dateTime->timezone = static_cast<std::int16_t>(-local.tm_gmtoff / 60);
    dateTime->weekday = static_cast<unsigned char>(local.tm_wday);
    return 0;
}

APIRET SystemMsCount(APIULONG* count) {
    struct timespec now;
    if (Sys.clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return 1;
    }
    auto milliseconds = static_cast<unsigned long long>(now.tv_sec) * 1000u +
                        static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
    *count = static_cast<APIULONG>(milliseconds); // wraps, as a 32-bit counter does
    return 0;
}

} // namespace

const ClockSource PlatformSystemClock = {SystemDateTime, SystemMsCount};

// 1500 milliseconds become 1 second and 500000000 nanoseconds, which keeps the nanoseconds below a
// full second as nanosleep requires.
APIRET DosSleep(APIULONG milliseconds) {
    struct timespec wait = {static_cast<time_t>(milliseconds / 1000u),
                            static_cast<long>(milliseconds % 1000u) * 1000000L};
    // An interrupted nanosleep writes the time still left into wait, so the next round sleeps only
    // the remainder.
    while (Sys.nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
    return 0;
}
