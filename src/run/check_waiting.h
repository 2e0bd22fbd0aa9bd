// What waits for a node, in --check: the files in its directory, its mail
// still in the outbound area and the files that its transfer list names
// outside its directory; and whether the node has stopped fetching. Reads
// listings and file facts only: no file is opened but the transfer list.
#pragma once

#include "node/user_file.h"
#include "run/check_report.h"

// Takes the limit for a node that has stopped fetching from KVO_STALE_DAYS
// (7 when unset, 0 for none) into report, and shows it.
void CheckStaleLimit(CheckReport* report);

// The lines of what waits for the node, under its directory's line.
// directory is the node directory text, nullptr when it is too long; state
// what PlatformDirectoryState told of it.
void CheckWaiting(const UserFile& record, const char* directory, int state, CheckReport* report);
