/*
 * Help text kept as constant strings, each ending in a newline so that they can be printed one
 * after another.
 */
#include "platform/help.h"

// The doubled backslash prints as one; the default (/) holds because TranslatePath puts a slash
// after an empty root.
const char PlatformRootHelp[] =
    "  KVO_ROOT     the directory that a path starting with \\ is taken from (/)\n";
const char PlatformLockHelp[] =
    "  KVO_SEM_DIR  where the lock's file KVO.SEM lives (the current directory)\n";
const char PlatformMoreHelp[] = "More in man kvo.\n";
const char PlatformUserHelp[] =
    "  KVO_USER     started as root: the user KVO works as, by name or number (the\n"
    "               current directory's owner; root only where no one else can\n"
    "               write KVO.Cfg, the outbound, the node directories' directory\n"
    "               or the address list)\n";
const char PlatformRefusedHelp[] =
    "  100  KVO.Cfg cannot be opened, or a header value is too long; or started as\n"
    "       root, KVO may not work as root there, or finds no user to work as\n";
