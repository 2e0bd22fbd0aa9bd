/*
 * Reads KVO.Cfg one trimmed line at a time and packs the nodes' line pairs into one block of text.
 * ReadNodeLines fills a NodeLines, KeepNodeLines appends it to a NodeLinesRead, and NodeLinesAt
 * later unpacks it by index, so the whole list can be read before the first node is handled.
 */
#include "run/config_file.h"

#include "text/trim.h"

#include <cstring>

const char ConfigName[] = "KVO.Cfg";

void ReadConfigValue(TextStream* config, char* value, unsigned long* line) {
    // After a last line without its line end, the next line is one further.
    *line = config->LineEnds + (config->State == STREAM_AT_END ? 2 : 1);
    // Taken before ReadLine moves the count, as a byte order mark can stand only at the very
    // start.
    int first = config->RawCount == 0;
    ReadLine(config, value, CONFIG_LINE_SIZE);
    if (first) {
        DropByteOrderMark(value);
    }
    TrimLeading(TrimTrailing(value));
}

void ReadNodeLines(TextStream* config, NodeLines* lines) {
    ReadConfigValue(config, lines->Number, &lines->NumberLine);
    int past = StreamFailed(config); // the file ended before the node's first line
    ReadConfigValue(config, lines->Directory, &lines->DirectoryLine);
    // Past the end no further line ends are counted, so the number is derived from the node's own:
    // 3 gives 4.
    if (past) {
        lines->DirectoryLine = lines->NumberLine + 1;
    }
    lines->Whole = StreamError(config) == 0;
    // Comes after Whole is set, so what this look ahead meets is not held against the node just
    // read.
    ProbeEndOfFile(config);
}

namespace {

// Returns an offset, not a pointer, because the vector may move its characters as it grows. In an
// empty block "1.200.5" lies at 0 and the next text at 8.
std::size_t KeepText(const char* text, std::vector<char>* texts) {
    std::size_t at = texts->size();
    texts->insert(texts->end(), text, text + std::strlen(text) + 1);
    return at;
}

void TakeText(const std::vector<char>& texts, std::size_t at, char* text) {
    // Kept from a buffer of CONFIG_LINE_SIZE with its terminator, so it fits.
    std::memcpy(text, texts.data() + at, std::strlen(texts.data() + at) + 1);
}

} // namespace

void KeepNodeLines(const NodeLines& lines, NodeLinesRead* read) {
    KeptNodeLines kept;
    kept.NumberAt = KeepText(lines.Number, &read->Texts);
    kept.DirectoryAt = KeepText(lines.Directory, &read->Texts);
    kept.NumberLine = lines.NumberLine;
    kept.DirectoryLine = lines.DirectoryLine;
    kept.Whole = lines.Whole;
    read->Nodes.push_back(kept);
}

void NodeLinesAt(const NodeLinesRead& read, std::size_t at, NodeLines* lines) {
    // The index is not checked: at must be below read.Nodes.size().
    const KeptNodeLines& kept = read.Nodes[at];
    TakeText(read.Texts, kept.NumberAt, lines->Number);
    TakeText(read.Texts, kept.DirectoryAt, lines->Directory);
    lines->NumberLine = kept.NumberLine;
    lines->DirectoryLine = kept.DirectoryLine;
    lines->Whole = kept.Whole;
}
