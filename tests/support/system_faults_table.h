// Between the portable part of the fault layer (system_faults.cc) and each
// platform's table of hooks (system_faults_posix.cc, system_faults_win32.cc).
#pragma once

#include <vector>

// A kind of call: its name, the errors it can give, and whether it moves a
// count of bytes that a short transfer cuts. An error with ONLY_ONCE comes
// once and never lasts: an interruption, or a lock held by another for a
// moment (held for good, it is waited for without end, as it should be).
// An error with ANOTHER_PROGRAM stands for another program that has the file
// open: a run rightly leaves that file for a later one.
enum : int { ONLY_ONCE = 1 << 24, ANOTHER_PROGRAM = 1 << 25 };
struct CallKind {
    const char* Name;
    std::vector<int> Errors;
    bool Short;
};

// The platform's kinds, by number.
void UseCallKinds(const CallKind* kinds);

enum class Verdict { Pass, Fail, Short };

// Counts a call of the kind and tells what it meets.
Verdict DecideCall(int kind);

// The armed fault's error code.
int ArmedError();

// Where a pause begins: the first of a run calls the hook of SetFirstPause.
void PauseBegins();

// Whether pauses return at once, as InstallSystemFaults asked.
void SetInstantSleeps(bool instant);
bool PausesAreInstant();
