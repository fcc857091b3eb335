#pragma once

// The core's clock, estimated from the time of a chain of dependent one-cycle
// integer additions: each addition waits for the one before, so the chain takes
// one core cycle per addition on every x86-64 core of the last two decades.
//
// It is the clock while the estimate runs: frequency scaling (a core that has
// not yet ramped up, or that a hot neighbour slows down) and a busy sibling
// hyperthread, which takes issue slots from the chain, make it differ from the
// clock during a measurement that follows.

#include <cstdint>
#include <vector>

namespace simdspeed {

// What the timed chains said: each one's additions per second, summarised.
struct CoreClock {
    double median = 0.0;  // the estimate: the clock the chains ran at most of the time
    double best = 0.0;    // the fastest chain
    double lowest = 0.0;  // the slowest chain
    int chains = 0;       // the chains timed
};

// Summarises chains' rates (additions per second); rates of 0 or less, chains
// the timer could not see, are left out. The median of an even count is the
// mean of the middle two.
CoreClock summarise_chains(std::vector<double> rates);

// Runs chains untimed for `warm_up_seconds`, so that a core that raises its
// clock under load has done so, then times `runs` chains of `additions`
// additions each. The median is the estimate: a single chain's rate moves with
// an interrupt, or a moment of a lower clock, and the fastest of several is the
// highest clock of the moment rather than the clock the core keeps. All zero
// where the chain cannot be built (no inline assembly).
CoreClock measure_core_clock(std::uint64_t additions = std::uint64_t{1} << 22, int runs = 21,
                             double warm_up_seconds = 0.03);

// Core cycles per second: measure_core_clock's median.
double estimate_core_hz(std::uint64_t additions = std::uint64_t{1} << 22, int runs = 21);

// Runs the chain: `additions` (rounded up to a multiple of 16) dependent
// additions. Returns its final value, so that the chain is not optimised away.
std::uint64_t dependent_additions(std::uint64_t additions);

}  // namespace simdspeed
