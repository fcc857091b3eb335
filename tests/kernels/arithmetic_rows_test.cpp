// The single- and double-precision arithmetic rows: A op= B, in both phases alike.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "kernels/sse/arithmetic.h"
#include "kernels/sse2/double_arithmetic.h"
#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

using test::run_passes;

// Checks the packed arithmetic rows of both precisions on small arrays with known results.
// six_two_cases() builds the ordinary cases and joined() appends those with infinities, NaNs and
// denormals, whose values come from Special. Each precision has its own parameterised suite, whose
// one test hands the case to test::expect_case_in_both_phases. A case lists its name, passes
// function, A, B and the expected A, with a pass count at the end where passes compound.
template <class T>
struct Special {
    static constexpr T inf = std::numeric_limits<T>::infinity();
    static constexpr T nan = std::numeric_limits<T>::quiet_NaN();
    // The smallest positive value of the type. Small multiples of it are exact, so a sum such as
    // 1001 times it can be compared exactly, and flushing denormals to zero would show.
    static constexpr T denormal = std::numeric_limits<T>::denorm_min();
};

// A is the left operand and receives the result: 6 op 2 over two blocks.
template <class T, class Add, class Sub, class Mul, class Div>
std::vector<test::OperationCase<T>> six_two_cases(const char* add, const char* sub, const char* mul, const char* div) {
    // 32 bytes are two 16-byte blocks: 8 floats or 4 doubles.
    const std::size_t n = 32 / sizeof(T);
    const std::vector<T> six(n, T(6));
    const std::vector<T> two(n, T(2));
    // The four results differ, so one operation cannot pass for another. Swapped operands would
    // show too: 2 - 6 is -4, not 4.
    return {{add, run_passes<Add>, six, two, std::vector<T>(n, T(8))},
            {sub, run_passes<Sub>, six, two, std::vector<T>(n, T(4))},
            {mul, run_passes<Mul>, six, two, std::vector<T>(n, T(12))},
            {div, run_passes<Div>, six, two, std::vector<T>(n, T(3))}};
}

template <class T>
std::vector<test::OperationCase<T>> joined(std::vector<test::OperationCase<T>> first,
                                           const std::vector<test::OperationCase<T>>& second) {
    // first was taken by value, so the caller's vector is not changed by the appending.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

using Float = Special<float>;
using SingleCase = test::OperationCase<float>;

class SingleArithmeticRows : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleArithmeticRows, LeaveAOpBInABothPhasesAlike) { test::expect_case_in_both_phases(GetParam()); }

// In the compounding case 1.5 + 1000 * 0.25 gives 251.5. In the product case the second of three
// passes would reach 1e60 and 1e-60, beyond a float's range at either end, which leaves infinity
// and zero; zero times infinity is NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleArithmeticRows,
    ::testing::ValuesIn(joined(
        six_two_cases<float, Addps, Subps, Mulps, Divps>("AddpsSixTwo", "SubpsSixTwo", "MulpsSixTwo", "DivpsSixTwo"),
        {
            // Special values are stored and flow into later passes.
            {"DivpsByZero", run_passes<Divps>, {1.0f, -1.0f, 0.0f, Float::nan}, {0.0f, 0.0f, 0.0f, 1.0f},
             {Float::inf, -Float::inf, Float::nan, Float::nan}},
            // A + 1000 B: the NaN stays, the denormal grows by one each pass.
            {"AddpsCompoundsOverThePasses", run_passes<Addps>, {1.5f, Float::nan, Float::denormal, Float::inf},
             {0.25f, 1.0f, Float::denormal, -1.0f}, {251.5f, Float::nan, 1001 * Float::denormal, Float::inf}, 1000},
            {"MulpsOverflowsAndUnderflows", run_passes<Mulps>, {1.0f, 1.0f, 0.0f, 3.0f},
             {1e30f, 1e-30f, Float::inf, 1.0f}, {Float::inf, 0.0f, Float::nan, 3.0f}, 3},
        })),
    test::case_name<float>);

using Double = Special<double>;
using DoubleCase = test::OperationCase<double>;

class DoubleArithmeticRows : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleArithmeticRows, LeaveAOpBInABothPhasesAlike) { test::expect_case_in_both_phases(GetParam()); }

// Two doubles fill one block. Dividing by minus zero flips the sign of the infinity, so 3 / -0 is
// negative. The NaN cases run five passes to show that a NaN, once stored in A, is not replaced by
// a number later.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleArithmeticRows,
    ::testing::ValuesIn(joined(
        six_two_cases<double, Addpd, Subpd, Mulpd, Divpd>("AddpdSixTwo", "SubpdSixTwo", "MulpdSixTwo", "DivpdSixTwo"),
        {
            // Passes compound, and denormals are used as they are.
            {"AddpdCompoundsOverThePasses", run_passes<Addpd>, {1.5, Double::denormal}, {0.25, Double::denormal},
             {251.5, 1001 * Double::denormal}, 1000},
            {"AddpdDenormals", run_passes<Addpd>, {Double::denormal, 0.0}, {Double::denormal, 0.0},
             {2 * Double::denormal, 0.0}},
            {"DivpdByZero", run_passes<Divpd>, {3.0, -3.0}, {0.0, 0.0}, {Double::inf, -Double::inf}},
            {"DivpdByMinusZero", run_passes<Divpd>, {3.0, -3.0}, {-0.0, -0.0}, {-Double::inf, Double::inf}},
            // NaNs that arise or are given stay NaNs through later passes.
            {"DivpdNans", run_passes<Divpd>, {0.0, Double::nan}, {0.0, 2.0}, {Double::nan, Double::nan}, 5},
            {"SubpdNans", run_passes<Subpd>, {Double::inf, 1.0}, {Double::inf, Double::nan},
             {Double::nan, Double::nan}, 5},
            {"MulpdNans", run_passes<Mulpd>, {0.0, 1.0}, {Double::inf, 1.0}, {Double::nan, 1.0}, 5},
        })),
    test::case_name<double>);

}  // namespace
}  // namespace simdspeed
