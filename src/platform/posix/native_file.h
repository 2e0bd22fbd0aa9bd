// Small helpers shared by the POSIX file operations.
#pragma once

#include <cstddef>
#include <sys/stat.h>

// Retries open(2) after a signal; returns the descriptor or -1 with errno set.
int OpenNative(const char* path, int flags, unsigned mode = 0);

// Looks at an open descriptor: 0 with its status when it is a regular file,
// else the error number (EISDIR for a directory, EINVAL for anything else).
int RegularStatus(int descriptor, struct stat* status);

// Closes a descriptor and keeps errno as it was.
void CloseQuietly(int descriptor);

// Writes the directory part of a native path ("." when there is none).
void DirectoryOf(const char* path, char* directory, std::size_t size);

// Puts the directory's entries (new names, removed names) on stable storage.
int SyncDirectory(const char* directory);
