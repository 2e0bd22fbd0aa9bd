// The line reader over arbitrary bytes and buffer sizes, against a plain model
// of the text rules: CR bytes dropped, a final Ctrl-Z dropped, lines split at
// newlines and after size-1 characters.
#include "fuzz_support.h"
#include "text/text_stream.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Model(const unsigned char* data, std::size_t size, std::size_t buffer) {
    std::string text;
    // Only a Ctrl-Z in the very last byte is dropped; one further in stays text.
    std::size_t end = size > 0 && data[size - 1] == 0x1A ? size - 1 : size;
    for (std::size_t at = 0; at < end; ++at) {
        if (data[at] != '\r') {
            text += static_cast<char>(data[at]);
        }
    }
    std::vector<std::string> records;
    std::size_t at = 0;
    // Runs at least once, so an empty text gives one empty record.
    do {
        std::string record;
        while (at < text.size() && text[at] != '\n' && record.size() + 1 < buffer) {
            record += text[at++];
        }
        // A newline behind a full record is left for the next one: with buffer 3, "ab\n" gives
        // "ab" and then an empty record, while "a\n" gives "a" alone.
        if (at < text.size() && text[at] == '\n' && record.size() + 1 < buffer) {
            ++at;
        }
        // Cut at the first NUL, because the target takes each line as a C string.
        records.push_back(record.substr(0, record.find('\0')));
    } while (at < text.size());
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // From 2 to 255: a first byte of 0 or 254 gives 2. With 1 the model could take no character
    // and would never end.
    std::size_t buffer = 2 + data[0] % 254;
    FuzzHostReset();
    FuzzWriteFile("file", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    FuzzEnter();
    static TextStream stream;
    if (OpenTextStream("file", &stream) != 0) {
        std::abort();
    }
    std::vector<std::string> records;
    std::vector<char> line(buffer);
    while (!StreamFailed(&stream)) {
        ReadLine(&stream, line.data(), buffer);
        records.push_back(line.data());
        // Looks for the end before the loop tests again, so that no extra record follows the last
        // line.
        ProbeEndOfFile(&stream);
    }
    CloseTextStream(&stream);
    if (records != Model(data + 1, size - 1, buffer)) {
        std::abort();
    }
    FuzzLeave();
    return 0;
}
