#include "run/banner.h"

#include "platform/console.h"

void PrintBanner() {
    ConsoleText("KVO - Quarnel\n\n");
    ConsoleText("Version: ");
    ConsoleText("1.0g");
    ConsoleEndLine();
}
