/*
 * Tests single values of KVO.Cfg and words what is wrong with them. The functions that take words
 * return 1 after filling it, and 0 with words untouched, so it may be read only after a 1. The
 * line number is not part of the words; the run puts it in front.
 */
#include "run/config_problems.h"

#include "node/user_file.h"
#include "platform/file_system.h"
#include "text/text.h"

#include <cstring>

int EndsLikeADirectory(const char* prefix) {
    std::size_t length = std::strlen(prefix);
    if (length == 0) {
        return 1;
    }
    char last = prefix[length - 1];
    // A colon counts only in a bare drive: "C:" passes, "ab:" does not.
    return last == '\\' || last == '/' || (length == 2 && last == ':');
}

int PrefixUnjoined(const char* name, const char* value, char* words) {
    if (EndsLikeADirectory(value)) {
        return 0;
    }
    CopyTextThatFits(words, PROBLEM_WORDS_SIZE, name);
    AppendTextThatFits(
        words, PROBLEM_WORDS_SIZE,
        " does not end with a backslash, and names are joined to it with nothing between");
    return 1;
}

void OutboundDirectoryOf(const char* prefix, char* directory) {
    // keep is the length up to and including the last separator: "C:\out\pre" gives 7 and
    // "C:\out\", "C:pre" gives "C:", and "pre" gives an empty text. directory needs room for the
    // whole prefix, which is copied entire when it ends in a separator.
    std::size_t keep = 0;
    for (std::size_t index = 0; prefix[index] != 0; ++index) {
        if (prefix[index] == '\\' || prefix[index] == '/' || prefix[index] == ':') {
            keep = index + 1;
        }
    }
    std::memcpy(directory, prefix, keep);
    directory[keep] = 0;
}

int OutboundDirectoryMissing(const char* prefix, char* words) {
    // The copy into this buffer is not bounded, so prefix must be shorter than PREFIX_FIELD_SIZE,
    // as one from a UserFile field is.
    char directory[PREFIX_FIELD_SIZE];
    OutboundDirectoryOf(prefix, directory);
    // Only looked at: a run asks this too, and makes no file to find it out.
    if (PlatformDirectoryExists(directory)) {
        return 0;
    }
    CopyTextThatFits(words, PROBLEM_WORDS_SIZE, "the outbound directory does not exist");
    return 1;
}

int NodeEmpty(const char* number, char* words) {
    if (number[0] != 0) {
        return 0;
    }
    CopyTextThatFits(
        words, PROBLEM_WORDS_SIZE,
        "an empty node from a blank line (one at the end of KVO.Cfg, or one where a pair "
        "starts, which shifts every later pair)");
    return 1;
}

int AddressNotDotted(const char* number, char* words) {
    if (std::strpbrk(number, ":/") == nullptr) {
        return 0;
    }
    CopyTextThatFits(
        words, PROBLEM_WORDS_SIZE,
        "the address is not in the dotted form, so its outbound files are never found; "
        "write ");
    // Marks where the address begins in words, so the dots go into this copy and number stays as
    // it was: "1:200/5" is suggested as "1.200.5".
    std::size_t start = std::strlen(words);
    AppendTextThatFits(words, PROBLEM_WORDS_SIZE, number);
    for (char* at = words + start; *at != 0; ++at) {
        if (*at == ':' || *at == '/') {
            *at = '.';
        }
    }
    return 1;
}
