#include "kernels/sse2/integer_arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

using test::Phase;
using test::run_passes;

constexpr std::uint64_t ALL_ONES = ~std::uint64_t{0};
constexpr std::uint32_t MAX32 = 0xFFFFFFFFu;

using QuadwordCase = test::OperationCase<std::uint64_t>;

class QuadwordRows : public ::testing::TestWithParam<QuadwordCase> {};

TEST_P(QuadwordRows, WrapInBothPhases) { test::expect_case_in_both_phases(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, QuadwordRows,
                         ::testing::Values(QuadwordCase{"Paddq", run_passes<Paddq>, {ALL_ONES, 5}, {1, 7}, {0, 12}},
                                           QuadwordCase{"Psubq", run_passes<Psubq>, {0, 5}, {1, 7},
                                                        {ALL_ONES, ALL_ONES - 1}}),
                         test::case_name<std::uint64_t>);

TEST(PmuludqRow, PackedStepMultipliesElementsZeroAndTwoIntoSixtyFourBitProducts) {
    const std::vector<std::uint32_t> b = {MAX32, 9, 3, 11};
    const auto result = run_passes<Pmuludq>(Phase::packed, {MAX32, 5, 2, 7}, b);
    // (2^32 - 1)^2 = 2^64 - 2^33 + 1: low half 1, high half 2^32 - 2.
    EXPECT_EQ(result.a, (std::vector<std::uint32_t>{1, MAX32 - 1, 6, 0}));
    EXPECT_EQ(result.b, b);
}

TEST(PmuludqRow, ScalarStepsKeepLowHalvesAndTheLastTwoStayInsideTheBuffers) {
    // Steps 0 and 1 multiply elements 0 and 2, then 1 and 3; the last two steps,
    // whose second element would lie past the end, multiply only 2, then 3.
    const std::vector<std::uint32_t> b = {MAX32, 9, 3, 11};
    const auto result = run_passes<Pmuludq>(Phase::scalar, {MAX32, 5, 2, 7}, b);
    EXPECT_EQ(result.a, (std::vector<std::uint32_t>{1, 45, 18, 847}));
    EXPECT_EQ(result.b, b);

    // In a longer buffer every element from index 2 on is multiplied twice a pass.
    const auto longer = run_passes<Pmuludq>(Phase::scalar, std::vector<std::uint32_t>(12, 1),
                                            std::vector<std::uint32_t>(12, 0x10001));
    EXPECT_EQ(longer.a[0], 0x10001u);
    EXPECT_EQ(longer.a[1], 0x10001u);
    for (std::size_t i = 2; i < 12; ++i) {
        EXPECT_EQ(longer.a[i], 0x20001u) << "element " << i;  // 0x10001^2 mod 2^32
    }
}

}  // namespace
}  // namespace simdspeed
