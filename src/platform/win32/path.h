// The program's path forms as the system's wide-character paths.
#pragma once

#include <cstddef>

// Native paths need no translation: the program's DOS forms are Windows' own.
// Only for tests, a drive letter (C:) names the directory in KVO_DRIVE_C when
// that is set, and a path from a drive's root starts at KVO_ROOT when that is
// set (KVO_ROOT also stands for a drive that has no KVO_DRIVE_ setting).
// A ".." at a stand-in root stays there, and a relative path goes up no
// further than the current drive's stand-in, as Windows keeps a path at a
// real drive's root.
// The bytes are UTF-8 where they are valid UTF-8, else in the ANSI code page.
// Returns 0, or a Win32 error number.
unsigned long WidePath(const char* path, wchar_t* wide, std::size_t count);

enum : std::size_t { WIDE_PATH_SIZE = 32768 };

// Writes the directory part of a wide path ("." when there is none).
void WideDirectoryOf(const wchar_t* path, wchar_t* directory, std::size_t count);

// Writes a wide path as the program's bytes (UTF-8). Returns 0, or a Win32
// error number.
unsigned long NarrowPath(const wchar_t* wide, char* path, std::size_t size);
