#include "run/check_report.h"

#include "platform/console.h"
#include "platform/file_system.h"

#include <cstring>

namespace {

enum : std::size_t { LABEL_COLUMN = 18 };

void Indent(int indent) {
    for (int count = 0; count < indent; ++count) {
        ConsoleText(" ");
    }
}

} // namespace

void SayLabel(int indent, const char* label) {
    Indent(indent);
    ConsoleText(label);
    std::size_t used = static_cast<std::size_t>(indent) + std::strlen(label);
    do {
        ConsoleText(" ");
    } while (++used < LABEL_COLUMN);
}

void SayValue(int indent, const char* label, const char* text) {
    SayLabel(indent, label);
    ConsoleText(text);
    ConsoleEndLine();
}

void SayPath(int indent, const char* label, const char* path, const char* note) {
    SayLabel(indent, label);
    ConsoleText(path);
    ConsoleText(" -> ");
    char reached[FILE_SYSTEM_PATH_SIZE];
    ConsoleText(PlatformFileSystemPath(path, reached, sizeof reached) == 0
                    ? reached
                    : "(too long for a file-system path)");
    if (note[0] != 0) {
        ConsoleText(" (");
        ConsoleText(note);
        ConsoleText(")");
    }
    ConsoleEndLine();
}

void SayProblem(CheckReport* report, int indent, const char* first, const char* second) {
    ++report->Problems;
    Indent(indent);
    ConsoleText("PROBLEM: ");
    ConsoleText(first);
    ConsoleText(second);
    ConsoleEndLine();
}

void SayLineProblem(CheckReport* report, int indent, unsigned long line, const char* first,
                    const char* second) {
    ++report->Problems;
    Indent(indent);
    ConsoleText("PROBLEM: line ");
    ConsoleDecimal(line);
    ConsoleText(": ");
    ConsoleText(first);
    ConsoleText(second);
    ConsoleEndLine();
}

void SayTooLong(CheckReport* report, int indent, unsigned long line, const char* field,
                const char* value, unsigned size, const char* result) {
    ++report->Problems;
    Indent(indent);
    ConsoleText("PROBLEM: line ");
    ConsoleDecimal(line);
    ConsoleText(": ");
    ConsoleText(field);
    ConsoleText(" has ");
    ConsoleDecimal(std::strlen(value));
    ConsoleText(" characters, more than the ");
    ConsoleDecimal(size - 1);
    ConsoleText(" that fit; ");
    ConsoleText(result);
    ConsoleEndLine();
}
