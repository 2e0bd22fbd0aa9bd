// The lines of --check: labelled values, program paths with the file-system
// path they reach, and problems, which are counted.
#pragma once

struct CheckReport {
    unsigned long Problems;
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
