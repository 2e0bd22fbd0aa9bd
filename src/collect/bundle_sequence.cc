#include "collect/bundle_sequence.h"

#include "node/node_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/listing.h"
#include "text/text.h"

#include <cstring>

namespace {

// Only characters that no shell, FTP client or URL treats specially, and no
// lower-case letter, which a node's case-folding file system would take for
// its capital: the name must reach the node's tosser as it stands.
const char Order[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ^_~";
enum : unsigned { SEQUENCES = sizeof Order - 1 };

char Folded(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The names of the directory that are the bundle's name with one more
// character, compared in any letter case: those characters are taken.
struct Taken {
    const char* Bundle; // the candidate's file name, up to its sequence character
    std::size_t Length;
    unsigned char Sequences[SEQUENCES];
};

int NoteTaken(const char* name, void* context) {
    Taken* taken = static_cast<Taken*>(context);
    if (std::strlen(name) != taken->Length + 1) {
        return 1;
    }
    for (std::size_t at = 0; at < taken->Length; ++at) {
        if (Folded(name[at]) != Folded(taken->Bundle[at])) {
            return 1;
        }
    }
    const char* sequence = std::strchr(Order, Folded(name[taken->Length]));
    if (sequence != nullptr && *sequence != 0) {
        taken->Sequences[sequence - Order] = 1;
    }
    return 1;
}

} // namespace

char NextSequence(char sequence) {
    if (sequence == 0) {
        return Order[0];
    }
    const char* at = std::strchr(Order, sequence);
    return at != nullptr && at[0] != 0 ? at[1] : 0;
}

int TakeFreeSequence(const char* nodeNumber, char* candidate, PlatformNames* names) {
    std::size_t start = NameStartOf(candidate);
    std::size_t at = std::strlen(candidate);
    char directory[NODE_PATH_SIZE];
    CopyTextThatFits(directory, sizeof directory, candidate);
    directory[start] = 0;
    Taken taken = {candidate + start, at - start, {}};
    APIRET listed = PlatformListKeptNames(directory, names, NoteTaken, &taken);
    // A directory that is not there holds no name; the move says the rest.
    if (listed != 0 && !PlatformIsMissing(listed)) {
        ConsoleText("Cannot read the names in ");
        ConsoleText(directory);
        ConsoleText(": ");
        ConsoleText(PlatformErrorText(listed));
        ConsoleText(" (");
        ConsoleDecimal(listed);
        ConsoleText("); EchoMail left in place.\a");
        ConsoleEndLine();
        return 0;
    }
    candidate[at + 1] = 0;
    for (unsigned index = 0; index < SEQUENCES; ++index) {
        candidate[at] = Order[index];
        // A listing shows every name, readable or not, and the move itself
        // tells one that comes meanwhile. Without a listing (no directory yet)
        // a name that cannot be looked at counts as taken: the next one serves.
        APIRET code = 0;
        if (!taken.Sequences[index] &&
            ((listed == 0 && PlatformListingShowsEveryName()) ||
             PlatformNameExistence(candidate, &code) == Existence::Gone)) {
            return 1;
        }
    }
    candidate[at] = 0;
    ConsoleText("No free bundle name for ");
    ConsoleText(nodeNumber);
    ConsoleText(": every sequence character up to ~ is taken after ");
    ConsoleText(candidate);
    ConsoleText("; EchoMail left in place.\a");
    ConsoleEndLine();
    return 0;
}
