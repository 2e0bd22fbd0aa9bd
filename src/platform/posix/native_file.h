// Small helpers shared by the POSIX file operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

// Retries open(2) after a signal; returns the descriptor or -1 with errno set.
[[nodiscard]] int OpenNative(const char* path, int flags, unsigned mode = 0);

// Looks at an open descriptor: 0 with its status when it is a regular file,
// else the error number (EISDIR for a directory, EINVAL for anything else).
[[nodiscard]] int RegularStatus(int descriptor, struct stat* status);

// Closes a descriptor and keeps errno as it was.
void CloseQuietly(int descriptor);

// Writes the directory part of a native path ("." when there is none).
void DirectoryOf(const char* path, char* directory, std::size_t size);

// Puts the directory's entries (new names, removed names) on stable storage.
[[nodiscard]] int SyncDirectory(const char* directory);

// A fresh name beside a file that is to take another's place; the counter
// keeps the names of one process apart.
void FormTemporaryName(const char* directory, int attempt, char* name, std::size_t size);

// 1 when an open file can be given a name through /proc/self/fd (an unnamed
// file too), which the system shows only where /proc is mounted.
[[nodiscard]] int DescriptorsCanBeNamed();

// Gives the open file the name target (a link: the same file under a second
// name). A target that is there is replaced only with replace, through a
// temporary name and a rename, so that a link at the target is replaced and
// never written through. 0, or the error number (EEXIST: the name is taken).
[[nodiscard]] int NameDescriptor(int descriptor, const char* target, int replace);

// 1 when both are the same file.
[[nodiscard]] int SameEntry(const struct stat& a, const struct stat& b);

// Removes the name at path while it still leads to the file: a second name
// given by a placement that then failed. Another file under it stays.
void RemoveNameOf(const char* path, const struct stat& file);
void RemoveNameOf(const char* path, std::uint64_t device, std::uint64_t number);
