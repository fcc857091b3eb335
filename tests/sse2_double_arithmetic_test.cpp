#include "kernels/sse2/double_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "row_testing.h"

namespace simdspeed {
namespace {

using test::expect_both_phases;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const double denormal = std::numeric_limits<double>::denorm_min();

TEST(DoubleArithmeticRows, AIsTheLeftOperandAndReceivesTheResultInBothPhases) {
    const std::vector<double> six(4, 6.0);
    const std::vector<double> two(4, 2.0);
    expect_both_phases<Addpd>(six, two, std::vector<double>(4, 8.0));
    expect_both_phases<Subpd>(six, two, std::vector<double>(4, 4.0));
    expect_both_phases<Mulpd>(six, two, std::vector<double>(4, 12.0));
    expect_both_phases<Divpd>(six, two, std::vector<double>(4, 3.0));
}

TEST(DoubleArithmeticRows, PassesCompoundAndDenormalsAreUsedAsTheyAre) {
    expect_both_phases<Addpd>({1.5, denormal}, {0.25, denormal}, {251.5, 1001 * denormal}, 1000);
    expect_both_phases<Addpd>({denormal, 0.0}, {denormal, 0.0}, {2 * denormal, 0.0});
    expect_both_phases<Divpd>({3.0, -3.0}, {0.0, 0.0}, {inf, -inf});
    expect_both_phases<Divpd>({3.0, -3.0}, {-0.0, -0.0}, {-inf, inf});
}

TEST(DoubleArithmeticRows, NansArisingOrGivenStayNansThroughLaterPasses) {
    for (test::Phase phase : test::BOTH_PHASES) {
        SCOPED_TRACE(test::name_of(phase));
        const auto divided = test::run_passes<Divpd>(phase, {0.0, nan}, {0.0, 2.0}, 5);
        const auto subtracted = test::run_passes<Subpd>(phase, {inf, 1.0}, {inf, nan}, 5);
        const auto multiplied = test::run_passes<Mulpd>(phase, {0.0, 1.0}, {inf, 1.0}, 5);
        for (double value : {divided.a[0], divided.a[1], subtracted.a[0], subtracted.a[1], multiplied.a[0]}) {
            EXPECT_TRUE(std::isnan(value));
        }
        EXPECT_EQ(multiplied.a[1], 1.0);
    }
}

TEST(DoubleArithmeticRows, PackedAndScalarPassesComputeTheSameBitsOnRawPatterns) {
    test::expect_phases_agree<Addpd>();
    test::expect_phases_agree<Subpd>();
    test::expect_phases_agree<Mulpd>();
    test::expect_phases_agree<Divpd>();
}

}  // namespace
}  // namespace simdspeed
