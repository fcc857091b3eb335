/*
 * Combines one or two clocked phases into a row's durations; without a scalar phase, the scalar
 * fields keep their initial values.
 */
#include "harness/clocked_skeleton.h"

namespace simdspeed {

PhaseDurations clocked_durations(const ClockedPhase& packed, const ClockedPhase* scalar) {
    PhaseDurations durations;
    durations.simd_seconds = packed.seconds;
    durations.simd_clock = packed.clock;
    if (scalar != nullptr) {
        durations.scalar_seconds = scalar->seconds;
        durations.scalar_clock = scalar->clock;
    }
    return durations;
}

}  // namespace simdspeed
