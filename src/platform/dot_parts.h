// The "." and ".." parts of a path, taken by their text as the program's home
// systems take them: ".." goes up one directory, and at the root of a drive
// it stays at the root. For the platform layers' path translations.
#pragma once

#include <cstddef>

// No bound on how far a relative path may go up.
enum : std::size_t { DOTS_UNBOUNDED = static_cast<std::size_t>(-1) };

// 1 when a part of path (between backslashes or slashes) is "..".
int HasParentPart(const char* path);

// Writes path with its "." and ".." parts resolved by their text and every
// separator made separator. A ".." takes away the part before it; where none
// is left, it is kept only while at most above of them are (the directories
// that lie above the path's start), and dropped beyond: "..\x" with above 0
// is "x". Doubled separators become one; a final separator stays. 1, or 0
// when the result does not fit in size characters.
int ResolveDotParts(const char* path, std::size_t above, char separator, char* resolved,
                    std::size_t size);
