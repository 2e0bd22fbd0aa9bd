// The date and time service, the millisecond counter and the pause.
#pragma once

#include "platform/types.h"

// Only the weekday is used by the program; the other fields are filled for
// completeness, in the layout of the original service.
struct DATETIME {
    unsigned char hours;
    unsigned char minutes;
    unsigned char seconds;
    unsigned char hundredths;
    unsigned char day;
    unsigned char month;
    std::uint16_t year;
    std::int16_t timezone;
    unsigned char weekday; // 0 = Sunday to 6 = Saturday
};

enum : APIULONG { QSV_MS_COUNT = 14 };

// Fills the record from the local date and time.
[[nodiscard]] APIRET DosGetDateTime(DATETIME* dateTime);

// Delivers system values first..last into buffer; only QSV_MS_COUNT is known:
// a 32-bit count of milliseconds of a monotonic clock.
[[nodiscard]] APIRET DosQuerySysInfo(APIULONG first, APIULONG last, void* buffer, APIULONG size);

// Pauses the process.
[[nodiscard]] APIRET DosSleep(APIULONG milliseconds);

// The seam through which tests replace the clock and the counter.
struct ClockSource {
    APIRET (*GetDateTime)(DATETIME* dateTime);
    APIRET (*QueryMsCount)(APIULONG* count);
};

// Installs a replacement; a null pointer restores the system's own clock.
void ClockSetSource(const ClockSource* source);

// What a failure leaves behind: nothing. A date that cannot be had leaves the
// record as it was and says so by its code (the program then ends the node's
// run with "Computer Date/Timer Error"); the counter and the pause do not fail.
