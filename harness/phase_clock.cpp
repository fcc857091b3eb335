/*
 * Converts time-stamp ticks to seconds and estimates the core clock by timing a chain of known
 * length. A calibration made on first use supplies the tick rate and the cost of a counter read.
 * Chain timings taken before and after a stretch give its clock, which add_stretch adds to the
 * phase's totals before sizing the next stretch.
 */
#include "harness/phase_clock.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "harness/dependent_chain.h"
#include "harness/high_resolution_timer.h"

namespace simdspeed {

namespace {

constexpr double CALIBRATION_SECONDS = 0.02;

struct Calibration {
    double ticks_per_second = 0.0;
    // Ticks between two counter reads with nothing between them: what every
    // timed chain holds besides its additions.
    double read_ticks = 0.0;
};

Calibration calibrate() {
    Calibration calibration;
    const std::int64_t frequency = HighResolutionTimer::frequency();
    const std::int64_t start = HighResolutionTimer::now();
    const std::uint64_t start_ticks = read_time_stamp_counter();
    std::int64_t stop = start;
    while (seconds_between(start, stop, frequency) < CALIBRATION_SECONDS) {
        stop = HighResolutionTimer::now();
    }
    const std::uint64_t stop_ticks = read_time_stamp_counter();
    calibration.ticks_per_second =
        static_cast<double>(stop_ticks - start_ticks) / seconds_between(start, stop, frequency);
    // The median of 101 reads, so a few inflated by interrupts do not shift it.
    std::vector<std::uint64_t> reads(101);
    for (std::uint64_t& ticks : reads) {
        const std::uint64_t first = read_time_stamp_counter();
        ticks = read_time_stamp_counter() - first;
    }
    std::nth_element(reads.begin(), reads.begin() + reads.size() / 2, reads.end());
    calibration.read_ticks = static_cast<double>(reads[reads.size() / 2]);
    return calibration;
}

// The first call spins for at least CALIBRATION_SECONDS; later ones return the stored result.
const Calibration& calibration() {
    static const Calibration measured = calibrate();
    return measured;
}

}  // namespace

int next_stretch_passes(int passes, double stretch_seconds, double target_seconds) {
    // Written as a negation so that NaN lands here too.
    if (!(stretch_seconds > 0.0)) {
        return std::max(1, 2 * passes);  // the counter saw nothing: try twice as many
    }
    // For example, 10 passes in 0.4 s with a 0.1 s target give 2.5, floored to 2. The bounds apply
    // before the cast, which is undefined for a double outside int's range.
    const double fitting = std::floor(static_cast<double>(passes) * target_seconds / stretch_seconds);
    return fitting < 1.0 ? 1 : fitting > 1e9 ? 1000000000 : static_cast<int>(fitting);
}

int add_stretch(ClockedPhase& phase, int passes, std::uint64_t ticks, const ChainTiming& before,
                const ChainTiming& after) {
    const double seconds = static_cast<double>(ticks) / phase.ticks_per_second;
    // A chain that gave no rate has hz 0; the maximum then takes the other one's, or 0 if both
    // failed.
    const double hz = before.hz > 0.0 && after.hz > 0.0 ? (before.hz + after.hz) / 2.0 : std::max(before.hz, after.hz);
    phase.seconds += seconds;
    phase.clock.cycles += seconds * hz;
    // Only the later chain is added, so one shared by neighbouring stretches counts once.
    phase.clock.chain_seconds += after.seconds;
    ++phase.clock.stretches;
    return next_stretch_passes(passes, seconds);
}

double time_stamp_ticks_per_second() { return calibration().ticks_per_second; }

ChainTiming time_clock_chain() {
    ChainTiming timing;
#if defined(__GNUC__)
    const Calibration& counter = calibration();
    const std::uint64_t start = read_time_stamp_counter();
    const std::uint64_t value = run_dependent_chain(CLOCK_CHAIN_ADDITIONS / CHAIN_LINKS);
    const std::uint64_t stop = read_time_stamp_counter();
    const double ticks = static_cast<double>(stop - start);
    timing.seconds = ticks / counter.ticks_per_second;
    // The rate excludes the read cost, while timing.seconds keeps it: 16000 additions in 8040
    // ticks, 40 of them reading, at 2e9 ticks per second give 4e9 Hz.
    const double chain_ticks = ticks - counter.read_ticks;
    timing.hz = chain_ticks > 0.0 && value == CLOCK_CHAIN_ADDITIONS
                    ? static_cast<double>(CLOCK_CHAIN_ADDITIONS) * counter.ticks_per_second / chain_ticks
                    : 0.0;
#endif
    return timing;
}

}  // namespace simdspeed
