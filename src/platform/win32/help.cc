#include "platform/help.h"

// The lock is a named mutex of the whole system, and the ZIP carries the
// README, not the manual page.
const char PlatformRootHelp[] =
    "  KVO_ROOT     the directory that a path starting with \\ is taken "
    "from (the\n               current drive's root)\n";
const char PlatformLockHelp[] =
    "  KVO_SEM_DIR  text added to the name of the lock, a mutex of the whole\n"
    "               system, so that copies with different texts do not meet (none)\n";
// A process works with its own user's rights: there is no one to switch to.
const char PlatformUserHelp[] = "";
const char PlatformRefusedHelp[] =
    "  100  KVO.Cfg cannot be opened, or a header value is too long\n";
const char PlatformMoreHelp[] = "More in README.md, beside kvo.exe.\n";
