/*
 * Holds the repetitions measured for a row, deals out their packed and scalar times separately,
 * and files rates with their core clock by benchmark and phase.
 */
#include "companion/run_record.h"

#include "companion/median.h"

namespace simdspeed {

void RowMeasurements::keep(const PhaseDurations& repetition) { repetitions_.push_back(repetition); }

bool RowMeasurements::take_phase(bool packed, double& seconds) {
    // Each phase has its own position in the same repetitions, so one can run ahead of the other.
    // False leaves seconds untouched and means another repetition has to be kept first.
    std::size_t& taken = packed ? packed_taken_ : scalar_taken_;
    if (taken == repetitions_.size()) {
        return false;
    }
    const PhaseDurations& repetition = repetitions_[taken++];
    seconds = packed ? repetition.simd_seconds : repetition.scalar_seconds;
    return true;
}

PhaseDurations RowMeasurements::reference(const std::function<PhaseDurations()>& measure) {
    if (!repetitions_.empty()) {
        std::vector<double> packed;
        std::vector<double> scalar;
        for (const PhaseDurations& repetition : repetitions_) {
            packed.push_back(repetition.simd_seconds);
            scalar.push_back(repetition.scalar_seconds);
        }
        return {median_of(packed), median_of(scalar)};
    }
    // With nothing kept, measure runs once and its result is reused until the first kept
    // repetition.
    if (!stood_in_) {
        stand_in_ = measure();
        stood_in_ = true;
    }
    return stand_in_;
}

void RunRecord::keep_rate(const std::string& benchmark, const std::string& phase, double rate, double core_hz) {
    rates_[benchmark][phase].push_back({rate, core_hz});
}

}  // namespace simdspeed
