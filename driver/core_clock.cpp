/*
 * Times chains of dependent register additions and divides the number of additions by the elapsed
 * seconds. estimate_core_hz rounds its count to whole loop iterations first, so the count it
 * divides is the count dependent_additions executes.
 */
#include "driver/core_clock.h"

#include <algorithm>

#include "harness/high_resolution_timer.h"

namespace simdspeed {

namespace {
// Must equal the number of add instructions in the assembly loop, or the estimate is off by their
// ratio.
constexpr std::uint64_t CHAIN_LINKS = 16;  // additions per loop iteration
}

std::uint64_t dependent_additions(std::uint64_t additions) {
    std::uint64_t value = 0;
#if defined(__GNUC__)
    std::uint64_t iterations = (additions + CHAIN_LINKS - 1) / CHAIN_LINKS;
    // The loop decrements before it tests, so a count of zero would wrap round and run for about
    // 2^64 iterations.
    if (iterations == 0) {
        return value;
    }
    // The loop's own count and branch run beside the chain, not in it.
    asm volatile(
        "1:\n\t"
        "add $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\t"
        "add $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\t"
        "add $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\t"
        "add $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\t"
        "dec %[iterations]\n\t"
        "jnz 1b"
        : [value] "+r"(value), [iterations] "+r"(iterations)
        :
        : "cc");
#else
    static_cast<void>(additions);
#endif
    return value;
}

double estimate_core_hz(std::uint64_t additions, int runs) {
#if defined(__GNUC__)
    // Rounds up as the chain does: 17 additions become (17 + 15) / 16 * 16 = 32.
    const std::uint64_t links = (additions + CHAIN_LINKS - 1) / CHAIN_LINKS * CHAIN_LINKS;
    const std::int64_t frequency = HighResolutionTimer::frequency();
    double best = 0.0;
    for (int run = 0; run < runs; ++run) {
        const std::int64_t start = HighResolutionTimer::now();
        dependent_additions(links);
        const std::int64_t stop = HighResolutionTimer::now();
        const double seconds = seconds_between(start, stop, frequency);
        if (seconds > 0.0) {
            // Interruptions only lengthen a run, so the highest rate is the least disturbed one.
            best = std::max(best, static_cast<double>(links) / seconds);
        }
    }
    return best;
#else
    static_cast<void>(additions);
    static_cast<void>(runs);
    return 0.0;
#endif
}

}  // namespace simdspeed
