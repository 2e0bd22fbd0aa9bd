#include "text/text_writer.h"

#include "text/still_file.h"

#include <cstring>
#include <utility>

namespace {

void Flush(TextWriter* writer) {
    if (writer->Used > 0 && writer->Error == 0) {
        writer->Error = PlatformWrite(writer->File, writer->Buffer, writer->Used);
    }
    writer->Used = 0;
}

enum : unsigned { ALONE_WAIT_MILLISECONDS = 200 }; // for others to close a file to append to

APIRET Open(const char* path, int mode, TextWriter* writer, int* created = nullptr) {
    writer->Error = 0;
    writer->Used = 0;
    writer->Named = 1;
    writer->Alone = 0;
    return PlatformOpenWrite(path, mode, &writer->File, created);
}

// Looks at the last byte; returns it, or -1 when the file is empty or cannot
// be read (a file open for writing only).
int LastByte(const PlatformFile& file, std::uint64_t size) {
    unsigned char last = 0;
    std::size_t got = 0;
    if (size == 0 || PlatformReadAt(file, size - 1, &last, 1, &got) != 0 || got != 1) {
        return -1;
    }
    return last;
}

} // namespace

APIRET CreateTextFile(const char* path, TextWriter* writer) {
    writer->Error = 0;
    writer->Used = 0;
    writer->Alone = 0;
    APIRET result = PlatformCreateUnnamed(path, &writer->File, &writer->Named);
    if (result == 0) {
        PlatformMarkOwn(writer->File);
    }
    return result;
}

APIRET NameTextFile(TextWriter* writer, const char* path) {
    if (writer->Named) {
        return 0;
    }
    APIRET result = PlatformGiveName(&writer->File, path);
    writer->Named = result == 0;
    return result;
}

namespace {

// What an append begins with, once the file is open: a moment to have the
// file alone, and the last line's end.
APIRET StartAppend(TextWriter* writer) {
    Writers others = PlatformWaitAlone(writer->File, ALONE_WAIT_MILLISECONDS);
    writer->Alone = others == Writers::None;
    std::uint64_t size = 0;
    if (PlatformFileSize(writer->File, &size) != 0) {
        return 0;
    }
    int last = LastByte(writer->File, size);
    if (others == Writers::Unknown && last >= 0 && last != '\n' && last != 0x1A) {
        // Nothing tells whether another program still writes its last line:
        // it is given a moment to end it.
        WaitUntilStill(writer->File);
        if (PlatformFileSize(writer->File, &size) != 0) {
            return 0;
        }
        last = LastByte(writer->File, size);
    }
    if (last >= 0 && last != '\n' && others == Writers::Present) {
        PlatformDiscard(&writer->File); // nothing was written through it
        return PlatformCode(CONDITION_BEING_WRITTEN);
    }
    if (last == 0x1A && PlatformTruncate(writer->File, size - 1) == 0) {
        last = LastByte(writer->File, --size);
    }
    if (last >= 0 && last != '\n') {
        WriteTextBytes(writer, "\r\n", 2);
    }
    return 0;
}

} // namespace

APIRET OpenTextAppend(const char* path, TextWriter* writer, int* created) {
    if (APIRET result = Open(path, CREATE_OR_APPEND, writer, created)) {
        return result;
    }
    return StartAppend(writer);
}

APIRET OpenTextAppendOnly(const char* path, TextWriter* writer, int* created) {
    return Open(path, CREATE_OR_APPEND, writer, created);
}

APIRET StartTextAppend(TextWriter* writer) {
    return StartAppend(writer);
}

APIRET OpenTextAppendTo(PlatformFile&& file, TextWriter* writer) {
    writer->Error = 0;
    writer->Used = 0;
    writer->Named = 1;
    writer->Alone = 0;
    writer->File = std::move(file);
    return StartAppend(writer);
}

void WriteTextBytes(TextWriter* writer, const void* bytes, std::size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        if (writer->Used == sizeof writer->Buffer) {
            Flush(writer);
        }
        std::size_t room = sizeof writer->Buffer - writer->Used;
        std::size_t take = count < room ? count : room;
        std::memcpy(writer->Buffer + writer->Used, at, take);
        writer->Used += take;
        at += take;
        count -= take;
    }
}

void WriteTextLine(TextWriter* writer, const char* text) {
    WriteTextBytes(writer, text, std::strlen(text));
    WriteTextBytes(writer, "\r\n", 2);
}

APIRET FlushTextWriter(TextWriter* writer) {
    Flush(writer);
    return writer->Error;
}

APIRET SyncTextWriter(TextWriter* writer) {
    Flush(writer);
    if (writer->Error == 0) {
        writer->Error = PlatformSync(writer->File);
    }
    return writer->Error;
}

APIRET CloseTextWriter(TextWriter* writer, int sync) {
    Flush(writer);
    APIRET result = writer->Error;
    // The others' opens wait no longer than the writes: the close ends the
    // moment alone too, and a flush to stable storage is not waited for.
    if (writer->Alone && sync) {
        PlatformEndAlone(writer->File);
    }
    writer->Alone = 0;
    if (result == 0 && sync) {
        result = PlatformSync(writer->File);
    }
    APIRET closed = PlatformClose(&writer->File);
    return result != 0 ? result : closed;
}
