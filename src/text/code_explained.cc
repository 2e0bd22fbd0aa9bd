/*
 * Turns an error code into a readable line by joining the action, the resolved paths and the
 * platform's error text. SayCodeExplained builds the part before the colon, and SayExplanation
 * frames it and writes it with a single console call. Both build their text in static buffers, so
 * neither is for use by several threads at once.
 */
#include "text/code_explained.h"

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "text/text.h"

namespace {

// Room for two full paths, source and target, and 1024 characters for the words around them.
enum : unsigned { LINE_SIZE = 2 * FILE_SYSTEM_PATH_SIZE + 1024 };

// Appends where a path of the program's form leads; the path itself when
// that cannot be told.
void AppendWhere(char* line, const char* path) {
    char where[FILE_SYSTEM_PATH_SIZE];
    AppendTextThatFits(line, LINE_SIZE,
                       PlatformFileSystemPath(path, where, sizeof where) == 0 ? where : path);
}

} // namespace

void SayExplanation(const char* what, const char* text) {
    static char line[LINE_SIZE];
    CopyTextThatFits(line, sizeof line, "  ");
    AppendTextThatFits(line, sizeof line, what);
    AppendTextThatFits(line, sizeof line, ": ");
    AppendTextThatFits(line, sizeof line, text);
    AppendTextThatFits(line, sizeof line, "\n");
    ConsoleErrorText(line);
}

void SayCodeExplained(const char* doing, const char* path, const char* target, APIRET code) {
    // Separate from the buffer in SayExplanation, which is filled while this one is still being
    // read.
    static char what[LINE_SIZE];
    CopyTextThatFits(what, sizeof what, doing);
    AppendTextThatFits(what, sizeof what, " ");
    AppendWhere(what, path);
    if (target != nullptr) {
        AppendTextThatFits(what, sizeof what, " to ");
        AppendWhere(what, target);
    }
    SayExplanation(what, PlatformErrorText(code));
}
