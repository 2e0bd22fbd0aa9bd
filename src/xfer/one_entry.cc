/*
 * Tells whether two paths name one directory entry: the name parts are compared as text first, and
 * only when they match are the two directories looked up and compared by identity.
 */
#include "xfer/one_entry.h"

#include "node/node_names.h"
#include "platform/files.h"
#include "text/text.h"

namespace {

char Folded(char letter, int foldCase) {
    return foldCase && letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a')
                                                      : letter;
}

// The identity of the directory that holds path's name (the current one when
// the path has no directory part).
int DirectoryIdentity(const char* path, std::size_t nameStart, PlatformIdentity* identity) {
    char directory[NODE_PATH_SIZE];
    // A directory part that does not fit makes the answer "not the same entry".
    if (nameStart >= sizeof directory) {
        return 0;
    }
    CopyTextThatFits(directory, sizeof directory, nameStart == 0 ? "." : path);
    // Cuts the copy where the name starts: with nameStart 5 the five bytes before it stay, and "."
    // ends after its one byte.
    directory[nameStart == 0 ? 1 : nameStart] = 0;
    return PlatformEntryIdentity(directory, identity) == 0;
}

} // namespace

int NamesOneEntry(const char* first, const char* second, int foldCase) {
    std::size_t one = NameStartOf(first);
    std::size_t two = NameStartOf(second);
    for (const char *a = first + one, *b = second + two;; ++a, ++b) {
        if (Folded(*a, foldCase) != Folded(*b, foldCase)) {
            return 0;
        }
        // Both letters are equal here, so both names end together.
        if (*a == 0) {
            break;
        }
    }
    PlatformIdentity a;
    PlatformIdentity b;
    return DirectoryIdentity(first, one, &a) && DirectoryIdentity(second, two, &b) &&
           a.Device == b.Device && a.Number == b.Number;
}
