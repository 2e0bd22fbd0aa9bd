#include "platform/help.h"

const char PlatformRootHelp[] =
    "  KVO_ROOT     the directory that a path starting with \\ is taken from (/)\n";
const char PlatformLockHelp[] =
    "  KVO_SEM_DIR  where the lock's file KVO.SEM lives (the current directory)\n";
const char PlatformMoreHelp[] = "More in man kvo.\n";
