#pragma once

// The core's clock measured during a phase, for simdspeed-stats' clocked
// phases (harness/clocked_skeleton.h); the report's kernels never use it.
//
// The clock is the rate of a short chain of dependent one-cycle register
// additions: each waits for the one before, so the chain takes one core cycle
// per addition, touches no memory and leaves the caches as the passes left
// them. The chain and the stretches of passes between chains are timed by the
// time-stamp counter, whose resolution lets the chain stay short; the counter
// is constant and invariant on the processors this runs on (Linux shows
// constant_tsc and nonstop_tsc), so that its ticks are seconds whatever the
// core's clock, and it is calibrated once against HighResolutionTimer.

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace simdspeed {

// Additions of one chain: some 0.7 microseconds at 3 GHz, about 1800 ticks of
// a 2.6 GHz counter, read to some 26 ticks: a chain's clock is good to a few
// percent, and a phase's, the mean of hundreds, far better.
constexpr std::uint64_t CLOCK_CHAIN_ADDITIONS = 2048;

// The longest stretch of passes between two chains, where passes are shorter
// than that; a longer pass is a stretch of its own.
constexpr double STRETCH_SECONDS = 100e-6;

// One chain: its additions per second, and how long it took.
struct ChainTiming {
    double hz = 0.0;
    double seconds = 0.0;
};

// What a clocked phase measured: its seconds (the sum of its stretches') and
// its core cycles (each stretch's seconds times the mean of the chains before
// and after it), with the chains' own time, outside the seconds, and the
// number of stretches. A phase not clocked has no cycles.
struct MeasuredClock {
    double cycles = 0.0;
    double chain_seconds = 0.0;
    int stretches = 0;
};

// The phase's clock, cycles over seconds; 0 where it was not clocked.
inline double clock_hz(const MeasuredClock& clock, double seconds) {
    return clock.cycles > 0.0 && seconds > 0.0 ? clock.cycles / seconds : 0.0;
}

// A phase's core cycles: its measured ones, or else its seconds times a clock
// estimated apart (0: none).
inline double phase_cycles(double seconds, const MeasuredClock& clock, double estimated_hz) {
    return clock.cycles > 0.0 ? clock.cycles : seconds * estimated_hz;
}

// The passes of the next stretch: as many as the last stretch's passes took
// to fill the target, at least one.
int next_stretch_passes(int passes, double stretch_seconds, double target_seconds = STRETCH_SECONDS);

// A clocked phase's seconds and its clock, and the counter's ticks per second
// that its stretches are converted with.
struct ClockedPhase {
    double seconds = 0.0;
    MeasuredClock clock;
    double ticks_per_second = 0.0;
};

// Adds a stretch of `passes` passes to a phase: its ticks, in seconds, and its
// cycles at the mean of the clocks of the chains on either side (the one seen,
// where a chain saw none), with the chain after it. Returns the passes of the
// next stretch. Out of line, as is all the arithmetic of a clocked phase, so
// that it is this baseline code whatever instruction set its row's code is
// built for.
int add_stretch(ClockedPhase& phase, int passes, std::uint64_t ticks, const ChainTiming& before,
                const ChainTiming& after);

// The counter's ticks per second, measured once per process against
// HighResolutionTimer (some 20 ms, on first use).
double time_stamp_ticks_per_second();

// Times one chain of CLOCK_CHAIN_ADDITIONS additions by the counter. Zero
// where the chain cannot be built (no inline assembly).
ChainTiming time_clock_chain();

namespace {

// The counter, once every instruction before it has completed (LFENCE), so
// that a stretch or a chain is not timed before its work is done.
inline std::uint64_t read_time_stamp_counter() {
#if defined(_MSC_VER) && !defined(__clang__)
    _mm_lfence();
    return __rdtsc();
#else
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    asm volatile("lfence\n\trdtsc" : "=a"(low), "=d"(high) : : "memory");
    return (static_cast<std::uint64_t>(high) << 32) | low;
#endif
}

// The clock of the companion's clocked phases: the counter, its calibration,
// and the chain. Tests put a scripted clock in its place. In an unnamed
// namespace, as every inline helper of the kernels, so that each translation
// unit keeps its own copy.
struct TimeStampClock {
    static std::uint64_t now() { return read_time_stamp_counter(); }
    static double ticks_per_second() { return time_stamp_ticks_per_second(); }
    static ChainTiming chain() { return time_clock_chain(); }
};

}  // namespace

}  // namespace simdspeed
