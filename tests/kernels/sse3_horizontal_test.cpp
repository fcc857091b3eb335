// Built with SSE3 enabled, like the rows it tests; skipped where SSE3 is absent.

#include "kernels/sse3/horizontal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "catalogue/cpu_features.h"
#include "tests/kernels/row_testing.h"

namespace simdspeed {
namespace {

using test::Phase;
using test::run_passes;

// Each test of the rows uses this fixture, because a skip in SetUp keeps the test's body, and so
// the SSE3 instructions of the packed steps, from running.
class HorizontalRows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!detect_cpu_features().has_sse3) {
            GTEST_SKIP() << "this processor does not report SSE3";
        }
    }
};

TEST_F(HorizontalRows, PackedStepsTakeLanesFromAThenBAndNeverWriteB) {
    const std::vector<float> b4 = {10, 20, 30, 40};
    // The low half of the result comes from A (1 + 2, 3 + 4), the high half from B (10 + 20, 30 +
    // 40).
    auto packed = run_passes<Haddps>(Phase::packed, {1, 2, 3, 4}, b4);
    EXPECT_EQ(packed.a, (std::vector<float>{3, 7, 30, 70}));
    EXPECT_EQ(packed.b, b4);
    // The higher lane of a pair is subtracted from the lower, 1 - 2, so the order of operands
    // shows in the sign.
    packed = run_passes<Hsubps>(Phase::packed, {1, 2, 3, 4}, b4);
    EXPECT_EQ(packed.a, (std::vector<float>{-1, -1, -10, -10}));
    EXPECT_EQ(packed.b, b4);

    // With two lanes each buffer gives one pair: 1 + 2 from A, then 10 + 20 from B.
    const std::vector<double> b2 = {10, 20};
    auto packed_double = run_passes<Haddpd>(Phase::packed, {1, 2}, b2);
    EXPECT_EQ(packed_double.a, (std::vector<double>{3, 30}));
    EXPECT_EQ(packed_double.b, b2);
    packed_double = run_passes<Hsubpd>(Phase::packed, {1, 2}, b2);
    EXPECT_EQ(packed_double.a, (std::vector<double>{-1, -10}));
    EXPECT_EQ(packed_double.b, b2);
}

// One scalar step at k = 0, then one at k = 2 on buffers that begin
// (1, 2, 3, 4, 5, 6) and (10, 20, 30, 40, 50, 60).
struct OverlappingStepsCase {
    const char* name;
    // A step works relative to the pointers it is given, so the test chooses k by moving both.
    void (*step)(float* a, float* b);
    // The second step starts from what the first one left; B is compared only after the first.
    std::vector<float> a_after_first, b_after_first, a_after_second;
};

TEST_F(HorizontalRows, SinglePrecisionScalarStepsOverlapAndUpdateBothBuffers) {
    const OverlappingStepsCase cases[] = {
        {"HADDPS", Haddps::scalar_step, {3, 2, 7, 4, 5, 6}, {30, 20, 70, 40, 50, 60}, {3, 2, 11, 4, 11, 6}},
        {"HSUBPS", Hsubps::scalar_step, {-1, 2, -1, 4, 5, 6}, {-10, 20, -10, 40, 50, 60}, {-1, 2, -5, 4, -1, 6}},
    };
    for (const OverlappingStepsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> a = {1, 2, 3, 4, 5, 6};
        std::vector<float> b = {10, 20, 30, 40, 50, 60};
        // Each step writes the first element of two pairs: a[0] = 1 + 2 and a[2] = 3 + 4, with the
        // odd elements left alone.
        c.step(a.data(), b.data());
        EXPECT_EQ(a, c.a_after_first);
        EXPECT_EQ(b, c.b_after_first);
        // Element 2 is combined again, from its updated value: 7 + 4 = 11 for the sum, -1 - 4 = -5
        // for the difference. Starting from the original 3 would give 7 and -1 instead.
        c.step(a.data() + 2, b.data() + 2);
        EXPECT_EQ(a, c.a_after_second);
    }
}

TEST_F(HorizontalRows, ScalarPassesStayInsideTheBuffersAtTheLastStep) {
    // A whole pass over exactly-sized buffers: the last step (k = 4) updates only
    // its first pair, since its second pair would lie past the end.
    const auto added = run_passes<Haddps>(Phase::scalar, {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60});
    // Element 4 is written at k = 2 (5 + 6 = 11) and again at k = 4 (11 + 6 = 17); B follows the
    // same path to 110 and 170.
    EXPECT_EQ(added.a, (std::vector<float>{3, 2, 11, 4, 17, 6}));
    EXPECT_EQ(added.b, (std::vector<float>{30, 20, 110, 40, 170, 60}));
    const auto subtracted = run_passes<Hsubps>(Phase::scalar, {1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60});
    EXPECT_EQ(subtracted.a, (std::vector<float>{-1, 2, -5, 4, -7, 6}));
}

TEST_F(HorizontalRows, DoublePrecisionScalarStepsDoNotOverlap) {
    // Each pair is combined once a pass, so element 2 is 3 + 4 = 7, with no second addition of 4.
    auto result = run_passes<Haddpd>(Phase::scalar, {1, 2, 3, 4}, {10, 20, 30, 40});
    EXPECT_EQ(result.a, (std::vector<double>{3, 2, 7, 4}));
    EXPECT_EQ(result.b, (std::vector<double>{30, 20, 70, 40}));
    result = run_passes<Hsubpd>(Phase::scalar, {1, 2, 3, 4}, {10, 20, 30, 40});
    EXPECT_EQ(result.a, (std::vector<double>{-1, 2, -1, 4}));
    EXPECT_EQ(result.b, (std::vector<double>{-10, 20, -10, 40}));
}

TEST_F(HorizontalRows, NansInfinitiesAndOverflowFlowOn) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    for (Phase phase : test::BOTH_PHASES) {
        SCOPED_TRACE(test::name_of(phase));
        const std::vector<float> a = {nan, 1, big, big, 1, 2, 3, 4};
        const std::vector<float> b = {1, 2, 3, 4, 5, 6, 7, 8};
        const auto overflowed = run_passes<Haddps>(phase, a, b);
        // The packed step puts the sum of lanes 2 and 3 in lane 1, the scalar step in element 2.
        // There the overlapping step adds big once more, which leaves infinity as it is.
        EXPECT_EQ(overflowed.a[phase == Phase::packed ? 1 : 2], inf);  // big + big
        EXPECT_TRUE(std::isnan(run_passes<Haddps>(phase, a, b, 3).a[0]));
        // The first pass makes a NaN of inf - inf in element 0; the two later passes must carry it
        // on.
        const auto subtracted = run_passes<Hsubps>(phase, {inf, inf, 1, 1, 1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, 3);
        EXPECT_TRUE(std::isnan(subtracted.a[0]));
        const auto doubled = run_passes<Hsubpd>(phase, {std::numeric_limits<double>::infinity(),
                                                        std::numeric_limits<double>::infinity()},
                                                {1, 2}, 3);
        EXPECT_TRUE(std::isnan(doubled.a[0]));
    }
}

}  // namespace
}  // namespace simdspeed
