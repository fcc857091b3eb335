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

namespace simdspeed {

// Core cycles per second: the best (fastest) of `runs` timed chains of
// `additions` additions each; 0 where the chain cannot be built (no inline
// assembly).
double estimate_core_hz(std::uint64_t additions = std::uint64_t{1} << 24, int runs = 7);

// Runs the chain: `additions` (rounded up to a multiple of 16) dependent
// additions. Returns its final value, so that the chain is not optimised away.
std::uint64_t dependent_additions(std::uint64_t additions);

}  // namespace simdspeed
