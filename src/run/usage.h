// The text of --help, and of a refused command line.
#pragma once

// Writes the usage to standard output, or to standard error when toError is 1.
void PrintUsage(int toError);
