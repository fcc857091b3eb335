/*
 * Times chains of dependent additions and turns each time into a rate. measure_core_clock first
 * keeps the core busy, then collects one rate per run, and summarise_chains reduces them to
 * median, extremes and count.
 */
#include "stats/machine/core_clock.h"

#include <algorithm>
#include <vector>

#include "statistics/median.h"
#include "harness/dependent_chain.h"
#include "harness/high_resolution_timer.h"

namespace simdspeed {

std::uint64_t dependent_additions(std::uint64_t additions) {
    return run_dependent_chain((additions + CHAIN_LINKS - 1) / CHAIN_LINKS);
}

CoreClock summarise_chains(std::vector<double> rates) {
    // The negated comparison drops NaN as well as zero and negative rates; a NaN would upset the
    // sort inside median_of.
    rates.erase(std::remove_if(rates.begin(), rates.end(), [](double rate) { return !(rate > 0.0); }), rates.end());
    CoreClock clock;
    clock.chains = static_cast<int>(rates.size());
    if (rates.empty()) {
        return clock;
    }
    clock.median = median_of(rates);
    clock.best = *std::max_element(rates.begin(), rates.end());
    clock.lowest = *std::min_element(rates.begin(), rates.end());
    return clock;
}

CoreClock measure_core_clock(std::uint64_t additions, int runs, double warm_up_seconds) {
#if defined(__GNUC__)
    // The same rounding as in dependent_additions, so that the rate divides the additions really
    // run: with 16 links, 100 becomes 112.
    const std::uint64_t links = (additions + CHAIN_LINKS - 1) / CHAIN_LINKS * CHAIN_LINKS;
    const std::int64_t frequency = HighResolutionTimer::frequency();
    const std::int64_t warm_up_start = HighResolutionTimer::now();
    // The time is looked at only between chains, so the warm-up ends with a whole chain.
    while (seconds_between(warm_up_start, HighResolutionTimer::now(), frequency) < warm_up_seconds) {
        dependent_additions(links);
    }
    std::vector<double> rates;
    for (int run = 0; run < runs; ++run) {
        const std::int64_t start = HighResolutionTimer::now();
        dependent_additions(links);
        const std::int64_t stop = HighResolutionTimer::now();
        const double seconds = seconds_between(start, stop, frequency);
        // A chain the timer saw no time pass for gets 0, which summarise_chains leaves out, so
        // `chains` can be less than `runs`.
        rates.push_back(seconds > 0.0 ? static_cast<double>(links) / seconds : 0.0);
    }
    return summarise_chains(rates);
#else
    static_cast<void>(additions);
    static_cast<void>(runs);
    static_cast<void>(warm_up_seconds);
    return {};
#endif
}

double estimate_core_hz(std::uint64_t additions, int runs) { return measure_core_clock(additions, runs).median; }

}  // namespace simdspeed
