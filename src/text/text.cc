/*
 * Copies and appends text whole or not at all, with appending built on copying.
 */
#include "text/text.h"

#include <cstring>

int CopyText(char* field, std::size_t size, const char* text) {
    std::size_t length = std::strlen(text);
    // Equality is refused too, for the terminator: size 4 takes "abc" but not "abcd".
    if (length >= size) {
        return 0;
    }
    std::memcpy(field, text, length + 1);
    return 1;
}

int AppendText(char* field, std::size_t size, const char* text) {
    std::size_t used = std::strlen(field);
    // The first test keeps size - used from wrapping round when the field is already overfull.
    return used < size && CopyText(field + used, size - used, text);
}

void FormatDecimal(char* field, unsigned long long value) {
    // Room for the 20 digits of the largest 64-bit value and the terminator.
    char digits[21];
    std::size_t at = sizeof digits;
    digits[--at] = 0;
    // Digits are filled in from the back; testing afterwards lets 0 give "0".
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::memcpy(field, digits + at, sizeof digits - at);
}

void CopyTextThatFits(char* field, std::size_t size, const char* text) {
    (void)CopyText(field, size, text);
}

void AppendTextThatFits(char* field, std::size_t size, const char* text) {
    (void)AppendText(field, size, text);
}
