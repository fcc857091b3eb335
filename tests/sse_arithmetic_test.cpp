#include "kernels/sse/arithmetic.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "row_testing.h"

namespace simdspeed {
namespace {

using test::run_passes;
using Case = test::OperationCase<float>;

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();
const float denormal = std::numeric_limits<float>::denorm_min();
const std::vector<float> six(8, 6.0f);
const std::vector<float> two(8, 2.0f);

class SingleArithmeticRows : public ::testing::TestWithParam<Case> {};

TEST_P(SingleArithmeticRows, LeaveAOpBInABothPhasesAlike) { test::expect_case_in_both_phases(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleArithmeticRows,
    ::testing::Values(
        // A is the left operand and receives the result.
        Case{"AddpsSixTwo", run_passes<Addps>, six, two, std::vector<float>(8, 8.0f)},
        Case{"SubpsSixTwo", run_passes<Subps>, six, two, std::vector<float>(8, 4.0f)},
        Case{"MulpsSixTwo", run_passes<Mulps>, six, two, std::vector<float>(8, 12.0f)},
        Case{"DivpsSixTwo", run_passes<Divps>, six, two, std::vector<float>(8, 3.0f)},
        // Special values are stored and flow into later passes.
        Case{"DivpsByZero", run_passes<Divps>, {1.0f, -1.0f, 0.0f, nan}, {0.0f, 0.0f, 0.0f, 1.0f},
             {inf, -inf, nan, nan}},
        // A + 1000 B: the NaN stays, the denormal grows by one each pass.
        Case{"AddpsCompoundsOverThePasses", run_passes<Addps>, {1.5f, nan, denormal, inf},
             {0.25f, 1.0f, denormal, -1.0f}, {251.5f, nan, 1001 * denormal, inf}, 1000},
        Case{"MulpsOverflowsAndUnderflows", run_passes<Mulps>, {1.0f, 1.0f, 0.0f, 3.0f},
             {1e30f, 1e-30f, inf, 1.0f}, {inf, 0.0f, nan, 3.0f}, 3}),
    test::case_name<float>);

}  // namespace
}  // namespace simdspeed
