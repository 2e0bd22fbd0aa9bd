// The two-letter code of the current day of the week.
#pragma once

enum : unsigned { DAY_CODE_SIZE = 3 };

// Writes "SU" to "SA" for the local date's weekday and returns 1; a weekday
// outside 0 to 6 is reported, and 0 returned: the run must end then (exit -1).
[[nodiscard]] int GetDayCode(char* code);

// 1 when text begins with one of the seven codes.
[[nodiscard]] int IsDayCode(const char* text);
