// The one translation from the program's path forms to the system's.
#pragma once

#include <cstddef>

// Backslashes become slashes; a drive letter (C:) names the directory in
// KVO_DRIVE_C, else the current drive; a leading separator starts at the
// current drive's root (KVO_ROOT, else /). A ".." at a drive's root stays
// there, and a relative path goes up no further than the current drive's
// root (where the current directory lies below it): no path reaches above a
// drive's directory by its text. Links are left to the system. Returns 0, or
// ENAMETOOLONG.
[[nodiscard]] int TranslatePath(const char* path, char* native, std::size_t size);

enum : std::size_t { NATIVE_PATH_SIZE = 4096 };
