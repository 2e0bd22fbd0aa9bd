#include "xfer/file_ops.h"

#include "platform/console.h"
#include "platform/files.h"
#include "text/text.h"

#include <cstring>

APIRET FileCopy(const char* source, const char* target) {
    return DosCopy(source, target, DCPY_EXISTING);
}

namespace {

// The move's report: the failure lines with the code that failed, else "Moved: ".
int ReportMove(const char* source, const char* target, APIRET copied, APIRET deleted) {
    if (copied != 0 || deleted != 0) {
        ConsoleText("Cannot move file: ");
        ConsoleText(source);
        ConsoleText(" to ");
        ConsoleText(target);
        ConsoleEndLine();
        ConsoleErrorText("Cannot move file!\a\n");
        ConsoleText(copied != 0 ? "DosCopy Error: return code = "
                                : "DosDelete Error: return code = ");
        ConsoleDecimal(copied != 0 ? copied : deleted);
        ConsoleEndLine();
        return 0;
    }
    ConsoleText("Moved: ");
    ConsoleText(source);
    ConsoleText(" => ");
    ConsoleText(target);
    ConsoleEndLine();
    return 1;
}

} // namespace

APIRET FilePlace(const char* source, const char* target, int flushDirectory) {
    if (PlatformLinkOver(source, target, flushDirectory) == 0) {
        return 0;
    }
    APIULONG option = flushDirectory ? DCPY_EXISTING : DCPY_EXISTING | DCPY_LEAVE_DIRECTORY;
    return DosCopy(source, target, option);
}

int FileMoveTellingCopy(const char* source, const char* target, APIRET* copyCode,
                        const char* shown) {
    APIRET copied = 0;
    APIRET deleted = 0;
    // Within one file system a rename does the copy and the delete in one step.
    if (PlatformMoveByRename(source, target) != 0) {
        copied = FileCopy(source, target);
        if (copied == 0) {
            deleted = DosDelete(source);
        }
    }
    *copyCode = copied;
    return ReportMove(shown != nullptr ? shown : source, target, copied, deleted);
}

int FileMoveStart(const char* source, const char* target, int flushDirectory) {
    return ReportMove(source, target, FilePlace(source, target, flushDirectory), 0);
}

void ReportPlacementFailure(const char* source, const char* target, APIRET copied) {
    ReportMove(source, target, copied, 0);
}

int FileMoveFinish(const char* source, const char* target) {
    APIRET deleted = DosDelete(source);
    if (deleted == 0) {
        return 1;
    }
    ReportMove(source, target, 0, deleted);
    return 0;
}

int FileMove(const char* source, const char* target) {
    APIRET copyCode = 0;
    return FileMoveTellingCopy(source, target, &copyCode);
}

int FileOpensForReading(const char* name) {
    return PlatformOpensForReading(name);
}

int FileExists(const char* name) {
    return ReportExistence(name, FileOpensForReading(name));
}

int ReportExistence(const char* name, int exists) {
    ConsoleText("File: ");
    ConsoleText(name);
    ConsoleText(exists ? " Exist.\n" : " Does Not Exist.\n");
    return exists;
}

int TakeBaseName(const char* path, char* base, std::size_t size) {
    const char* slash = std::strrchr(path, '\\');
    if (slash != nullptr) {
        ConsoleText(slash + 1);
        ConsoleEndLine();
    }
    if (!CopyText(base, size, slash != nullptr ? slash + 1 : path)) {
        base[0] = 0;
        return 0;
    }
    return 1;
}
