/*
 * The handler only stores the signal's number, which the program reads later through
 * noted_interruption; a second signal replaces the first.
 */
#include "stats/output/interruption.h"

#include <csignal>

namespace simdspeed {

namespace {

// The type the language standard lets a signal handler write.
volatile std::sig_atomic_t noted = 0;

void note_signal(int signal_number) { noted = signal_number; }

}  // namespace

void note_interruptions() {
    std::signal(SIGINT, note_signal);
    std::signal(SIGTERM, note_signal);
}

int noted_interruption() { return noted; }

// SIGINT is 2, giving 130.
int interrupted_status(int signal_number) { return 128 + signal_number; }

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

}  // namespace simdspeed
