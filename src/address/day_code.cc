/*
 * Turns the current weekday into a two-letter code and recognises such codes at the start of a
 * text, both from one table that begins with Sunday as 0.
 */
#include "address/day_code.h"

#include "platform/clock.h"
#include "platform/console.h"

#include <cstring>

namespace {

const char Codes[7][DAY_CODE_SIZE] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

} // namespace

int GetDayCode(char* code) {
    DATETIME now;
    (void)DosGetDateTime(&now); // its result is not looked at: the weekday alone decides
    if (now.weekday > 6) {
        ConsoleErrorText("Computer Date/Timer Error\a\n");
        return 0;
    }
    std::memcpy(code, Codes[now.weekday], DAY_CODE_SIZE);
    return 1;
}

int IsDayCode(const char* text) {
    for (const char* code : Codes) {
        // The terminator is left out of the comparison, so "SA3" matches "SA".
        if (std::strncmp(text, code, DAY_CODE_SIZE - 1) == 0) {
            return 1;
        }
    }
    return 0;
}
