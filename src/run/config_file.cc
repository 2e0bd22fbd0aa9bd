#include "run/config_file.h"

#include "text/trim.h"

const char ConfigName[] = "KVO.Cfg";

void ReadConfigValue(TextStream* config, char* value, unsigned long* line) {
    *line = config->LineEnds + 1;
    ReadLine(config, value, CONFIG_LINE_SIZE);
    TrimLeading(TrimTrailing(value));
}

void ReadNodeLines(TextStream* config, NodeLines* lines) {
    ReadConfigValue(config, lines->Number, &lines->NumberLine);
    ReadConfigValue(config, lines->Directory, &lines->DirectoryLine);
    ProbeEndOfFile(config);
}
