// What the process exit needs from the console.
#pragma once

// Writes whatever standard output still holds.
void ConsoleFlushBeforeExit();
