// Waiting for another program to end the line it writes, where nothing tells
// whether one still has the file open.
#pragma once

#include "platform/files.h"

enum : unsigned {
    STILL_MILLISECONDS = 2,        // without growth, after which a file counts as still
    STILL_WAIT_MILLISECONDS = 200, // the most that is waited
};

// Waits until the file ends in a line end (or is empty) and has not grown for
// STILL_MILLISECONDS, or until STILL_WAIT_MILLISECONDS have passed.
void WaitUntilStill(const PlatformFile& file);
