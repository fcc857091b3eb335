/*
 * Turns one figure's repetitions into an interval around their median and judges how wide it is.
 * next_run_interval takes the median, then the median distance from it, and scales that by
 * Student's t and the count. interval_low and interval_high each work the interval out afresh and
 * return one end of it; no state is kept between calls.
 */
#include "statistics/interval.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "statistics/median.h"

namespace simdspeed::intervals {

namespace {

// Student's t, 0.95 quantile, 1 to 30 degrees of freedom.
constexpr double T_95[] = {6.314, 2.920, 2.353, 2.132, 2.015, 1.943, 1.895, 1.860, 1.833, 1.812,
                           1.796, 1.782, 1.771, 1.761, 1.753, 1.746, 1.740, 1.734, 1.729, 1.725,
                           1.721, 1.717, 1.714, 1.711, 1.708, 1.706, 1.703, 1.701, 1.699, 1.697};
constexpr double T_95_BEYOND = 1.645;

// The median absolute deviation's factor that makes it the standard deviation
// of normal values.
constexpr double MAD_TO_SIGMA = 1.4826;
constexpr double PI = 3.14159265358979323846;

}  // namespace

double t_quantile_95(std::size_t degrees) {
    const std::size_t tabled = std::size(T_95);
    // Degrees count from 1 and the table from 0, so 4 degrees read T_95[3], 2.132.
    return degrees >= 1 && degrees <= tabled ? T_95[degrees - 1] : T_95_BEYOND;
}

std::optional<Interval> next_run_interval(const std::vector<double>& values) {
    const std::size_t n = values.size();
    if (n < LEAST_REPETITIONS) {
        return std::nullopt;
    }
    const double m = median_of(values);
    std::vector<double> deviations;
    deviations.reserve(n);
    for (const double x : values) {
        deviations.push_back(std::fabs(x - m));
    }
    const double s = MAD_TO_SIGMA * median_of(deviations);
    // For 10, 11, 12, 13, 20 the median is 12 and the median deviation 1, so h is 2.132 x 1.4826 x
    // 0.793, about 2.51, and the interval 9.49 to 14.51.
    const double h = t_quantile_95(n - 1) * s * std::sqrt(PI / static_cast<double>(n));
    return Interval{m - h, m + h};
}

bool is_wide(double median, const Interval& interval) {
    const double width = interval.high - interval.low;
    // Handled apart because the division below would give NaN for a zero width.
    if (median == 0.0) {
        return width > 0.0;
    }
    return width / std::fabs(median) > WIDE_ABOVE;
}

double interval_low(const std::vector<double>& values) {
    if (const std::optional<Interval> interval = next_run_interval(values)) {
        return interval->low;
    }
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double interval_high(const std::vector<double>& values) {
    if (const std::optional<Interval> interval = next_run_interval(values)) {
        return interval->high;
    }
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

}  // namespace simdspeed::intervals
