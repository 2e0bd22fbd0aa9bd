// The program's run: banner, lock, configuration and the node loop.
#pragma once

#include "collect/echo_mail.h"
#include "node/step_outcome.h"
#include "node/user_file.h"
#include "run/config_file.h"
#include "text/text_stream.h"

// Runs the program in the current directory; returns the exit code.
[[nodiscard]] int RunProgram();

// Reads the two header lines into OutboundPrefix and NodeRoot. Returns 1 when
// both fit; otherwise it says so on standard error.
[[nodiscard]] int ReadHeader(TextStream* config, UserFile* record);

// Names on standard error, as --check does, the header's mistakes that a run
// goes on with (an OutboundPrefix that names are joined to without a
// backslash, a missing outbound directory). Returns 1 when there was one.
[[nodiscard]] int SayHeaderProblems(const UserFile& record);

// The node loop: every node's pair is read first, so that each node's list
// is validated knowing all the nodes; then, node by node, its three steps,
// until a step failed in a way that ends the run (Fatal). Left when a node
// was skipped, a step left something undone, or a node's lines had a mistake
// that --check names (said on standard error).
[[nodiscard]] StepOutcome WalkNodeList(TextStream* config, UserFile* record);

// Takes one node's pair of lines into NodeNumber and NodeDir and logs the
// node's data. Returns 1 when both values fit their fields; otherwise it
// says so on standard error, and the node is to be skipped (also one whose
// lines a read error cut short).
[[nodiscard]] int TakeUserData(const NodeLines& lines, UserFile* record);
