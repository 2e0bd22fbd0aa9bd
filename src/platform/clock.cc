// The clock service over the platform's own clock, or over a replacement that
// a test installs.
#include "platform/clock.h"

#include "platform/system_clock.h"

namespace {

enum : APIRET { INVALID_PARAMETER = 87 }; // the service's code for a bad request

const ClockSource* Current = &PlatformSystemClock;

} // namespace

APIRET DosGetDateTime(DATETIME* dateTime) {
    // The weekday must be the service's own, even when it fails to fill it.
    dateTime->weekday = 0xFF;
    return Current->GetDateTime(dateTime);
}

APIRET DosQuerySysInfo(APIULONG first, APIULONG last, void* buffer, APIULONG size) {
    if (first != QSV_MS_COUNT || last != QSV_MS_COUNT || size < sizeof(APIULONG)) {
        return INVALID_PARAMETER;
    }
    return Current->QueryMsCount(static_cast<APIULONG*>(buffer));
}

void ClockSetSource(const ClockSource* source) {
    Current = source != nullptr ? source : &PlatformSystemClock;
}
