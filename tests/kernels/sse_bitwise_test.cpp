/*
 * Checks the bitwise rows on exact bit patterns. One test settles with fixed masks which operand
 * Andnps complements; the other runs each row in both phases from the same two buffers and
 * compares A with a closed form. Each pass works on the A that the pass before it left, so the
 * closed form depends on the number of passes, while B must come out unchanged.
 */
#include "kernels/sse/bitwise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

using test::bits_as;
using test::patterns_of;
using test::Phase;
using test::run_passes;

std::vector<float> repeated(std::uint32_t pattern, std::size_t count) {
    return std::vector<float>(count, bits_as<float>(pattern));
}

// ~0xFFFF0000 & 0xFF00FF00 is 0x0000FF00. Complementing B instead would give 0x00FF0000, so
// swapped operands cannot pass.
TEST(BitwiseRows, AndNotComplementsAAndNeverB) {
    test::expect_case_in_both_phases(test::OperationCase<float>{
        "Andnps", run_passes<Andnps>, repeated(0xFFFF0000, 8), repeated(0xFF00FF00, 8), repeated(0x0000FF00, 8)});
}

// After `passes` passes from A0 with B, as bitwise algebra dictates.
using Expected = std::uint32_t (*)(std::uint32_t a0, std::uint32_t b, int passes);

template <class Row>
void expect_compounding(Expected expected) {
    const std::vector<float> a0 = test::random_elements<float>(32, 1);
    const std::vector<float> b = test::random_elements<float>(32, 2);
    for (int passes : {1, 2, 3, 1000}) {
        const auto packed = run_passes<Row>(Phase::packed, a0, b, passes);
        const auto scalar = run_passes<Row>(Phase::scalar, a0, b, passes);
        for (std::size_t i = 0; i < a0.size(); ++i) {
            // The comparison is on integers because a float comparison would fail on equal NaNs
            // and pass +0 for -0.
            const std::uint32_t want = expected(bits_as<std::uint32_t>(a0[i]), bits_as<std::uint32_t>(b[i]), passes);
            ASSERT_EQ(bits_as<std::uint32_t>(packed.a[i]), want) << passes << " packed passes, element " << i;
            ASSERT_EQ(bits_as<std::uint32_t>(scalar.a[i]), want) << passes << " scalar passes, element " << i;
        }
        EXPECT_EQ(patterns_of(packed.b), patterns_of(b));
        EXPECT_EQ(patterns_of(scalar.b), patterns_of(b));
    }
}

TEST(BitwiseRows, PassesCompoundAlikeInBothPhases) {
    expect_compounding<Xorps>([](std::uint32_t a0, std::uint32_t b, int passes) {
        return passes % 2 == 0 ? a0 : a0 ^ b;
    });
    expect_compounding<Andps>([](std::uint32_t a0, std::uint32_t b, int) { return a0 & b; });
    expect_compounding<Orps>([](std::uint32_t a0, std::uint32_t b, int) { return a0 | b; });
    // The second pass gives ~(~a0 & b) & b, which is a0 & b, and the third gives ~a0 & b again, so
    // the result alternates with the parity of the passes.
    expect_compounding<Andnps>([](std::uint32_t a0, std::uint32_t b, int passes) {
        return passes % 2 == 0 ? a0 & b : ~a0 & b;
    });
}

}  // namespace
}  // namespace simdspeed
