/*
 * Checks the reciprocal, reciprocal square root and square root rows, whose phases do not all
 * promise the same result. The scalar phases and fast_reciprocal_sqrt are held to exact values, by
 * bit pattern where a sign of zero or a last bit matters. The packed reciprocal and reciprocal
 * square root are approximations and get a relative tolerance, while the packed square root must
 * match the scalar one bit for bit.
 */
#include "kernels/sse/reciprocal_sqrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

using test::bits_as;
using test::BOTH_PHASES;
using test::Phase;
using test::run_passes;
const float inf = std::numeric_limits<float>::infinity();

struct RsqrtCase {
    float x;
    std::uint32_t pattern;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RsqrtCase; without it a failure would show the raw bytes of the case.
void PrintTo(const RsqrtCase& c, std::ostream* out) { *out << c.x; }

class FastReciprocalSqrt : public ::testing::TestWithParam<RsqrtCase> {};

TEST_P(FastReciprocalSqrt, GivesTheExactPatternOfItsOrderOfOperations) {
    EXPECT_EQ(bits_as<std::uint32_t>(fast_reciprocal_sqrt(GetParam().x)), GetParam().pattern);
}

// Powers of four come out exact, such as 4.0f to 0x3F000000, which is 0.5f. The others keep the
// error of the approximation: 100.0f gives 0x3DCCCBD5, a little below 0.1f at 0x3DCCCCCD, so a
// reordered calculation that is equal on paper can fail here.
INSTANTIATE_TEST_SUITE_P(Values, FastReciprocalSqrt,
                         ::testing::Values(RsqrtCase{1.0f, 0x3F800000}, RsqrtCase{4.0f, 0x3F000000},
                                           RsqrtCase{0.25f, 0x40000000}, RsqrtCase{16.0f, 0x3E800000},
                                           RsqrtCase{2.0f, 0x3F3504C3}, RsqrtCase{100.0f, 0x3DCCCBD5},
                                           RsqrtCase{10.0f, 0x3EA1E68B}));

TEST(FastReciprocalSqrt, TreatsNoArgumentApartAndWrapsAboveTheGuessBase) {
    // The rows' scalar phase is exactly this function applied to each element.
    const std::vector<float> inputs = test::random_elements<float>(16);
    const auto result = run_passes<Rsqrtps>(Phase::scalar, inputs);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(bits_as<std::uint32_t>(result.a[i]), bits_as<std::uint32_t>(fast_reciprocal_sqrt(inputs[i])));
    }
    // Patterns above 0xBE800000 wrap to a huge or infinite guess, which the steps
    // carry to +infinity.
    EXPECT_EQ(fast_reciprocal_sqrt(-inf), inf);
    // The pattern of -1.0f is 0xBF800000, also above the limit, so a finite negative input gives
    // +infinity and not the NaN that 1 / sqrt(x) would.
    EXPECT_EQ(fast_reciprocal_sqrt(-1.0f), inf);
    EXPECT_TRUE(std::isnan(fast_reciprocal_sqrt(std::numeric_limits<float>::quiet_NaN())));
}

TEST(RcppsRow, ScalarPhaseDividesExactlyAndPackedPhaseApproximates) {
    const auto once = run_passes<Rcpps>(Phase::scalar, {4.0f, 0.0f, -0.0f, inf, -inf, 3.0f, 1.0f, 0.5f});
    EXPECT_EQ(once.a[0], 0.25f);
    EXPECT_EQ(once.a[1], inf);
    EXPECT_EQ(once.a[2], -inf);
    // 1 / inf is +0 and 1 / -inf is -0. They are equal as floats, so only their patterns tell them
    // apart.
    EXPECT_EQ(bits_as<std::uint32_t>(once.a[3]), 0x00000000u);
    EXPECT_EQ(bits_as<std::uint32_t>(once.a[4]), 0x80000000u);
    EXPECT_EQ(once.a[5], 1.0f / 3.0f);
    // A second pass takes the reciprocal of the first one's result: 4 goes to 0.25 and back to 4,
    // and 0 goes to infinity and back to 0.
    const auto twice = run_passes<Rcpps>(Phase::scalar, {4.0f, 0.0f, 3.0f, 0.5f}, {}, 2);
    EXPECT_EQ(twice.a[0], 4.0f);
    EXPECT_EQ(twice.a[1], 0.0f);
    EXPECT_EQ(twice.a[3], 0.5f);

    const auto packed = run_passes<Rcpps>(Phase::packed, {4.0f, 3.0f, 10.0f, -7.0f});
    const float exact[] = {0.25f, 1.0f / 3.0f, 0.1f, -1.0f / 7.0f};
    for (int i = 0; i < 4; ++i) {
        // The bound is relative, 1.5 / 4096 of the exact value. The fabs keeps it positive for
        // -1/7, since a negative tolerance could never be met.
        EXPECT_NEAR(packed.a[i], exact[i], std::fabs(exact[i]) * 1.5f / 4096.0f);
    }
}

TEST(RsqrtpsRow, PackedPhaseApproximatesTheReciprocalSquareRoot) {
    const auto packed = run_passes<Rsqrtps>(Phase::packed, {4.0f, 2.0f, 100.0f, 0.25f});
    const float exact[] = {0.5f, 0.70710678f, 0.1f, 2.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(packed.a[i], exact[i], exact[i] * 1.5f / 4096.0f);
    }
}

TEST(SqrtpsRow, BothPhasesRoundAlikeNegativesBecomeNanAndMinusZeroStays) {
    for (Phase phase : BOTH_PHASES) {
        SCOPED_TRACE(test::name_of(phase));
        // Two passes take 16 to 4 and then 2; the NaN from -4 stays NaN through the second pass,
        // and -0 keeps its sign through both.
        const auto result = run_passes<Sqrtps>(phase, {16.0f, -4.0f, -0.0f, 2.0f}, {}, 2);
        EXPECT_EQ(result.a[0], 2.0f);
        EXPECT_TRUE(std::isnan(result.a[1]));
        EXPECT_EQ(bits_as<std::uint32_t>(result.a[2]), 0x80000000u);
        EXPECT_EQ(result.a[3], std::sqrt(std::sqrt(2.0f)));
    }
    std::vector<float> positive = test::random_elements<float>(64);
    for (float& value : positive) {
        // Dropping the sign keeps negative inputs from turning into NaNs in the pattern comparison
        // below.
        value = std::fabs(value);
    }
    EXPECT_EQ(test::patterns_of(run_passes<Sqrtps>(Phase::packed, positive, {}, 3).a),
              test::patterns_of(run_passes<Sqrtps>(Phase::scalar, positive, {}, 3).a));
}

}  // namespace
}  // namespace simdspeed
