// What a test does to the memory platform layer's files from outside the
// program: builds a host in it, keeps it, puts it back, and looks at what
// lies there afterwards. Paths are native ones ("/Morlo/Nodes").
#pragma once

#include <cstddef>

// A new directory; with ownVolume the root of a file system of its own, so
// that names do not move into it or out of it by a rename or a link. 0 or
// the error number.
int MemoryMakeDirectory(const char* path, int ownVolume);
// Creates a regular file, or replaces the data of the one there. 0 or the
// error number.
int MemoryWriteFile(const char* path, const char* bytes, std::size_t size);
// Makes the directory the current one. 0 or the error number.
int MemorySetCurrentDirectory(const char* path);

// Keeps the files, the current directory and the clock as they are now;
// MemoryRestore puts back what was kept, with every file closed.
void MemorySave();
void MemoryRestore();

// Hands every regular file below the directory, its subdirectories' too, to
// each: its name in its directory and its bytes.
typedef void (*MemoryEachFile)(const char* name, const char* bytes, std::size_t size,
                               void* context);
void MemoryListTree(const char* directory, MemoryEachFile each, void* context);
