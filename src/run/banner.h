#pragma once

// The program's version, as the banner and --version show it.
extern const char ProgramVersion[];

// Writes the title and version lines to standard output.
void PrintBanner();
