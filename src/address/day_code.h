// The two-letter code of the current day of the week.
#pragma once

enum : unsigned { DAY_CODE_SIZE = 3 };

// Writes "SU" to "SA" for the local date's weekday; a weekday outside 0 to 6
// ends the program with exit code -1.
void GetDayCode(char* code);
