// The lines of --check: labelled values, program paths with the file-system
// path they reach, and problems, which are counted.
#pragma once

#include "platform/user_switch.h"

#include <cstdint>

struct CheckReport {
    unsigned long Problems;
    std::uint64_t WaitingFiles; // in the node directories, over all nodes
    std::uint64_t WaitingBytes;
    unsigned long StaleDays; // a node whose oldest waiting file is older has stopped; 0: never
    PlatformUser RunsAs;     // whom a run works as, for who else can write its directories
};

// "<indent><label padded to a column>", the start of a labelled line.
void SayLabel(int indent, const char* label);

// "<indent><label padded to a column><text>"
void SayValue(int indent, const char* label, const char* text);

// A program path and where it leads: "<label>\Morlo\x -> /srv/bbs/Morlo/x",
// with note in parentheses behind it unless note is empty.
void SayPath(int indent, const char* label, const char* path, const char* note);

// "<indent>PROBLEM: <first><second>", counted in report.
void SayProblem(CheckReport* report, int indent, const char* first, const char* second = "");

// The same with a KVO.Cfg line number in front: "PROBLEM: line 5: ...".
void SayLineProblem(CheckReport* report, int indent, unsigned long line, const char* first,
                    const char* second = "");

// "PROBLEM: line N: <field> has X characters, more than the Y that fit; <result>"
void SayTooLong(CheckReport* report, int indent, unsigned long line, const char* field,
                const char* value, unsigned size, const char* result);

// "1 file" or "3 files": count and the word for one or for many.
void SayCount(std::uint64_t count, const char* one, const char* many);

// A size in readable units: "8 bytes", "1.2 MiB".
void SaySize(std::uint64_t bytes);

// An age in readable units, rounded down: "5 minutes", "3 hours", "12 days".
void SayAge(std::int64_t seconds);
