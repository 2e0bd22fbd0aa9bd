// kvo --check: KVO.Cfg and the host's address list read as a run reads them;
// for every node what a run would use, in the program's path forms and as the
// file-system paths they reach, and a line for every problem. Takes no lock,
// and moves, creates and writes nothing.
#pragma once

#include "node/user_file.h"
#include "run/check_report.h"
#include "text/text_stream.h"

// Returns 0 when nothing is wrong, else 1.
[[nodiscard]] int CheckConfiguration();

// Reads the next node's pair of lines as a run does and reports on the node.
void CheckNextNode(TextStream* config, UserFile* record, CheckReport* report);
