/*
 * Reads text through layers: Refill loads the buffer, RawByte counts and hashes, TextCharacter
 * applies the text rules, and the line readers and the probe build on that. An open or start
 * function must set up the stream before any read. State tells callers how the last read ended,
 * while Error separately keeps a read failure. Rewinding can reuse the buffer as long as it still
 * holds the file's first read.
 */
#include "text/text_stream.h"

namespace {

enum : int { CARRIAGE_RETURN = 0x0D, CONTROL_Z = 0x1A, NO_CHARACTER = -1 };

// Overwrites Buffer, so it may be called only when every byte in it has been taken. RawEnd makes
// the end final: no further read is tried after it.
int Refill(TextStream* stream) {
    if (stream->RawEnd) {
        return 0;
    }
    std::size_t got = 0;
    // A read error ends the text, and is kept apart from the end of the file.
    APIRET result = PlatformRead(stream->File, stream->Buffer, sizeof stream->Buffer, &got);
    stream->Next = 0;
    stream->Filled = got;
    if (result != 0 && stream->Error == 0) {
        stream->Error = result;
    }
    // Bytes delivered together with an error are dropped. Start is left alone here, so a short
    // file that was read to its end can still be rewound from the buffer.
    if (got == 0 || result != 0) {
        stream->Filled = 0;
        stream->RawEnd = 1;
        return 0;
    }
    // Only the first read from the file's start counts. With 20000 bytes read as 16384 and 3616,
    // Start is 16384 and then 0, as the second read has replaced the first.
    stream->Start = stream->RawCount == 0 && stream->FromStart ? got : 0;
    stream->RawCount += got;
    return 1;
}

int RawByte(TextStream* stream) {
    if (stream->Next == stream->Filled && !Refill(stream)) {
        return NO_CHARACTER;
    }
    int byte = stream->Buffer[stream->Next++];
    // Hashed before the text rules apply, so dropped carriage returns and a final Ctrl-Z count as
    // well.
    stream->RawHash = (stream->RawHash ^ static_cast<unsigned>(byte)) * HASH_PRIME;
    if (byte == '\n') {
        // RawCount already includes the whole buffer, so the unread part is taken off. With 100
        // bytes loaded and the newline at index 9, Next is 10 and the next line starts at 100 - 90
        // = 10.
        stream->LineStart = stream->RawCount - (stream->Filled - stream->Next);
        stream->LineStartHash = stream->RawHash;
    }
    return byte;
}

// May refill the buffer, but takes no byte, so count of the position and hash stay those of the
// last byte taken.
int RawBytesFollow(TextStream* stream) {
    return stream->Next < stream->Filled || Refill(stream);
}

// The next character under the text rules.
int TextCharacter(TextStream* stream) {
    // This character has been through RawByte and the rules already; reading it again there would
    // hash it twice.
    if (stream->PutBack != NO_CHARACTER) {
        int character = stream->PutBack;
        stream->PutBack = NO_CHARACTER;
        return character;
    }
    for (;;) {
        int character = RawByte(stream);
        if (character == CARRIAGE_RETURN) {
            continue;
        }
        // Any byte after it, even a carriage return that will be dropped, makes the Ctrl-Z data.
        if (character == CONTROL_Z && !RawBytesFollow(stream)) {
            return NO_CHARACTER;
        }
        return character;
    }
}

} // namespace

// Uses the same step as RawByte, so hashing a file's bytes from HASH_START gives a value
// comparable with RawHash, also when done in several pieces.
std::uint64_t HashBytes(std::uint64_t hash, const void* bytes, std::size_t count) {
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    for (std::size_t index = 0; index < count; ++index) {
        hash = (hash ^ at[index]) * HASH_PRIME;
    }
    return hash;
}

namespace {

// Leaves File, FromStart and Buffer untouched. Openers set FromStart themselves, and
// RewindTextStream needs the buffer's bytes to survive.
void Reset(TextStream* stream) {
    stream->State = STREAM_OK;
    stream->Error = 0;
    stream->LineStart = 0;
    stream->LineStartHash = HASH_START;
    stream->PutBack = NO_CHARACTER;
    stream->LineEnds = 0;
    stream->RawCount = 0;
    stream->RawHash = HASH_START;
    stream->Next = 0;
    stream->Filled = 0;
    stream->RawEnd = 0;
    stream->Start = 0;
}

} // namespace

APIRET OpenTextStream(const char* path, TextStream* stream) {
    return OpenTextStreamBy(PlatformOpenRead, path, stream);
}

APIRET OpenTextStreamBy(APIRET (*open)(const char* path, PlatformFile* file), const char* path,
                        TextStream* stream) {
    Reset(stream);
    stream->FromStart = 1;
    return open(path, &stream->File);
}

void StartTextStream(TextStream* stream) {
    Reset(stream);
    // The file may stand anywhere, so its first read must not be taken for the file's start; a
    // rewind then goes to the file.
    stream->FromStart = 0;
}

APIRET OpenTextFeed(const char* path, TextStream* stream) {
    Reset(stream);
    stream->FromStart = 0; // read once, never again
    return PlatformOpenFeed(path, &stream->File);
}

void ForgetBufferedStart(TextStream* stream) {
    stream->Start = 0;
}

APIRET RewindTextStream(TextStream* stream) {
    // The file stands right after its first read: the buffer is that read again.
    std::size_t held = stream->Error == 0 ? stream->Start : 0;
    // held has to be taken before this, as Reset clears both Start and Error.
    Reset(stream);
    if (held > 0) {
        stream->Filled = held;
        stream->Start = held;
        // Counts the kept bytes as read, so line positions come out right and the next refill is
        // not mistaken for a first one.
        stream->RawCount = held;
        stream->FromStart = 1;
        return 0;
    }
    return PlatformRewind(stream->File);
}

void CloseTextStream(TextStream* stream) {
    // A file only read: its close tells nothing about what was read.
    PlatformDiscard(&stream->File);
}

namespace {

// ReadLine's reading; 1 when it stopped because the buffer was full.
int ReadInto(TextStream* stream, char* buffer, std::size_t size) {
    std::size_t stored = 0;
    int full = 0;
    if (stream->State != STREAM_OK) {
        stream->State = STREAM_FAILED;
    } else {
        for (;;) {
            // Stops without looking at the next character. With size 4, the line "abc" fills the
            // buffer and its newline stays unread, so a following ReadLine returns an empty text.
            // size must be at least 1, for the terminator.
            if (stored + 1 >= size) {
                full = 1;
                break;
            }
            int character = TextCharacter(stream);
            if (character == NO_CHARACTER) {
                // A last line without a newline is still delivered, as STREAM_AT_END; the read
                // after it fails.
                stream->State = stored == 0 ? STREAM_FAILED : STREAM_AT_END;
                break;
            }
            if (character == '\n') {
                ++stream->LineEnds;
                break;
            }
            buffer[stored++] = static_cast<char>(character);
        }
    }
    buffer[stored] = 0;
    return full;
}

} // namespace

void ReadLine(TextStream* stream, char* buffer, std::size_t size) {
    ReadInto(stream, buffer, size);
}

// Also returns 1 with an empty text when the stream has failed, so callers need StreamFailed to
// tell that from an empty line.
int ReadWholeLine(TextStream* stream, char* buffer, std::size_t size, std::string* rest) {
    rest->clear();
    if (!ReadInto(stream, buffer, size)) {
        return 1;
    }
    // Full: the line fits when its end comes right after.
    for (int fits = 1;; fits = 0) {
        int character = TextCharacter(stream);
        if (character == NO_CHARACTER) {
            stream->State = STREAM_AT_END; // characters were taken
            return fits;
        }
        if (character == '\n') {
            ++stream->LineEnds;
            return fits;
        }
        // One character beyond the buffer has been found, so from the next pass on fits is 0,
        // however the line ends.
        rest->push_back(static_cast<char>(character));
    }
}

// Probing twice is harmless: the second probe takes the put-back character and puts it back again.
// A stream at its end becomes failed here without a read.
void ProbeEndOfFile(TextStream* stream) {
    if (stream->State != STREAM_OK) {
        stream->State = STREAM_FAILED;
        return;
    }
    int character = TextCharacter(stream);
    if (character == NO_CHARACTER) {
        stream->State = STREAM_FAILED;
    } else {
        stream->PutBack = character;
    }
}

int StreamFailed(const TextStream* stream) {
    // STREAM_AT_END does not count, since the text just read is still to be used.
    return stream->State == STREAM_FAILED;
}

APIRET StreamError(const TextStream* stream) {
    return stream->Error;
}
