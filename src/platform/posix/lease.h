// Read leases: Linux grants one on a file only while no process has it open
// for writing, and breaks it when a writer opens it (that open then waits
// until the lease is given back, or for the system's lease-break time).
#pragma once

// Sets a read lease on a descriptor opened for reading only: 0 when granted,
// EAGAIN while a writer has the file open, another error number when it
// cannot be told (another user's file, a file system without leases).
[[nodiscard]] int SetReadLease(int descriptor);

// Sets a write lease on a descriptor opened for writing: 0 when granted (no
// other descriptor has the file open), EAGAIN while one has, another error
// number when it cannot be told. Others' opens wait while it is held.
[[nodiscard]] int SetWriteLease(int descriptor);

// 1 while the lease is held and no writer has asked for the file since; 0
// also when that cannot be told.
[[nodiscard]] int HoldsReadLease(int descriptor);

// The same, with a look that fails told apart: 0, or the system's error.
[[nodiscard]] int LookAtReadLease(int descriptor, int* held);

// Gives the lease back.
void DropLease(int descriptor);

// What a failure leaves behind: nothing; a lease that could not be had is not
// held, and the answer is then "cannot be told", never "no writer".
