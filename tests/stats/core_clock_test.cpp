#include "stats/machine/core_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace simdspeed {
namespace {

TEST(CoreClock, TheChainMakesItsAdditionsRoundedUpToWholeIterations) {
    EXPECT_EQ(dependent_additions(0), 0u);
    EXPECT_EQ(dependent_additions(16), 16u);
    EXPECT_EQ(dependent_additions(17), 32u);
    EXPECT_EQ(dependent_additions(1000000), 1000000u);
}

// The chain's clock, against the same chain timed by the standard library's
// steady clock: the estimate is as good as the timer behind it, and its figure
// is the chain's additions per second, not the timer's counts. Both are the best
// of runs taken in turn, so that a neighbour's load falls on both alike; a shared
// machine still moves one against the other by tens of percent, a wrong timer or
// count by a factor of 16 or 1000.
TEST(CoreClock, EstimateIsTheChainsAdditionsPerSecondOfTheSteadyClock) {
    constexpr std::uint64_t additions = std::uint64_t{1} << 24;
    double estimate = 0.0;
    double steady = 0.0;
    for (int run = 0; run < 7; ++run) {
        estimate = std::max(estimate, estimate_core_hz(additions, 1));
        const auto start = std::chrono::steady_clock::now();
        dependent_additions(additions);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        steady = std::max(steady, additions / seconds);
    }
    ASSERT_GT(estimate, 0.5e9);
    ASSERT_LT(estimate, 10e9);
    EXPECT_GT(estimate / steady, 1.0 / 1.5) << estimate << " Hz against " << steady << " Hz";
    EXPECT_LT(estimate / steady, 1.5) << estimate << " Hz against " << steady << " Hz";
}

// The median is the estimate; chains the timer could not see (a rate of 0) are
// not counted, so that they neither pull the median down nor pose as the lowest.
TEST(CoreClock, ChainsAreSummarisedByTheirMedianBestAndLowest) {
    struct Case {
        std::vector<double> rates;
        double median, best, lowest;
        int chains;
    };
    const Case cases[] = {
        {{}, 0.0, 0.0, 0.0, 0},
        {{0.0, -1.0}, 0.0, 0.0, 0.0, 0},
        {{4.0e9}, 4.0e9, 4.0e9, 4.0e9, 1},
        {{4.3e9, 3.9e9, 4.1e9}, 4.1e9, 4.3e9, 3.9e9, 3},
        {{4.0e9, 4.4e9, 4.2e9, 3.0e9}, 4.1e9, 4.4e9, 3.0e9, 4},
        {{4.2e9, 0.0, 4.0e9, 1.0e9, 4.1e9}, 4.05e9, 4.2e9, 1.0e9, 4},
    };
    for (const Case& c : cases) {
        const CoreClock clock = summarise_chains(c.rates);
        EXPECT_DOUBLE_EQ(clock.median, c.median) << c.rates.size() << " rates";
        EXPECT_DOUBLE_EQ(clock.best, c.best) << c.rates.size() << " rates";
        EXPECT_DOUBLE_EQ(clock.lowest, c.lowest) << c.rates.size() << " rates";
        EXPECT_EQ(clock.chains, c.chains) << c.rates.size() << " rates";
    }
}

// The measured clock is ordered, counts every chain it timed, and its median is
// the estimate's figure in kind: within the range of the chains.
TEST(CoreClock, MeasuredChainsSpanTheirMedian) {
    const CoreClock clock = measure_core_clock(std::uint64_t{1} << 20, 9, 0.005);
    EXPECT_EQ(clock.chains, 9);
    EXPECT_GT(clock.lowest, 0.5e9);
    EXPECT_LE(clock.lowest, clock.median);
    EXPECT_LE(clock.median, clock.best);
    EXPECT_LT(clock.best, 10e9);
}

TEST(CoreClock, EstimateTakesWellUnderASecond) {
    const auto start = std::chrono::steady_clock::now();
    estimate_core_hz();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

}  // namespace
}  // namespace simdspeed
