#pragma once

// The median that the companion's figures are taken by: a form's scalar phase,
// the one-thread reference of the threads' scaling, the clock's estimate, and
// the clusters of a benchmark that ran in two modes.

#include <vector>

namespace simdspeed {

// The middle value of [begin, end), in any order, or the mean of the middle two
// of an even count; 0 for none.
double median_of(std::vector<double>::const_iterator begin, std::vector<double>::const_iterator end);

inline double median_of(const std::vector<double>& values) { return median_of(values.begin(), values.end()); }

}  // namespace simdspeed
