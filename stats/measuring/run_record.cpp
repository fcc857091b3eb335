/*
 * Stores what benchmarks measure so that others can read it later, and reduces it to medians. A
 * row's repetitions are appended by keep, then consumed one phase at a time through take_phase or
 * read by index through phase_of. reference goes through measured, which falls back to a single
 * measurement, and has median_phase reduce each phase. RunRecord groups rates and counters by
 * benchmark name and narrows clocks to a range.
 */
#include "stats/measuring/run_record.h"

#include <algorithm>

#include "statistics/median.h"

namespace simdspeed {

void RowMeasurements::keep(const PhaseDurations& repetition) { repetitions_.push_back(repetition); }

bool RowMeasurements::take_phase(bool packed, double& seconds) {
    // Each phase has its own cursor, so taking packed phases leaves the scalar ones untouched:
    // with two repetitions kept, each phase can be taken twice.
    std::size_t& taken = packed ? packed_taken_ : scalar_taken_;
    if (taken == repetitions_.size()) {
        return false;
    }
    const PhaseDurations& repetition = repetitions_[taken++];
    seconds = packed ? repetition.simd_seconds : repetition.scalar_seconds;
    return true;
}

bool RowMeasurements::phase_of(std::size_t index, bool packed, double& seconds) const {
    if (index >= repetitions_.size()) {
        return false;
    }
    seconds = packed ? repetitions_[index].simd_seconds : repetitions_[index].scalar_seconds;
    return true;
}

const std::vector<PhaseDurations>& RowMeasurements::measured(const std::function<PhaseDurations()>& measure) {
    if (!repetitions_.empty()) {
        return repetitions_;
    }
    // Held apart from repetitions_, so take_phase and phase_of never see it, and repetitions kept
    // later take its place as the answer.
    if (stand_in_.empty()) {
        stand_in_.push_back(measure());
    }
    return stand_in_;
}

namespace {

// The medians of one phase's seconds and clock over measurements.
void median_phase(const std::vector<PhaseDurations>& measurements, double PhaseDurations::*seconds,
                  MeasuredClock PhaseDurations::*clock, PhaseDurations& medians) {
    std::vector<double> times;
    std::vector<double> cycles;
    std::vector<double> chains;
    for (const PhaseDurations& measurement : measurements) {
        times.push_back(measurement.*seconds);
        cycles.push_back((measurement.*clock).cycles);
        chains.push_back((measurement.*clock).chain_seconds);
    }
    medians.*seconds = median_of(times);
    // One measurement without cycles is enough to leave the clock in medians as it was
    // constructed, so known and unknown clocks are never mixed.
    if (std::all_of(cycles.begin(), cycles.end(), [](double c) { return c > 0.0; })) {
        (medians.*clock).cycles = median_of(cycles);
        (medians.*clock).chain_seconds = median_of(chains);
    }
}

}  // namespace

PhaseDurations RowMeasurements::reference(const std::function<PhaseDurations()>& measure) {
    const std::vector<PhaseDurations>& each = measured(measure);
    PhaseDurations medians;
    median_phase(each, &PhaseDurations::simd_seconds, &PhaseDurations::simd_clock, medians);
    median_phase(each, &PhaseDurations::scalar_seconds, &PhaseDurations::scalar_clock, medians);
    return medians;
}

void RunRecord::keep_clock(double hz) {
    if (hz <= 0.0) {
        return;
    }
    // The lowest starts at zero, which std::min would keep for good, so the first clock is taken
    // as it is.
    clocks_.lowest_hz = clocks_.phases == 0 ? hz : std::min(clocks_.lowest_hz, hz);
    clocks_.highest_hz = std::max(clocks_.highest_hz, hz);
    ++clocks_.phases;
}

void RunRecord::keep_rate(const std::string& benchmark, const std::string& phase, double rate, double core_hz) {
    rates_[benchmark][phase].push_back({rate, core_hz});
}

void RunRecord::keep_figure(const std::string& benchmark, const std::string& counter, double value) {
    figures_[benchmark][counter].push_back(value);
}

}  // namespace simdspeed
