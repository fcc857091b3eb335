// Telling a benchmark whose repetitions run in two modes from one whose
// repetitions only scatter, on synthetic samples.

#include "companion/modes.h"

#include <gtest/gtest.h>

#include <vector>

namespace simdspeed {
namespace {

struct ModesCase {
    const char* name;
    std::vector<double> samples;
    bool split;
    double low = 0.0;
    double high = 0.0;
    std::size_t low_count = 0;
    std::size_t high_count = 0;
};

TEST(TwoModes, ASplitIsTwoClustersApartWiderThanEitherNotNoiseNorALoneOutlier) {
    const ModesCase cases[] = {
        // One cluster with noise, a few percent either way.
        {"Noise", {1.00, 1.03, 0.98, 1.01, 0.99, 1.02, 0.97, 1.00, 1.04, 0.99}, false},
        // MULPS's two modes: about 1.08 and about 1.40 cycles per element.
        {"TwoModes", {1.08, 1.40, 1.07, 1.41, 1.09, 1.08, 1.39, 1.40, 1.08, 1.07}, true, 1.08, 1.40, 6, 4},
        // A repetition a neighbour slowed down is one sample, not a mode.
        {"OneOutlier", {1.00, 1.01, 0.99, 1.00, 1.02, 0.99, 1.01, 1.00, 1.00, 1.60}, false},
        // Two clusters too close to be told from noise.
        {"CloseClusters", {1.00, 1.00, 1.01, 1.00, 1.01, 1.04, 1.05, 1.04, 1.05, 1.04}, false},
        // A gap no wider than the clusters' own spread.
        {"WideClusters", {1.00, 1.10, 1.20, 1.30, 1.40, 1.55, 1.65, 1.75, 1.85, 1.95}, false},
        {"TooFewRepetitions", {1.0, 1.4, 1.0}, false},
        {"TwoAndTwo", {1.0, 1.4, 1.0, 1.4}, true, 1.0, 1.4, 2, 2},
    };
    for (const ModesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Modes modes = two_modes(c.samples);
        EXPECT_EQ(modes.split, c.split);
        if (c.split) {
            EXPECT_DOUBLE_EQ(modes.low, c.low);
            EXPECT_DOUBLE_EQ(modes.high, c.high);
            EXPECT_EQ(modes.low_count, c.low_count);
            EXPECT_EQ(modes.high_count, c.high_count);
        }
    }
}

}  // namespace
}  // namespace simdspeed
