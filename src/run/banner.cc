/*
 * Holds the version text and prints it below the program's title.
 */
#include "run/banner.h"

#include "platform/console.h"

const char ProgramVersion[] = "1.0g";

void PrintBanner() {
    ConsoleText("KVO - Quarnel\n\n");
    ConsoleText("Version: ");
    ConsoleText(ProgramVersion);
    ConsoleEndLine();
}
