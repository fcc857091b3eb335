// The companion's one median, which its clock, its split rule, the forms'
// scalar phase and the threads' reference are taken by.

#include "statistics/median.h"

#include <gtest/gtest.h>

#include <vector>

namespace simdspeed {
namespace {

struct MedianCase {
    const char* name;
    std::vector<double> values;
    double median;
};

TEST(Median, IsTheMiddleValueInAnyOrderOrTheMeanOfTheMiddleTwo) {
    const MedianCase cases[] = {
        {"One", {7.0}, 7.0},
        {"OddUnsorted", {3.0, 1.0, 2.0}, 2.0},
        {"EvenUnsorted", {0.060, 0.010, 0.030, 0.020}, 0.025},
        {"NotTheMean", {1.0, 2.0, 100.0}, 2.0},
        {"None", {}, 0.0},
    };
    for (const MedianCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(median_of(c.values), c.median);
    }
}

TEST(Median, OfAPartLeavesTheRestOut) {
    const std::vector<double> values = {1.0, 2.0, 3.0, 40.0, 50.0};
    EXPECT_DOUBLE_EQ(median_of(values.begin(), values.begin() + 3), 2.0);
    EXPECT_DOUBLE_EQ(median_of(values.begin() + 3, values.end()), 45.0);
}

}  // namespace
}  // namespace simdspeed
