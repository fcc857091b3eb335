/*
 * Checks the SSE2 packed-double add, subtract, multiply and divide rows on small buffers against
 * fixed expected values. Each table entry names a row and gives its starting A and B, the A
 * expected afterwards and, where it matters, a pass count. The single parameterised test hands
 * each entry to the shared helper, so a new check is one more entry.
 */
#include "kernels/sse2/double_arithmetic.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "row_testing.h"

namespace simdspeed {
namespace {

using test::run_passes;
using Case = test::OperationCase<double>;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
// The smallest positive double: flushing to zero would lose it, while whole multiples such as 2
// and 1001 times it stay exact.
const double denormal = std::numeric_limits<double>::denorm_min();
const std::vector<double> six(4, 6.0);
const std::vector<double> two(4, 2.0);

class DoubleArithmeticRows : public ::testing::TestWithParam<Case> {};

TEST_P(DoubleArithmeticRows, LeaveAOpBInABothPhasesAlike) { test::expect_case_in_both_phases(GetParam()); }

// Starting at 1.5 and adding 0.25 a thousand times gives 251.5 with no rounding, so the
// compounding case can expect an exact value.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleArithmeticRows,
    ::testing::Values(
        // A is the left operand and receives the result.
        Case{"AddpdSixTwo", run_passes<Addpd>, six, two, std::vector<double>(4, 8.0)},
        Case{"SubpdSixTwo", run_passes<Subpd>, six, two, std::vector<double>(4, 4.0)},
        Case{"MulpdSixTwo", run_passes<Mulpd>, six, two, std::vector<double>(4, 12.0)},
        Case{"DivpdSixTwo", run_passes<Divpd>, six, two, std::vector<double>(4, 3.0)},
        // Passes compound, and denormals are used as they are.
        Case{"AddpdCompoundsOverThePasses", run_passes<Addpd>, {1.5, denormal}, {0.25, denormal},
             {251.5, 1001 * denormal}, 1000},
        Case{"AddpdDenormals", run_passes<Addpd>, {denormal, 0.0}, {denormal, 0.0}, {2 * denormal, 0.0}},
        Case{"DivpdByZero", run_passes<Divpd>, {3.0, -3.0}, {0.0, 0.0}, {inf, -inf}},
        Case{"DivpdByMinusZero", run_passes<Divpd>, {3.0, -3.0}, {-0.0, -0.0}, {-inf, inf}},
        // NaNs that arise or are given stay NaNs through later passes.
        Case{"DivpdNans", run_passes<Divpd>, {0.0, nan}, {0.0, 2.0}, {nan, nan}, 5},
        Case{"SubpdNans", run_passes<Subpd>, {inf, 1.0}, {inf, nan}, {nan, nan}, 5},
        Case{"MulpdNans", run_passes<Mulpd>, {0.0, 1.0}, {inf, 1.0}, {nan, 1.0}, 5}),
    test::case_name<double>);

}  // namespace
}  // namespace simdspeed
