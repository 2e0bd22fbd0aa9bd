// The lines of the program's usage text that differ from platform to
// platform: what a setting means there, and where more is written.
#pragma once

extern const char PlatformRootHelp[];    // KVO_ROOT, unset
extern const char PlatformLockHelp[];    // KVO_SEM_DIR, unset
extern const char PlatformUserHelp[];    // KVO_USER, where there is a user to switch to
extern const char PlatformRefusedHelp[]; // exit code 100
extern const char PlatformMoreHelp[];    // the usage's last line
