// Windows grants writing through access lists, which are not looked at:
// every answer is that nobody else was found.
#include "platform/path_writers.h"

APIRET PlatformFindOtherWriters(const char*, const PlatformUser&, PlatformWriters* found) {
    found->Kind = OtherWriter::None;
    found->Path[0] = 0;
    found->Owner = 0;
    found->Group = 0;
    found->Mode = 0;
    return 0;
}
