#include "text/text_stream_no_follow.h"

APIRET OpenTextStreamNoFollow(const char* path, TextStream* stream) {
    if (APIRET opened = PlatformOpenReadNoFollow(path, &stream->File)) {
        return opened;
    }
    // A stream rewound is as one just opened.
    if (APIRET rewound = RewindTextStream(stream)) {
        CloseTextStream(stream);
        return rewound;
    }
    return 0;
}
