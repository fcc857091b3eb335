/*
 * Checks that a Psadbw pass replaces each 8-byte half of A with the sum of that half's absolute
 * byte differences from B, in both phases.
 */
#include "kernels/sse/sum_of_absolute_differences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

using test::BOTH_PHASES;
using test::Phase;
using test::run_passes;

TEST(PsadbwRow, BothPhasesStoreEachHalfsSumOfAbsoluteDifferencesAsItsWord) {
    std::vector<std::uint8_t> a(16);
    std::vector<std::uint8_t> b(16);
    // Here |a[i] - b[i]| is |2i - 15|: 15, 13, ... 1 in the first half and 1, 3, ... 15 in the
    // second, 64 each.
    for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<std::uint8_t>(i + 1);
        b[i] = static_cast<std::uint8_t>(16 - i);
    }
    a[0] = 255;  // |255 - 16| instead of |1 - 16|: the first sum becomes 64 - 15 + 239
    for (Phase phase : BOTH_PHASES) {
        SCOPED_TRACE(test::name_of(phase));
        const auto result = run_passes<Psadbw>(phase, a, b);
        std::uint64_t words[2];
        std::memcpy(words, result.a.data(), sizeof(words));
        // 288 does not fit in a byte, so a sum kept in eight bits would fail.
        EXPECT_EQ(words[0], 288u);
        EXPECT_EQ(words[1], 64u);
        EXPECT_EQ(result.b, b) << "B is only read";
    }
}

}  // namespace
}  // namespace simdspeed
