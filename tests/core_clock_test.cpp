#include "driver/core_clock.h"

#include <gtest/gtest.h>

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
// is the chain's additions per second, not the timer's counts.
TEST(CoreClock, EstimateIsTheChainsAdditionsPerSecondOfTheSteadyClock) {
    const double estimate = estimate_core_hz();
    ASSERT_GT(estimate, 0.5e9);
    ASSERT_LT(estimate, 10e9);
    constexpr std::uint64_t additions = std::uint64_t{1} << 26;
    double best = 0.0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        dependent_additions(additions);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, additions / seconds);
    }
    EXPECT_NEAR(estimate / best, 1.0, 0.15) << estimate << " Hz against " << best << " Hz";
}

TEST(CoreClock, EstimateTakesWellUnderASecond) {
    const auto start = std::chrono::steady_clock::now();
    estimate_core_hz();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

}  // namespace
}  // namespace simdspeed
