// The durable copy of an open file's data, and a second name for a file,
// shared by DosCopy and the placement of a taken file.
#pragma once

#include "platform/win32/native_file.h"

// What stands at the target: 0 when nothing, else the refusal's code: the
// source itself (by volume and index), a directory, or, without replace, any
// file.
[[nodiscard]] DWORD CheckTarget(const FileIdentity& source, const wchar_t* target, int replace);

// Writes in's data (from its current position), times and attributes into a
// new file beside the target, flushes it and renames it over the target
// (only onto a free name without replace). *made, when given, tells which
// file the new one is.
[[nodiscard]] DWORD CopyHandleIntoNewFile(HANDLE in, const FileIdentity& source,
                                          const wchar_t* target, int replace, int flushDirectory,
                                          FileIdentity* made);

// Gives the file at source a second name at target (a hard link, through a
// temporary name that no kill leaves behind). ERROR_NOT_SAME_DEVICE when the
// two lie on different volumes.
[[nodiscard]] DWORD LinkIntoPlace(const wchar_t* source, const wchar_t* target, int replace,
                                  int flushDirectory);

// What a failure leaves behind: nothing under the target's name, and a target
// that was there as it was; the new file is marked for deletion until it has
// its name, so the system removes it even after a kill (but for the moments
// in which it is made and in which it takes its name).
