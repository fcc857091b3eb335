#pragma once

// A run that the user interrupts (Ctrl-C, SIGINT) or that is asked to end
// (SIGTERM): the signal is only noted, and the program stops at the next point
// where it can keep what it has (simdspeed-stats: before its next repetition).

namespace simdspeed {

// Notes SIGINT and SIGTERM instead of ending the process at once.
void note_interruptions();

// The signal noted, or 0.
int noted_interruption();

// The conventional exit status of a process ended by the signal: 128 + its number.
int interrupted_status(int signal_number);

// The signal's name, "SIGINT".
const char* signal_name(int signal_number);

}  // namespace simdspeed
