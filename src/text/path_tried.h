// The line under a message about a missing file that names where it was
// looked for, so that a wrong current directory or drive root shows at once.
#pragma once

// Writes "  File-system path tried: <where path leads>" to standard error,
// followed by the current directory when withCurrentDirectory is 1.
void SayPathTried(const char* path, int withCurrentDirectory);
