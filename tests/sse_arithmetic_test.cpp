#include "kernels/sse/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "test_buffers.h"

namespace simdspeed {
namespace {

using test::Phase;
using test::run_passes;

constexpr Phase BOTH_PHASES[] = {Phase::packed, Phase::scalar};

template <class Row>
void expect_six_op_two(float expected) {
    for (Phase phase : BOTH_PHASES) {
        SCOPED_TRACE(phase == Phase::packed ? "packed" : "scalar");
        const auto result = run_passes<Row>(phase, std::vector<float>(8, 6.0f), std::vector<float>(8, 2.0f));
        EXPECT_EQ(result.a, std::vector<float>(8, expected));
        EXPECT_EQ(result.b, std::vector<float>(8, 2.0f)) << "B is only read";
    }
}

TEST(SingleArithmeticRows, SixOpTwoWithAAsLeftOperandInBothPhases) {
    expect_six_op_two<Addps>(8.0f);
    expect_six_op_two<Subps>(4.0f);
    expect_six_op_two<Mulps>(12.0f);
    expect_six_op_two<Divps>(3.0f);
}

template <class Row>
void expect_phases_agree() {
    const std::vector<float> a = test::random_elements<float>(64, 1);
    const std::vector<float> b = test::random_elements<float>(64, 2);
    const auto packed = run_passes<Row>(Phase::packed, a, b, 3);
    const auto scalar = run_passes<Row>(Phase::scalar, a, b, 3);
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(test::bits_as<std::uint32_t>(packed.a[i]), test::bits_as<std::uint32_t>(scalar.a[i]))
            << "element " << i;
    }
}

TEST(SingleArithmeticRows, PackedAndScalarPassesComputeTheSameBitsOnRawPatterns) {
    expect_phases_agree<Addps>();
    expect_phases_agree<Subps>();
    expect_phases_agree<Mulps>();
    expect_phases_agree<Divps>();
}

TEST(SingleArithmeticRows, SpecialValuesAreStoredAndFlowIntoLaterPasses) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();
    for (Phase phase : BOTH_PHASES) {
        SCOPED_TRACE(phase == Phase::packed ? "packed" : "scalar");
        const auto divided = run_passes<Divps>(phase, {1.0f, -1.0f, 0.0f, nan}, {0.0f, 0.0f, 0.0f, 1.0f});
        EXPECT_EQ(divided.a[0], inf);
        EXPECT_EQ(divided.a[1], -inf);
        EXPECT_TRUE(std::isnan(divided.a[2]));
        EXPECT_TRUE(std::isnan(divided.a[3]));

        // Passes compound: A + 1000 B, the NaN stays, the denormal doubles each pass.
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
