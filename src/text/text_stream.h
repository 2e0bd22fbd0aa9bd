// Text files read line by line: the shared line reading and end-of-file probe.
//
// Text rules: every carriage return byte is dropped, and a Ctrl-Z that is the
// file's very last byte is dropped too (one elsewhere is data).
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum : int {
    STREAM_OK = 0,
    STREAM_AT_END = 1, // the last read ended at the end of the file, having taken something
    STREAM_FAILED = 2, // a read or a probe found nothing left; stays so
};

struct TextStream {
    PlatformFile File;
    int State;
    APIRET Error; // the first read that failed: the text ends there, yet not as a file does
    int PutBack;  // the character that the probe put back, or -1
    unsigned long LineEnds;  // line ends consumed so far, for messages
    std::uint64_t RawCount;  // bytes taken from the file
    std::uint64_t RawHash;   // FNV-1a of the bytes read so far, to see later whether they changed
    std::uint64_t LineStart; // where the line after the last line end read begins
    std::uint64_t LineStartHash; // RawHash of the bytes before it
    std::size_t Next;            // next unread byte of Buffer
    std::size_t Filled;          // bytes in Buffer
    int RawEnd;                  // the file has no more bytes
    std::size_t Start;           // bytes of the file's start that Buffer still holds, or 0
    int FromStart;               // reading began at the file's start
    unsigned char Buffer[16384];
};

// Opens an existing text file for reading; only a regular file is one.
[[nodiscard]] APIRET OpenTextStream(const char* path, TextStream* stream);

// The same through another of the platform's opens for reading.
[[nodiscard]] APIRET OpenTextStreamBy(APIRET (*open)(const char* path, PlatformFile* file),
                                      const char* path, TextStream* stream);

// A stream over a file open already, put in its File: read from where the
// file stands, as a stream just opened.
void StartTextStream(TextStream* stream);

// Opens a text that a file, a pipe or a FIFO feeds; waits for a FIFO's writer.
[[nodiscard]] APIRET OpenTextFeed(const char* path, TextStream* stream);

// Reads the file again from its start, as if just opened; a file whose
// first read the buffer still holds starts again from the buffer, and reads
// on from there.
[[nodiscard]] APIRET RewindTextStream(TextStream* stream);

// Lets the next rewind read the file again, not the buffer: for a file that
// may have changed since its first read.
void ForgetBufferedStart(TextStream* stream);
void CloseTextStream(TextStream* stream);

// Reads one line into buffer (size characters, terminator included): up to a
// newline (consumed, not stored), the end of the file, or size-1 characters,
// whichever comes first. On a stream at end or failed: an empty text, failed.
void ReadLine(TextStream* stream, char* buffer, std::size_t size);

// Reads one line as ReadLine does, except that a line of more than size-1
// characters stays one line: its first size-1 characters go into buffer, the
// rest of it into rest, and 0 is returned; 1 when the line fits (a line end
// right after size-1 characters ends it).
[[nodiscard]] int ReadWholeLine(TextStream* stream, char* buffer, std::size_t size,
                                std::string* rest);

// Looks whether another character follows; if none does, the stream fails.
void ProbeEndOfFile(TextStream* stream);

[[nodiscard]] int StreamFailed(const TextStream* stream);

// 0 when every byte up to the end of the file was read; else the code of the
// read that failed, after which the stream is failed as if at its end.
[[nodiscard]] APIRET StreamError(const TextStream* stream);

// The FNV-1a hash of bytes, continued from hash.
std::uint64_t HashBytes(std::uint64_t hash, const void* bytes, std::size_t count);
enum : std::uint64_t { HASH_START = 14695981039346656037ull, HASH_PRIME = 1099511628211ull };
