/*
 * Writes the check's output to the console piece by piece, with no buffer for a whole line.
 * Labelled lines start in SayLabel, which pads them to a common column, and the problem lines add
 * to Problems in the report, from which the exit code follows. SayLabel, SayCount, SaySize and
 * SayAge write no line end, so their caller must finish the line.
 */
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
    // With indent 2 and the label "echomail", 10 columns are used and 8 blanks follow, so the text
    // starts right after column 18. The loop writes its first blank before it tests, which keeps a
    // label that is too long apart from its text.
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
    // The note may be empty but not null, as its first character is read.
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

void SayCount(std::uint64_t count, const char* one, const char* many) {
    ConsoleDecimal(count);
    ConsoleText(" ");
    ConsoleText(count == 1 ? one : many);
}

namespace {

// bytes in tenths of unit, rounded to the nearest; free of overflow.
std::uint64_t Tenths(std::uint64_t bytes, std::uint64_t unit) {
    // 1536 bytes in units of 1024 give 1 * 10 + (512 * 10 + 512) / 1024 = 15, shown as 1.5.
    // Dividing before multiplying by ten keeps each step within 64 bits, even for a unit of 2^60.
    return bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit;
}

} // namespace

void SaySize(std::uint64_t bytes) {
    if (bytes < 1024) {
        SayCount(bytes, "byte", "bytes");
        return;
    }
    static const char* const units[] = {" KiB", " MiB", " GiB", " TiB", " PiB", " EiB"};
    std::size_t index = 0;
    std::uint64_t unit = 1024;
    // Compares the rounded value: 10240 tenths are 1024.0 units, so 1048575 bytes become 1.0 MiB
    // and not 1024.0 KiB. The index test stops the climb at EiB, the last unit there is.
    while (index + 1 < sizeof units / sizeof units[0] && Tenths(bytes, unit) >= 10240) {
        unit <<= 10;
        ++index;
    }
    std::uint64_t tenths = Tenths(bytes, unit);
    ConsoleDecimal(tenths / 10);
    ConsoleText(".");
    ConsoleDecimal(tenths % 10);
    ConsoleText(units[index]);
}

void SayAge(std::int64_t seconds) {
    // A file dated in the future gives a negative age, which is shown as 0 minutes.
    std::uint64_t age = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
    if (age < 3600) {
        SayCount(age / 60, "minute", "minutes");
    } else if (age < 86400) {
        SayCount(age / 3600, "hour", "hours");
    } else {
        SayCount(age / 86400, "day", "days");
    }
}
