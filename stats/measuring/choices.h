#pragma once

// What simdspeed-stats is asked to measure without a regular expression: the
// sizes by the levels they were chosen for (--simdspeed_sizes), the widths
// (--simdspeed_widths), and the quick run (--simdspeed_quick). They choose
// which benchmarks are registered; --benchmark_filter then selects among them.

#include <string>
#include <vector>

#include "catalogue/working_sets.h"

namespace simdspeed {

// The levels a size may be chosen by, as WorkingSet::level names them, in the
// order of their sizes on a machine (the report's among them).
const std::vector<std::string>& size_levels();

struct Choices {
    std::vector<std::string> levels = size_levels();  // as size_levels() names them, in its order
    std::vector<unsigned> widths;                     // ascending; empty: every width (form_widths())
    bool quick = false;

    // A size is chosen by any level it is the size of (WorkingSet::levels).
    bool chooses(const WorkingSet& set) const;
    bool chooses_width(unsigned bits) const;
    // The widths chosen, every one where none was named.
    std::vector<unsigned> chosen_widths() const;
};

// The quick run: the report's size and L1d's, every width, this many repetitions.
constexpr int QUICK_REPETITIONS = 2;
std::vector<std::string> quick_levels();

// Reads --simdspeed_sizes' list (level names in any case, or "all") and
// --simdspeed_widths' (128, 256, 512, or "all"). False, with the reason (the
// flag and its value first), for an empty list or item, a name that is not a
// level or a width, one given twice, or "all" beside others.
bool parse_size_levels(const std::string& text, std::vector<std::string>& levels, std::string& error);
bool parse_widths(const std::string& text, std::vector<unsigned>& widths, std::string& error);

}  // namespace simdspeed
