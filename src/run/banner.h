#pragma once

// Writes the title and version lines to standard output.
void PrintBanner();
