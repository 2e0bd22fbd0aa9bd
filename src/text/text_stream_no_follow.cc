/*
 * Opens text files through OpenTextStreamBy with the no-follow platform open.
 */
#include "text/text_stream_no_follow.h"

APIRET OpenTextStreamNoFollow(const char* path, TextStream* stream) {
    return OpenTextStreamBy(PlatformOpenReadNoFollow, path, stream);
}
