// The rows whose packed and scalar steps compute the same function: on the
// generator's raw patterns (NaNs, infinities and denormals among them), passes
// of either phase leave the same bits in A.

#include <gtest/gtest.h>

#include "kernels/sse/arithmetic.h"
#include "kernels/sse/bitwise.h"
#include "kernels/sse/sum_of_absolute_differences.h"
#include "kernels/sse2/double_arithmetic.h"
#include "kernels/sse2/integer_arithmetic.h"
#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

template <class Row>
class PhasesAgree : public ::testing::Test {};

using RowsComputingTheSameFunction =
    ::testing::Types<Addps, Subps, Mulps, Divps, Psadbw, Andnps, Andps, Orps, Xorps, Addpd, Subpd, Mulpd, Divpd,
                     Paddq, Psubq>;
TYPED_TEST_SUITE(PhasesAgree, RowsComputingTheSameFunction);

TYPED_TEST(PhasesAgree, OnRawPatternsBitForBit) {
    using Element = typename TypeParam::Element;
    const std::size_t count = 256 / sizeof(Element);  // 16 blocks
    const auto a = test::random_elements<Element>(count, 1);
    const auto b = test::random_elements<Element>(count, 2);
    for (int passes : {1, 3}) {
        EXPECT_EQ(test::patterns_of(test::run_passes<TypeParam>(test::Phase::packed, a, b, passes).a),
                  test::patterns_of(test::run_passes<TypeParam>(test::Phase::scalar, a, b, passes).a))
            << passes << " passes";
    }
}

}  // namespace
}  // namespace simdspeed
