// The date and time service and the millisecond counter.
#pragma once

#include <cstdint>

typedef std::uint32_t APIRET;
typedef std::uint32_t ULONG;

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

enum : ULONG { QSV_MS_COUNT = 14 };

// Fills the record from the local date and time (the TZ rules of the C library).
APIRET DosGetDateTime(DATETIME* dateTime);

// Delivers system values first..last into buffer; only QSV_MS_COUNT is known:
// a 32-bit count of milliseconds of a monotonic clock.
APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buffer, ULONG size);

// The seam through which tests replace the clock and the counter.
struct ClockSource {
    APIRET (*GetDateTime)(DATETIME* dateTime);
    APIRET (*QueryMsCount)(ULONG* count);
};

// Installs a replacement; a null pointer restores the system's own clock.
void ClockSetSource(const ClockSource* source);
