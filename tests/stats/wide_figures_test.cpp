// The wide rule: which headline figures cannot be quoted, and the likeliest
// cause each is given, on a fixture of repetitions; and what the console and
// the JSON object say of them.

#include "stats/output/wide_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statistics/interval.h"

namespace simdspeed {
namespace {

// Six repetitions of a figure around 2.0: narrow (an interval of some 3% of
// the median), and wide (some 40%).
const std::vector<double> NARROW = {2.00, 2.02, 1.98, 2.01, 1.99, 2.03};
// Sorted, these run from 1.6 to 2.5 about a median of 2.1, so the range is 0.9, some 43% of the
// median.
const std::vector<double> WIDE = {2.0, 2.4, 1.6, 2.2, 1.8, 2.5};
// A clock that stays, and one that moves as much as WIDE does, and one that
// moves, but less.
const std::vector<double> STEADY_HZ = {4.0e9, 4.01e9, 3.99e9, 4.0e9, 4.0e9, 4.01e9};
// From 3.0e9 to 5.2e9 about a median of 4.25e9, a range of some 52% of it, more than WIDE's 43%,
// so the clock can account for the figure.
const std::vector<double> MOVING_HZ = {4.0e9, 5.0e9, 3.0e9, 4.5e9, 3.5e9, 5.2e9};
// The range here is 0.45e9 on a median of 4.05e9, some 11%. That is far from steady yet well below
// WIDE's 43%, so a case using it shows that the clock is judged against the figure's own spread.
const std::vector<double> A_LITTLE_HZ = {4.0e9, 4.2e9, 3.8e9, 4.1e9, 3.9e9, 4.25e9};

// In every row the second field times the third is 100,000,000, and the fourth is eight times the
// second: 2000 * 50000 and 2000 * 8 = 16000. Keep both when adding a size. The last field is what
// tells "L3" and "memory" from the sizes that give no cause.
const std::vector<SizeFacts> SIZES = {
    {"ADDPS", 2000, 50000, 16000, "L1d"},
    {"ADDPS", 100000, 1000, 800000, "report"},
    {"ADDPS", 2000000, 50, 16000000, "L3"},
    {"ADDPS", 12500000, 8, 100000000, "memory"},
    {"MULPS", 2000, 50000, 16000, "L1d"},
};

// Only the benchmark's name varies between the splits made here; the phase and the two rates are
// the same for all, so a case can turn on nothing but whether the name matches.
Split split_of(const std::string& benchmark) {
    Split split{benchmark, "scalar", {}, 1.0e9, 2.0e9};
    // The braces above leave the modes at their defaults, so the verdict has to be set by hand for
    // this to stand for a split that was found.
    split.modes.verdict = ModesVerdict::two_modes;
    return split;
}

struct WideCase {
    const char* name;
    std::string benchmark;
    // The samples of one benchmark: each counter's name with its values, one per repetition. The
    // type is taken from FigureSamples so that the loop below can pass it on unconverted.
    FigureSamples::mapped_type counters;
    std::vector<std::string> splits;  // benchmarks the split rule found split
    // The wide figures expected: counter and cause, in headline order.
    std::vector<std::pair<std::string, std::string>> wide;
};

// Each case is a run of one benchmark. Together they fix the order of the causes: a split comes
// before the clock, the clock before the size, and an empty cause is left when none applies.
TEST(WideFigures, NameTheHeadlineFiguresWiderThanATenthWithTheirLikeliestCause) {
    // In the case of a clock that moved, NON_hz moves while SSE_hz stays, so one moving clock is
    // enough for speedup. In the case with a median of 0, no share of the median can be taken, and
    // the figure must still be named.
    const WideCase cases[] = {
        {"narrow figures are quotable", "ADDPS/elements:2000",
         {{"speedup", NARROW}, {"SSE_cycles_per_element", NARROW}, {"SSE_hz", STEADY_HZ}}, {}, {}},
        {"a wide figure in the cache, no cause", "ADDPS/elements:2000",
         {{"speedup", WIDE}, {"SSE_cycles_per_element", NARROW}, {"SSE_hz", STEADY_HZ}}, {}, {{"speedup", ""}}},
        {"a figure that is not a headline is not named", "ADDPS/elements:2000",
         {{"SSE", WIDE}, {"SSE_bytes_per_second", WIDE}, {"working_set", WIDE}}, {}, {}},
        {"two repetitions make no interval", "ADDPS/elements:2000", {{"speedup", {1.0, 3.0}}}, {}, {}},
        {"the memory size", "ADDPS/elements:12500000", {{"speedup", WIDE}, {"NON_cycles_per_element", WIDE}}, {},
         {{"speedup", "beyond the cache"}, {"NON_cycles_per_element", "beyond the cache"}}},
        {"the L3 size", "ADDPS/elements:2000000", {{"speedup_cycles", WIDE}}, {}, {{"speedup_cycles", "beyond the cache"}}},
        {"the report's size is not beyond the cache", "ADDPS/elements:100000", {{"speedup", WIDE}}, {}, {{"speedup", ""}}},
        {"a wider form at the memory size, by its row's size", "ADDPS/bits:512/elements:12500000",
         {{"over_128", WIDE}, {"packed_cycles_per_element", NARROW}}, {}, {{"over_128", "beyond the cache"}}},
        {"a clock that moved as much as the figure", "ADDPS/elements:12500000",
         {{"speedup", WIDE}, {"NON_hz", MOVING_HZ}, {"SSE_hz", STEADY_HZ}}, {}, {{"speedup", "clock"}}},
        {"a clock that moved less than the figure", "ADDPS/elements:2000",
         {{"speedup", WIDE}, {"SSE_hz", A_LITTLE_HZ}}, {}, {{"speedup", ""}}},
        {"a split before the clock and the size", "ADDPS/elements:12500000",
         {{"speedup", WIDE}, {"SSE_hz", MOVING_HZ}}, {"ADDPS/elements:12500000"}, {{"speedup", "split"}}},
        // A median of 0, wide by any spread, with no clock measured: not the clock.
        {"a median of 0 without a clock", "ADDPS/elements:2000", {{"speedup", {0.0, 0.0, 0.0, 0.2, -0.2, 0.3}}}, {},
         {{"speedup", ""}}},
        {"another benchmark's split is not its cause", "MULPS/elements:2000", {{"speedup", WIDE}},
         {"MULPS/elements:100000"}, {{"speedup", ""}}},
        {"every headline of every kind", "MULPS/elements:2000",
         {{"speedup", WIDE}, {"speedup_cycles", WIDE}, {"over_128", WIDE}, {"packed_scaling", WIDE},
          {"compiled_speedup", WIDE}, {"packed_over_compiled", WIDE}, {"SSE_cycles_per_element", WIDE},
          {"NON_cycles_per_element", WIDE}, {"packed_cycles_per_element", WIDE},
          {"compiled_cycles_per_element", WIDE}},
         {},
         {{"speedup", ""}, {"speedup_cycles", ""}, {"over_128", ""}, {"packed_scaling", ""}, {"compiled_speedup", ""},
          {"packed_over_compiled", ""}, {"SSE_cycles_per_element", ""}, {"NON_cycles_per_element", ""},
          {"packed_cycles_per_element", ""}, {"compiled_cycles_per_element", ""}}},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Split> splits;
        for (const std::string& split : c.splits) {
            splits.push_back(split_of(split));
        }
        const std::vector<WideFigure> wide = wide_figures({{c.benchmark, c.counters}}, splits, SIZES);
        // This must stop the test, since the loop indexes the expected list by the result's length
        // and a longer result would read past its end.
        ASSERT_EQ(wide.size(), c.wide.size());
        // Figures are compared by position, so their order is checked as well as their names.
        for (std::size_t i = 0; i < wide.size(); ++i) {
            EXPECT_EQ(wide[i].benchmark, c.benchmark);
            EXPECT_EQ(wide[i].counter, c.wide[i].first);
            EXPECT_EQ(wide[i].cause, c.wide[i].second) << wide[i].counter;
            const std::vector<double>& values = c.counters.at(wide[i].counter);
            // An interval exists for every figure that gets here: the case with two repetitions
            // expects no figures, so its loop body does not run.
            const intervals::Interval interval = *intervals::next_run_interval(values);
            EXPECT_EQ(wide[i].low, interval.low);
            EXPECT_EQ(wide[i].high, interval.high);
            // Both bounds are strict, so the median must lie inside the interval and not on an
            // end, also where it is 0.
            EXPECT_LT(wide[i].low, wide[i].median);
            EXPECT_GT(wide[i].high, wide[i].median);
        }
    }
}

TEST(WideFigures, TheObjectSaysWhatTheIntervalsAreAndListsEachWideFigure) {
    EXPECT_EQ(intervals_json(), R"({"statistic": "next-run median, 90%", "least_repetitions": 3, "wide_above": 0.10})");
    // With nothing to list, the brackets close on the same line and the indent goes unused.
    EXPECT_EQ(wide_json({}, "    "), "[]");
    // These numbers are exact in binary and print in short form, 2.0 as 2 and 1.25 as 1.25. The
    // last field, the size's place, does not appear in the object.
    const std::vector<WideFigure> wide = {{"ADDPS/elements:12500000", "speedup", 2.0, 1.5, 2.5, "beyond the cache", "memory"},
                                          {"MULPS/elements:2000", "NON_cycles_per_element", 1.25, 1.0, 1.5, "split", "L1d"}};
    // The indent given is that of the closing bracket; each entry stands two spaces deeper, six
    // here for an indent of four.
    EXPECT_EQ(wide_json(wide, "    "),
              "[\n      {\"name\": \"ADDPS/elements:12500000\", \"counter\": \"speedup\", \"median\": 2, \"low\": 1.5, "
              "\"high\": 2.5, \"cause\": \"beyond the cache\"},\n"
              "      {\"name\": \"MULPS/elements:2000\", \"counter\": \"NON_cycles_per_element\", \"median\": 1.25, "
              "\"low\": 1, \"high\": 1.5, \"cause\": \"split\"}\n    ]");
}

// The cause given for a benchmark is the first by rank, not by position: the clock is named below
// although the figure listed first has the cache as its cause.
TEST(WideFigures, TheConsoleNamesEachBenchmarkOnceWithItsFiguresAndTheFirstCause) {
    const std::vector<WideFigure> wide = {
        {"ADDPS/elements:12500000", "speedup", 2.0, 1.5, 2.5, "beyond the cache", "memory"},
        {"ADDPS/elements:12500000", "SSE_cycles_per_element", 0.8, 0.7, 0.9, "clock", "memory"},
        {"MULPS/elements:2000", "speedup", 3.0, 2.0, 4.0, "", "L1d"}};
    const std::vector<std::string> lines = wide_lines(wide);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "ADDPS/elements:12500000: figures that cannot be quoted, their interval for the next run's median wider "
              "than 10% of it: speedup 2 [1.5, 2.5], SSE_cycles_per_element 0.8 [0.7, 0.9]; likeliest cause: the "
              "core's clock moved between its repetitions as much as the figure did");
    EXPECT_NE(lines[1].find("MULPS/elements:2000: figures that cannot be quoted"), std::string::npos);
    EXPECT_NE(lines[1].find("speedup 3 [2, 4]; likeliest cause: none the run can tell"), std::string::npos) << lines[1];
    // Passed alone, because beside the clock's figure above this cause would not be the one named.
    // The place "memory" supplies the words in the brackets.
    EXPECT_NE(wide_lines({{"ADDPS/elements:12500000", "speedup", 2.0, 1.5, 2.5, "beyond the cache", "memory"}})[0].find(
                  "its working set is beyond the cache (the memory size)"),
              std::string::npos);
}

TEST(WideFigures, FewerRepetitionsThanAnIntervalNeedsAreSaid) {
    EXPECT_EQ(too_few_for_intervals_line(2),
              "2 repetitions are too few for the figures' intervals for the next run's median (none were made): "
              "that takes at least 3");
    // One repetition has no aggregates at all: nothing to say of intervals.
    EXPECT_EQ(too_few_for_intervals_line(1), "");
    // Three is the least that makes an interval, the same number the JSON object gives as
    // least_repetitions, so the line falls silent from here on.
    EXPECT_EQ(too_few_for_intervals_line(3), "");
    EXPECT_EQ(too_few_for_intervals_line(10), "");
}

}  // namespace
}  // namespace simdspeed
