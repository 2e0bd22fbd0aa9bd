#include "text/code_explained.h"

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "text/text.h"

namespace {

enum : unsigned { LINE_SIZE = 2 * FILE_SYSTEM_PATH_SIZE + 1024 };

// Appends where a path of the program's form leads; the path itself when
// that cannot be told.
void AppendWhere(char* line, const char* path) {
    char where[FILE_SYSTEM_PATH_SIZE];
    AppendText(line, LINE_SIZE,
               PlatformFileSystemPath(path, where, sizeof where) == 0 ? where : path);
}

} // namespace

void SayExplanation(const char* what, const char* text) {
    static char line[LINE_SIZE];
    CopyText(line, sizeof line, "  ");
    AppendText(line, sizeof line, what);
    AppendText(line, sizeof line, ": ");
    AppendText(line, sizeof line, text);
    AppendText(line, sizeof line, "\n");
    ConsoleErrorText(line);
}

void SayCodeExplained(const char* doing, const char* path, const char* target, APIRET code) {
    static char what[LINE_SIZE];
    CopyText(what, sizeof what, doing);
    AppendText(what, sizeof what, " ");
    AppendWhere(what, path);
    if (target != nullptr) {
        AppendText(what, sizeof what, " to ");
        AppendWhere(what, target);
    }
    SayExplanation(what, PlatformErrorText(code));
}
