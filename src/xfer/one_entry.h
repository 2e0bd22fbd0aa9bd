// Whether two paths of the program's form name one directory entry.
#pragma once

// 1 when both paths name one entry of one directory: the same directory,
// however spelt (by its identity), and the same name; with foldCase, names
// that differ in letter case only count as the same. The file itself would
// not tell: a second name of a file is the same file, but another entry.
[[nodiscard]] int NamesOneEntry(const char* first, const char* second, int foldCase);
