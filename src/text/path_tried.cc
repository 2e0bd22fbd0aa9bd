/*
 * Shows a path as the platform resolves it, or as given when that fails, writing the line to
 * standard error in pieces.
 */
#include "text/path_tried.h"

#include "platform/console.h"
#include "platform/file_system.h"

void SayPathTried(const char* path, int withCurrentDirectory) {
    char tried[FILE_SYSTEM_PATH_SIZE];
    ConsoleErrorText("  File-system path tried: ");
    ConsoleErrorText(PlatformFileSystemPath(path, tried, sizeof tried) == 0 ? tried : path);
    char directory[FILE_SYSTEM_PATH_SIZE];
    // If the current directory cannot be told, the bracketed part is dropped and the line still
    // ends properly.
    if (withCurrentDirectory && PlatformCurrentDirectory(directory, sizeof directory) == 0) {
        ConsoleErrorText(" (current directory ");
        ConsoleErrorText(directory);
        ConsoleErrorText(")");
    }
    ConsoleErrorText("\n");
}
