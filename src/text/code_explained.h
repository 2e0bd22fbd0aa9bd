// The line under a message that shows a system's error code alone, so that a
// log reader sees what failed where without looking the number up.
#pragma once

#include "platform/types.h"

// Writes "  <what>: <text>" to standard error, in one piece.
void SayExplanation(const char* what, const char* text);

// Writes "  <doing> <where path leads>[ to <where target leads>]: <the
// system's text for code>" the same way; target may be null.
void SayCodeExplained(const char* doing, const char* path, const char* target, APIRET code);
