// KVO.Cfg, read line by line: shared by a run and by --check.
#pragma once

#include "text/text_stream.h"

#include <cstddef>
#include <vector>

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

// Every node's lines of KVO.Cfg, kept for the walk once all are read. The
// texts lie one after another, so a long list costs what its text costs,
// not two full line buffers a node.
struct KeptNodeLines {
    std::size_t NumberAt; // where the texts begin in Texts
    std::size_t DirectoryAt;
    unsigned long NumberLine;
    unsigned long DirectoryLine;
    int Whole;
};

struct NodeLinesRead {
    std::vector<char> Texts; // each text with its terminator
    std::vector<KeptNodeLines> Nodes;
};

void KeepNodeLines(const NodeLines& lines, NodeLinesRead* read);

// The lines of node at as they were read.
void NodeLinesAt(const NodeLinesRead& read, std::size_t at, NodeLines* lines);
