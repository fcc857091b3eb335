#pragma once

#include <cstdint>

namespace simdspeed {

// The platform's monotonic performance counter.
struct HighResolutionTimer {
    // Counts per second.
    static std::int64_t frequency();
    // The current count; it never decreases.
    static std::int64_t now();
};

// (stop - start) / frequency, in double, as every duration is computed.
double seconds_between(std::int64_t start, std::int64_t stop, std::int64_t frequency);

}  // namespace simdspeed
