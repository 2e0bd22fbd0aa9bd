/*
 * Edits a line in place, in the caller's buffer, without allocating; the text can only get
 * shorter.
 */
#include "text/trim.h"

#include <cstring>

namespace {

int IsBlank(char character) {
    return character == ' ' || character == '\t';
}

} // namespace

char* TrimTrailing(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) {
        text[--length] = 0;
    }
    return text;
}

char* TrimLeading(char* text) {
    std::size_t skip = 0;
    while (IsBlank(text[skip])) {
        ++skip;
    }
    if (skip > 0) {
        // The regions overlap, hence memmove; the + 1 takes the terminator along: two blanks
        // before "ab" move 3 bytes.
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    }
    return text;
}

char* DropByteOrderMark(char* text) {
    static const char mark[] = "\xEF\xBB\xBF";
    // sizeof counts the terminator, so 3 bytes are compared.
    if (std::strncmp(text, mark, sizeof mark - 1) == 0) {
        std::memmove(text, text + sizeof mark - 1, std::strlen(text + sizeof mark - 1) + 1);
    }
    return text;
}
