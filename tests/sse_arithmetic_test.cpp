#include "kernels/sse/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "row_testing.h"

namespace simdspeed {
namespace {

using test::BOTH_PHASES;
using test::expect_both_phases;
using test::run_passes;

TEST(SingleArithmeticRows, SixOpTwoWithAAsLeftOperandInBothPhases) {
    const std::vector<float> six(8, 6.0f);
    const std::vector<float> two(8, 2.0f);
    expect_both_phases<Addps>(six, two, std::vector<float>(8, 8.0f));
    expect_both_phases<Subps>(six, two, std::vector<float>(8, 4.0f));
    expect_both_phases<Mulps>(six, two, std::vector<float>(8, 12.0f));
    expect_both_phases<Divps>(six, two, std::vector<float>(8, 3.0f));
}

TEST(SingleArithmeticRows, PackedAndScalarPassesComputeTheSameBitsOnRawPatterns) {
    test::expect_phases_agree<Addps>();
    test::expect_phases_agree<Subps>();
    test::expect_phases_agree<Mulps>();
    test::expect_phases_agree<Divps>();
}

TEST(SingleArithmeticRows, SpecialValuesAreStoredAndFlowIntoLaterPasses) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    for (test::Phase phase : BOTH_PHASES) {
        SCOPED_TRACE(test::name_of(phase));
        const auto divided = run_passes<Divps>(phase, {1.0f, -1.0f, 0.0f, nan}, {0.0f, 0.0f, 0.0f, 1.0f});
        EXPECT_EQ(divided.a[0], inf);
        EXPECT_EQ(divided.a[1], -inf);
        EXPECT_TRUE(std::isnan(divided.a[2]));
        EXPECT_TRUE(std::isnan(divided.a[3]));

        // Passes compound: A + 1000 B, the NaN stays, the denormal grows by one each pass.
        const auto added = run_passes<Addps>(phase, {1.5f, nan, denormal, inf},
                                             {0.25f, 1.0f, denormal, -1.0f}, 1000);
        EXPECT_EQ(added.a[0], 251.5f);
        EXPECT_TRUE(std::isnan(added.a[1]));
        EXPECT_EQ(added.a[2], 1001 * denormal);
        EXPECT_EQ(added.a[3], inf);

        const auto multiplied = run_passes<Mulps>(phase, {1.0f, 1.0f, 0.0f, 3.0f},
                                                  {1e30f, 1e-30f, inf, 1.0f}, 3);
        EXPECT_EQ(multiplied.a[0], inf);
        EXPECT_EQ(multiplied.a[1], 0.0f);
        EXPECT_TRUE(std::isnan(multiplied.a[2]));
        EXPECT_EQ(multiplied.a[3], 3.0f);
    }
}

}  // namespace
}  // namespace simdspeed
