// What one of a node's steps, or the walk over the nodes, came to.
#pragma once

enum class StepOutcome {
    Fatal,   // reported; the run ends at once (exit code -1)
    Handled, // everything found was handled, nothing found included
    Left,    // something was left undone by a failure or a limit, and reported
};
