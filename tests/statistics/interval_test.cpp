// The interval meant to hold the next run's median, on the table of samples
// that every program and the chart are tested on (tests/support/interval_cases.json).

#include "statistics/interval.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <vector>

#ifndef SIMDSPEED_INTERVAL_CASES
#error "SIMDSPEED_INTERVAL_CASES names the table of samples"
#endif

namespace simdspeed::intervals {
namespace {

// A file that cannot be opened is reported with its path; parsing the unreadable stream then
// throws, so the calling test fails instead of going on without data.
nlohmann::json table() {
    std::ifstream file(SIMDSPEED_INTERVAL_CASES);
    EXPECT_TRUE(file) << SIMDSPEED_INTERVAL_CASES;
    return nlohmann::json::parse(file);
}

constexpr double TOLERANCE = 1e-12;

TEST(Interval, HoldsTheTablesIntervalForEachCaseAndNoneBelowThreeRepetitions) {
    const nlohmann::json cases = table().at("cases");
    // Without this floor an empty table would skip the loop and pass.
    ASSERT_GE(cases.size(), 8u);
    for (const nlohmann::json& c : cases) {
        SCOPED_TRACE(c.at("case").get<std::string>());
        const std::vector<double> samples = c.at("samples").get<std::vector<double>>();
        const std::optional<Interval> interval = next_run_interval(samples);
        // A null in the table stands for no interval; moving on here keeps the empty optional from
        // being dereferenced below.
        if (c.at("interval").is_null()) {
            EXPECT_FALSE(interval.has_value());
            continue;
        }
        ASSERT_TRUE(interval.has_value());
        EXPECT_NEAR(interval->low, c.at("interval").at(0).get<double>(), TOLERANCE);
        EXPECT_NEAR(interval->high, c.at("interval").at(1).get<double>(), TOLERANCE);
        // The library's statistics are the same bounds.
        EXPECT_EQ(interval_low(samples), interval->low);
        // Exact, unlike the comparison with the table: both routes must give the same double.
        EXPECT_EQ(interval_high(samples), interval->high);
    }
}

TEST(Interval, TakesTheTablesStudentQuantilesAndTheNormalsBeyondThirty) {
    const nlohmann::json file = table();
    EXPECT_EQ(file.at("least_repetitions").get<std::size_t>(), LEAST_REPETITIONS);
    EXPECT_NEAR(file.at("level").get<double>(), LEVEL, TOLERANCE);
    const std::vector<double> quantiles = file.at("t_quantiles_0_95").get<std::vector<double>>();
    ASSERT_EQ(quantiles.size(), 30u);
    // Degrees count from one and the array from zero, so 30 degrees reads quantiles[29], the last
    // entry.
    for (std::size_t degrees = 1; degrees <= quantiles.size(); ++degrees) {
        SCOPED_TRACE(degrees);
        EXPECT_NEAR(t_quantile_95(degrees), quantiles[degrees - 1], TOLERANCE);
    }
    EXPECT_EQ(t_quantile_95(31), 1.645);
    EXPECT_EQ(t_quantile_95(200), 1.645);
}

TEST(Interval, InAnyOrder) {
    const std::vector<double> forward = {3.6, 3.7, 3.9, 4.4, 3.65};
    const std::vector<double> backward(forward.rbegin(), forward.rend());
    const std::optional<Interval> a = next_run_interval(forward);
    const std::optional<Interval> b = next_run_interval(backward);
    ASSERT_TRUE(a && b);
    // Compared exactly, so even a last-bit difference from adding the samples in another order
    // would fail.
    EXPECT_EQ(a->low, b->low);
    EXPECT_EQ(a->high, b->high);
}

TEST(Interval, BelowThreeRepetitionsTheLibrarysBoundsAreTheLowestAndHighest) {
    // The higher comes first, so taking the ends of the unsorted vector would swap the bounds.
    const std::vector<double> two = {1.2, 1.0};
    EXPECT_EQ(interval_low(two), 1.0);
    EXPECT_EQ(interval_high(two), 1.2);
    EXPECT_EQ(interval_low({}), 0.0);
}

struct WideCase {
    const char* name;
    double median;
    Interval interval;
    bool wide;
};

TEST(Interval, IsWideAboveATenthOfItsMedian) {
    // The width is held against a tenth of the median, and strictly: 2.0999 - 1.9 is 0.1999, under
    // 0.2; 10.5 - 9.5 is 1.0, equal to its limit and not wide; 2.1001 - 1.9 is 0.2001, over it.
    // With a zero median the limit is zero, so a width of 0.02 is already wide.
    const WideCase cases[] = {
        {"narrow", 3.71, {3.65, 3.78}, false},
        {"just below a tenth", 2.0, {1.9, 2.0999}, false},
        {"a tenth exactly", 10.0, {9.5, 10.5}, false},
        {"just above a tenth", 2.0, {1.9, 2.1001}, true},
        {"two modes", 2.9, {1.24, 3.56}, true},
        {"negative median", -2.0, {-2.3, -1.7}, true},
        {"zero median, no width", 0.0, {0.0, 0.0}, false},
        {"zero median, some width", 0.0, {-0.01, 0.01}, true},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_wide(c.median, c.interval), c.wide);
    }
}

}  // namespace
}  // namespace simdspeed::intervals
