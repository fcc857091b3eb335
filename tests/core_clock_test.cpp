#include "driver/core_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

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

TEST(CoreClock, EstimateTakesWellUnderASecond) {
    const auto start = std::chrono::steady_clock::now();
    estimate_core_hz();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

}  // namespace
}  // namespace simdspeed
