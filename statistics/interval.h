#pragma once

// The interval meant to hold the next run's median of a figure: what a figure
// measured n times can be quoted with. The spread of one run's repetitions says
// how steady those seconds were; the next run, with its own clock and its own
// neighbours, draws its median from the same spread, so the interval is that of
// the difference of two medians of n, not the confidence interval of this run's
// median (which, from the order statistics of 6 repetitions, is just their
// lowest and highest).
//
// Given the n values x (n >= 3; below that there is none):
//   m = median(x), s = 1.4826 x median(|x_i - m|), the robust spread of one
//   repetition (an outlier moves it little);
//   h = t(0.95, n - 1) x s x sqrt(pi / n), as Var(median) ~ (pi / 2) s^2 / n
//   for each of two runs' medians;
//   the interval [m - h, m + h], two-sided 90%.

#include <cstddef>
#include <optional>
#include <vector>

namespace simdspeed::intervals {

// The fewest repetitions an interval is made of.
inline constexpr std::size_t LEAST_REPETITIONS = 3;
// The two-sided level the interval is meant to hold the next median at.
inline constexpr double LEVEL = 0.90;
// A figure is wide where (high - low) / median is more than this.
inline constexpr double WIDE_ABOVE = 0.10;
// What the interval is, as the JSON object names it.
inline constexpr const char* STATISTIC = "next-run median, 90%";

struct Interval {
    double low;
    double high;
};

// Student's 0.95 quantile for `degrees` degrees of freedom (1 and more): the
// table's to 30, 1.645 beyond.
double t_quantile_95(std::size_t degrees);

// The interval of the values, in any order; none below LEAST_REPETITIONS.
std::optional<Interval> next_run_interval(const std::vector<double>& values);

// Whether an interval is wide beside its median: (high - low) / median above
// WIDE_ABOVE (a median of 0 makes any interval of some width wide).
bool is_wide(double median, const Interval& interval);

// The interval's bounds as Google Benchmark statistics (one figure's values
// over the repetitions that succeeded). Below LEAST_REPETITIONS they are the
// lowest and the highest value: the library asks only where at least two
// succeeded, and the program registers them only for runs of three or more
// repetitions, so this is a benchmark some of whose repetitions failed.
double interval_low(const std::vector<double>& values);
double interval_high(const std::vector<double>& values);

}  // namespace simdspeed::intervals
