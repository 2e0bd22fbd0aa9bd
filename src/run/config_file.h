// KVO.Cfg, read line by line: shared by a run and by --check.
#pragma once

#include "text/text_stream.h"

#include <cstddef>

enum : std::size_t { CONFIG_LINE_SIZE = 200 };

extern const char ConfigName[];

// Reads one trimmed line of KVO.Cfg; *line is the number of its (first) line.
void ReadConfigValue(TextStream* config, char* value, unsigned long* line);

// A node's two lines of KVO.Cfg as read, before they go into its record.
struct NodeLines {
    char Number[CONFIG_LINE_SIZE];
    char Directory[CONFIG_LINE_SIZE];
    unsigned long NumberLine;
    unsigned long DirectoryLine;
    int Whole; // both lines read without a read error: neither is cut short
};

// Reads the next node's lines and looks whether more follow.
void ReadNodeLines(TextStream* config, NodeLines* lines);
