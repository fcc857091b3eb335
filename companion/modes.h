#pragma once

// Whether a benchmark's repetitions fall into two separate clusters: a
// processor that runs the same loop in one of two modes from call to call
// (MULPS on Zen 4 and Zen 5) gives two figures, and a median of the two
// stands for neither.
//
// The rule: the samples, sorted, split at their widest gap into two clusters
// of at least two samples each, when that gap is more than twice the wider
// cluster's own range and more than 5% of the value below it. Noise spreads
// the samples evenly, with no gap wider than the clusters; a lone outlier is
// one sample, not a cluster.

#include <cstddef>
#include <vector>

namespace simdspeed {

struct Modes {
    bool split = false;
    double low = 0.0;   // the lower cluster's median
    double high = 0.0;  // the higher cluster's median
    std::size_t low_count = 0;
    std::size_t high_count = 0;
};

Modes two_modes(std::vector<double> samples);

}  // namespace simdspeed
