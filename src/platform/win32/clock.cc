/*
 * Supplies the clock service with the Windows local time and millisecond counter, as two functions
 * in a constant table. DosSleep stands outside that table and waits through Sys instead.
 */
#include "platform/system_clock.h"
#include "platform/win32/system_calls.h"

#include <windows.h>

namespace {

APIRET SystemDateTime(DATETIME* dateTime) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone;
    DWORD kind = GetTimeZoneInformation(&zone);
    // Minutes to add to local time to get UTC. The part for the season comes on top: a Bias of -60
    // with a DaylightBias of -60 gives -120 in summer.
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT) {
        bias += zone.DaylightBias;
    } else if (kind == TIME_ZONE_ID_STANDARD) {
        bias += zone.StandardBias;
    }
    dateTime->hours = static_cast<unsigned char>(local.wHour);
    dateTime->minutes = static_cast<unsigned char>(local.wMinute);
    dateTime->seconds = static_cast<unsigned char>(local.wSecond);
    dateTime->hundredths = static_cast<unsigned char>(local.wMilliseconds / 10);
    dateTime->day = static_cast<unsigned char>(local.wDay);
    dateTime->month = static_cast<unsigned char>(local.wMonth);
    dateTime->year = static_cast<std::uint16_t>(local.wYear);
    // When the system cannot tell the zone, -1 goes out in place of the bias.
    dateTime->timezone = static_cast<std::int16_t>(kind == TIME_ZONE_ID_INVALID ? -1 : bias);
    dateTime->weekday = static_cast<unsigned char>(local.wDayOfWeek); // 0 = Sunday
    return 0;
}

APIRET SystemMsCount(APIULONG* count) {
    *count = static_cast<APIULONG>(GetTickCount()); // wraps after 49.7 days, as OS/2's did
    return 0;
}

} // namespace

const ClockSource PlatformSystemClock = {SystemDateTime, SystemMsCount};

APIRET DosSleep(APIULONG milliseconds) {
    Sys.Sleep(milliseconds);
    return 0;
}
