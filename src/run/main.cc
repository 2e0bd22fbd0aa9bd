// KVO hands a bulletin-board host's outbound mail over to the nodes that fetch
// it from directories of their own. It takes no command line.
#include "platform/process.h"
#include "run/run.h"

int main() {
    PlatformExit(RunProgram());
}
