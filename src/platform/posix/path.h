// The one translation from the program's path forms to the system's.
#pragma once

#include <cstddef>

// Backslashes become slashes; a drive letter (C:) names the directory in
// KVO_DRIVE_C, else the current drive; a leading separator starts at the
// current drive's root (KVO_ROOT, else /). Returns 0, or ENAMETOOLONG.
[[nodiscard]] int TranslatePath(const char* path, char* native, std::size_t size);

enum : std::size_t { NATIVE_PATH_SIZE = 4096 };
