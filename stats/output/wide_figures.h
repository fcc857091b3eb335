#pragma once

// The headline figures that cannot be quoted: those of a benchmark whose
// interval for the next run's median (statistics/interval.h) is wide, more than
// intervals::WIDE_ABOVE of the median, each with the likeliest cause the run can
// tell. Named on the console after the results and listed in the JSON object's
// "wide" (docs/output.md).

#include <string>
#include <vector>

#include "catalogue/rows.h"
#include "stats/measuring/row_benchmarks.h"
#include "stats/measuring/run_record.h"

namespace simdspeed {

// The figures a user quotes, by the names the benchmarks carry them
// (catalogue/counter_names.h): the speedups, a wider form's over the 128-bit
// form, its scaling on threads, the compiled forms' speedups, and each phase's
// cycles per element.
const std::vector<std::string>& headline_counters();

// The clocks measured during a benchmark's phases (SSE_hz, NON_hz, packed_hz,
// compiled_hz): what tells the clock as a cause.
const std::vector<std::string>& clock_counters();

// The causes, as the JSON object writes them, in the order they are looked for:
// a phase that ran in two modes (the split rule's verdict on the benchmark, a
// split of any phase); the clock, where a clock measured during the benchmark's
// phases has a relative interval at least as wide as the figure's, so that its
// moving alone can account for the figure's spread; the working set beyond the
// cache, where the benchmark's size is its row's L3 or memory size; else "".
namespace wide_cause {
inline constexpr const char* split = "split";
inline constexpr const char* clock = "clock";
inline constexpr const char* beyond_the_cache = "beyond the cache";
inline constexpr const char* none = "";
}  // namespace wide_cause

struct WideFigure {
    std::string benchmark;  // the name as registered (ROW/elements:N), without what the library adds
    std::string counter;
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
    std::string cause;  // a wide_cause
    std::string level;  // the level its size was chosen for (SizeFacts::level; "" where unknown)
};

// The wide headline figures of the benchmarks' repetitions (RunRecord::figures),
// in the order of the benchmarks' names and of headline_counters(); the splits
// found (splits_of) and every row's sizes with their levels (size_facts) tell
// the causes. None where a benchmark has fewer than intervals::LEAST_REPETITIONS
// repetitions.
std::vector<WideFigure> wide_figures(const FigureSamples& figures, const std::vector<Split>& splits,
                                     const std::vector<SizeFacts>& sizes);

// The JSON object's "intervals" (what the intervals are) and "wide" (the list,
// one entry a line, each indented by `indent` and two blanks).
std::string intervals_json();
std::string wide_json(const std::vector<WideFigure>& wide, const std::string& indent);

// For the console, after the results: one line per benchmark with wide
// figures, naming them, their intervals and the likeliest cause.
std::vector<std::string> wide_lines(const std::vector<WideFigure>& wide);

// For the console, once per run of fewer repetitions than an interval needs,
// but more than one: that there are none; empty for `repetitions` enough, and
// for one repetition, of which the library makes no aggregate at all.
std::string too_few_for_intervals_line(int repetitions);

}  // namespace simdspeed
