/*
 * Walks a path part by part with either separator, either looking for ".." or rebuilding the path
 * in the caller's buffer. Both walks skip a whole run of separators after each part, so every
 * round moves forward. The rebuild drops leading separators too, so a caller that needs a root
 * must add it itself.
 */
#include "platform/dot_parts.h"

#include <cstring>

namespace {

int IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The length of the part that starts at path.
std::size_t PartLength(const char* path) {
    std::size_t length = 0;
    while (path[length] != 0 && !IsSeparator(path[length])) {
        ++length;
    }
    return length;
}

int IsParent(const char* part, std::size_t length) {
    return length == 2 && part[0] == '.' && part[1] == '.';
}

} // namespace

int HasParentPart(const char* path) {
    for (const char* at = path; *at != 0;) {
        std::size_t length = PartLength(at);
        if (IsParent(at, length)) {
            return 1;
        }
        at += length;
        while (IsSeparator(*at)) {
            ++at;
        }
    }
    return 0;
}

int ResolveDotParts(const char* path, std::size_t above, char separator, char* resolved,
                    std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::size_t used = 0;
    std::size_t parts = 0; // the parts written, the kept ".." among them
    std::size_t ups = 0;   // the ".." kept at the start
    int fits = 1;
    for (const char* at = path; *at != 0;) {
        std::size_t length = PartLength(at);
        const char* part = at;
        at += length;
        while (IsSeparator(*at)) {
            ++at;
        }
        if (length == 0 || (length == 1 && part[0] == '.')) {
            continue;
        }
        if (IsParent(part, length)) {
            // Kept ".." parts all stand at the start, so more parts than ups means the last one
            // written is a name that can be taken back.
            if (parts > ups) {
                // Back over the last part and the separator before it.
                while (used > 0 && resolved[used - 1] != separator) {
                    --used;
                }
                // With "a\bc\..\d", used goes from 4 back to 2 and here to 1, giving "a\d".
                used = used > 0 ? used - 1 : 0;
                --parts;
                continue;
            }
            if (ups >= above) {
                continue; // at the root: it stays there
            }
            ++ups;
        }
        std::size_t need = (parts > 0 ? 1 : 0) + length;
        // Equality fails too, since one character must stay free for the terminator.
        if (used + need >= size) {
            fits = 0;
            break;
        }
        if (parts > 0) {
            resolved[used++] = separator;
        }
        std::memcpy(resolved + used, part, length);
        used += length;
        ++parts;
    }
    std::size_t end = std::strlen(path);
    // Without parts no separator is added: "a\..\" becomes empty, not a lone separator that would
    // read as a root.
    if (fits && parts > 0 && end > 0 && IsSeparator(path[end - 1])) {
        if (used + 1 >= size) {
            fits = 0;
        } else {
            resolved[used++] = separator;
        }
    }
    resolved[used] = 0;
    return fits;
}
