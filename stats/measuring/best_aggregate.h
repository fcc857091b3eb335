#pragma once

// Every benchmark's best repetition, as an aggregate of its own beside the
// library's mean, median, stddev and cv: `<name>_best`, aggregate_name "best".
// A neighbour on the same core only ever slows a phase, so the best
// repetition is what the machine can do; it is one repetition, every figure of
// it (real_time, cpu_time, iterations, every counter), so that its ratios were
// measured side by side. The library's statistics apply one function to each
// figure on its own and cannot pick one repetition: the reporters add it
// (stats/output/checked_output.h), where the library reports its aggregates.
//
// The best is the successful repetition with the lowest packed cycles (a wider
// form's packed_cycles_per_element or packed_cycles_per_block, a row's
// SSE_cycles_per_element or SSE_cycles_per_block: the first that every
// successful repetition has); where a benchmark has no cycles (the core's
// clock unknown, a row on threads), the highest packed rate (packed, SSE);
// where it has neither (a phase alone, --simdspeed_phases), the lowest time.
// The first of equals.

#include <cstddef>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace simdspeed {

using BenchmarkRun = benchmark::BenchmarkReporter::Run;

// The best of one benchmark's repetitions, by its index; `repetitions.size()`
// where none succeeded.
std::size_t best_repetition(const std::vector<BenchmarkRun>& repetitions);

// A repetition as the `_best` aggregate: its figures, the aggregate's name.
BenchmarkRun best_aggregate(const BenchmarkRun& repetition);

// Whether the library's flags ask the console (display) and the output file
// (file) for the aggregates alone (--benchmark_display_aggregates_only,
// --benchmark_report_aggregates_only, from the command line or the
// environment).
struct AggregatesOnly {
    bool display = false;
    bool file = false;
};

// Reads those flags as the library parsed them, then clears them, so that the
// library hands every reporter each benchmark's repetitions, which the best
// is made of; the reporters then hold the repetitions back where the flags
// asked (RunsShown). Called once, after benchmark::Initialize.
AggregatesOnly take_aggregates_only();

// What a reporter is given of each benchmark: the library's ReportRuns calls,
// a benchmark's repetitions and then, where it has aggregates, its aggregates,
// with the best appended after them. With the aggregates alone asked for, the
// repetitions are held back where aggregates follow, as the library does: where
// at least two repetitions succeeded; otherwise they are shown, and no
// aggregate follows them, the best neither (one repetition is its own best).
class RunsShown {
public:
    explicit RunsShown(bool aggregates_only) : aggregates_only_(aggregates_only) {}

    std::vector<BenchmarkRun> of(const std::vector<BenchmarkRun>& reported);

private:
    bool aggregates_only_;
    std::vector<BenchmarkRun> repetitions_;  // the last repetitions given, until their aggregates
};

// A reporter that hands `inner` what RunsShown shows of each benchmark, on
// the streams the library sets on it (an output file's), and its context and
// end as they come. `inner` outlives it.
std::unique_ptr<benchmark::BenchmarkReporter> with_best(benchmark::BenchmarkReporter& inner, bool aggregates_only);

}  // namespace simdspeed
