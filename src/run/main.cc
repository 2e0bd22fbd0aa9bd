// KVO hands a bulletin-board host's outbound mail over to the nodes that fetch
// it from directories of their own. Without an argument it does that job; the
// few options only report and change nothing.
#include "platform/console.h"
#include "platform/process.h"
#include "run/banner.h"
#include "run/check.h"
#include "run/run.h"
#include "run/usage.h"

#include <cstring>

namespace {

enum : int { EXIT_BAD_COMMAND_LINE = 2 };

int RefuseCommandLine(const char* first, const char* argument, const char* last) {
    ConsoleErrorText(first);
    ConsoleErrorText(argument);
    ConsoleErrorText(last);
    PrintUsage(1);
    return EXIT_BAD_COMMAND_LINE;
}

int RunCommandLine(int count, char** arguments) {
    if (count <= 1) {
        return RunProgram();
    }
    const char* option = arguments[1];
    if (count > 2) {
        return RefuseCommandLine("kvo: one option at a time, not also \"", arguments[2], "\"\n\n");
    }
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        PrintUsage(0);
        return 0;
    }
    if (std::strcmp(option, "--version") == 0 || std::strcmp(option, "-V") == 0) {
        ConsoleText("KVO ");
        ConsoleText(ProgramVersion);
        ConsoleEndLine();
        return 0;
    }
    if (std::strcmp(option, "--check") == 0) {
        return CheckConfiguration();
    }
    return RefuseCommandLine("kvo: unknown argument \"", option, "\"\n\n");
}

} // namespace

int main(int count, char** arguments) {
    PlatformExit(RunCommandLine(count, arguments));
}
