#include "address/day_code.h"

#include "platform/clock.h"
#include "platform/console.h"

#include <cstring>

int GetDayCode(char* code) {
    static const char codes[7][DAY_CODE_SIZE] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    DATETIME now;
    DosGetDateTime(&now); // its result is not looked at: the weekday alone decides
    if (now.weekday > 6) {
        ConsoleErrorText("Computer Date/Timer Error\a\n");
        return 0;
    }
    std::memcpy(code, codes[now.weekday], DAY_CODE_SIZE);
    return 1;
}
