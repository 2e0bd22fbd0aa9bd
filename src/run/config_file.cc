#include "run/config_file.h"

#include "text/trim.h"

const char ConfigName[] = "KVO.Cfg";

void ReadConfigValue(TextStream* config, char* value, unsigned long* line) {
    // After a last line without its line end, the next line is one further.
    *line = config->LineEnds + (config->State == STREAM_AT_END ? 2 : 1);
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
    if (past) {
        lines->DirectoryLine = lines->NumberLine + 1;
    }
    lines->Whole = StreamError(config) == 0;
    ProbeEndOfFile(config);
}
