/*
 * Sorts a copy, so the caller's values keep their order, and takes the middle: 9, 1, 4, 2 gives (2
 * + 4) / 2 = 3.
 */
#include "statistics/median.h"

#include <algorithm>

namespace simdspeed {

double median_of(std::vector<double>::const_iterator begin, std::vector<double>::const_iterator end) {
    std::vector<double> sorted(begin, end);
    if (sorted.empty()) {
        return 0.0;
    }
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

}  // namespace simdspeed
