#pragma once

// The rows as Google Benchmark benchmarks, for simdspeed-stats.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "stats/measuring/choices.h"
#include "catalogue/rows.h"
#include "stats/measuring/compiled_rows.h"
#include "catalogue/cpu_features.h"
#include "catalogue/groups.h"
#include "stats/machine/modes.h"
#include "stats/measuring/run_record.h"
#include "stats/machine/subnormals.h"
#include "catalogue/working_sets.h"

namespace simdspeed {

// The data cache sizes that Google Benchmark reports for this machine (zero
// where it reports none).
CacheSizes reported_cache_sizes();

// Registers, for every row of every companion group that runs on this
// processor, in table order, one benchmark per working-set size, named <MNEMONIC>/elements:<count>
// (the library adds "/iterations:1/manual_time"). One iteration is one measurement of the
// row: its manual time is the two phases' durations; its counters are the
// report line's rates SSE and NON and their quotient speedup, each phase's
// bandwidth in its buffers (SSE_bytes_per_second, NON_bytes_per_second) and
// the buffers' total size (working_set). Returns the names the library gives
// them, in the order they run.
//
// It also counts core cycles per packed block (SSE_cycles_per_block) and per
// scalar step (NON_cycles_per_step): a phase's cycles, as its clock measured
// during it gives them, over its blocks or steps; where a phase carries no clock,
// its seconds times core_hz, the clock estimated before the run (cycles per
// second; 0: unknown, and no cycles counters).
//
// Each row is measured by the options' `measure` (measure_row_clocked: the row's
// skeleton with the core clock measured during each phase, at every size,
// harness/clocked_skeleton.h); tests put fakes in its place.
// The hooks run around each repetition's measurement, outside it.
//
// With phases, each such benchmark is followed by two that report its phases on
// their own, <MNEMONIC>/elements:<count>/phase:packed and /phase:scalar, so that a
// comparison of times (compare.py) shows which phase moved: their manual times
// are the phases of the row's own measurements, one per repetition, in order.
//
// With thread counts above one, each row and size has, after those, one
// benchmark per count, <MNEMONIC>/elements:<count>/threads:<T> (stats/measuring/thread_benchmarks.h).
// A count of 1 missing from the list leaves out the one-thread benchmarks, the
// wider forms' among them.
//
// Then come the row's wider forms that the features offer, narrowest first, one
// benchmark each at that size, <MNEMONIC>/bits:256/elements:<count> (or 512),
// where the form's blocks cover the elements exactly (form_fits). A repetition
// times the form's packed phase, then the row's own 128-bit packed phase on the
// same data; its manual time is both. Its counters: the wide packed rate
// (packed), its quotient by the 128-bit rate beside it (over_128), its
// bandwidth (packed_bytes_per_second), its clock and cycles (packed_hz,
// packed_cycles_per_block, packed_cycles_per_element, over_128_cycles), its
// speedups (speedup and speedup_cycles: its over_128 and over_128_cycles times
// the row's own median speedup and speedup_cycles at that size) and
// working_set.
//
// With thread counts above one, each form is followed by one benchmark per
// count, <MNEMONIC>/bits:<W>/elements:<count>/threads:<T>: each thread times the
// form's packed phase and the row's 128-bit packed phase beside it, as the form's
// benchmark does, all at once (stats/measuring/thread_benchmarks.h). Its counters are
// a form's, as aggregates (packed, over_128 over the 128-bit phase on the same
// threads, speedup: over_128 times the row's median speedup on as many threads),
// with cores and packed_scaling, its packed rate over the form's one-thread rate.
//
// The row's speedups that the forms' are made from, and the one-thread phases
// that the threads' scaling is over, are those of the row's own benchmark at
// that size in this run (or on T threads), the medians of its repetitions;
// where that did not run, one measurement of the row's made for the purpose,
// for all of them.
//
// Then, unless left out, the row's compiled forms that the features offer,
// narrowest first, at the chosen widths, one benchmark each at the report's
// size (or at every size) among the chosen sizes, on one thread,
// <MNEMONIC>/compiled/bits:<W>/elements:<count>: a repetition times the
// compiled phase, the row's 128-bit packed phase and, at 256 and 512 bits, the
// hand-written form at that width where it fits the size, all on the same
// data, each with its clock; its manual time is all three. Its counters:
// compiled, compiled_speedup, packed_over_compiled (where a hand-written form
// was timed beside it), compiled_hz, compiled_cycles_per_element and
// working_set (catalogue/counter_names.h). Its compiled_speedup is the
// hand-written speedup at its width and size that the run reports (the row's
// median, or the wider form's: of its benchmark's repetitions, or of one
// measurement made where a filter left it out) over packed_over_compiled.
//
// Each kind of benchmark, a row, a phase alone, a wider form, a compiled form
// and a row on threads, builds its counters from what it measured in one place
// (stats/measuring/benchmark_counters.h).
//
// With subnormals flushed, every measurement of every kind runs its timed
// phases with flush-to-zero and denormals-are-zero set (stats/machine/subnormals.h),
// on every thread, and every name has "/subnormals:flush" before "/elements:"
// (ADDPS/subnormals:flush/elements:2000, ADDPS/bits:256/subnormals:flush/elements:2000,
// ADDPS/compiled/bits:256/subnormals:flush/elements:100000,
// ADDPS/subnormals:flush/elements:2000/threads:2), so that no file mixes the two
// unnoticed; kept, the names are as above.
class SettledRuns;  // stats/measuring/settled_runs.h

struct RepetitionHooks {
    std::function<void(const std::string& benchmark)> before;  // the library's name of the benchmark
    std::function<void()> after;
};

// How a wider form's benchmark measures: the form's packed phase, and the row's
// (the table's measurements; tests put fakes in their place).
using FormPackedMeasure = PhaseDurations(const FormEntry& form, const Workload& workload);
PhaseDurations measure_form_packed(const FormEntry& form, const Workload& workload);
PhaseDurations measure_row_packed(const RowEntry& row, const Workload& workload);

enum class CompiledSizes { none, report, all };
using CompiledMeasure = PhaseDurations(const CompiledEntry& form, const Workload& workload);
PhaseDurations measure_compiled(const CompiledEntry& form, const Workload& workload);

struct RowBenchmarkOptions {
    double core_hz = 0.0;
    RowMeasure* measure = measure_row_clocked;
    FormPackedMeasure* form_packed = measure_form_packed;
    RowMeasure* row_packed = measure_row_packed;
    bool phases = false;
    // Whether every benchmark reports each figure's interval for the next
    // run's median (statistics/interval.h) as aggregates: only where the run
    // takes at least intervals::LEAST_REPETITIONS repetitions.
    bool intervals = false;
    RepetitionHooks hooks;
    // The thread counts to measure each row at (1: the benchmarks above), and
    // the cores the threads may run on: T threads on cores_for(T, cores).
    std::vector<std::size_t> thread_counts = {1};
    std::vector<int> cores;
    // The sizes and widths to register (stats/measuring/choices.h): 128 bits are the
    // rows' own benchmarks, their phases alone and the rows on threads.
    Choices choices;
    Subnormals subnormals = Subnormals::keep;
    // The sizes of the compiled forms (stats/measuring/compiled_rows.h), after the
    // wider forms (simdspeed-stats: the report's unless asked otherwise), and
    // their measurement (the form's clocked skeleton; tests put fakes in its place).
    CompiledSizes compiled = CompiledSizes::none;
    CompiledMeasure* compiled_packed = measure_compiled;
    // Where the repetitions are interleaved over the benchmarks, the figures
    // that rest on other benchmarks' repetitions (the anchors) are settled
    // there once those are all in (stats/measuring/settled_runs.h); null: each
    // repetition is counted as it ends, its anchors' repetitions having all run
    // before it (each benchmark's repetitions back to back).
    SettledRuns* settled = nullptr;
    // Whether the library runs a benchmark of this library name (null: every
    // one): a phase alone whose row runs takes the row's repetitions' phases,
    // settled, and measures nothing of its own.
    std::function<bool(const std::string& benchmark)> selected;
};

// The benchmarks keep what they measure in `record` (stats/measuring/run_record.h),
// which lasts as long as they may run.
std::vector<std::string> register_row_benchmarks(const CpuFeatures& features, const CacheSizes& caches,
                                                 const RowBenchmarkOptions& options, RunRecord& record);

// The benchmarks whose repetitions of a phase fell into two modes
// (stats/machine/modes.h), from the repetitions the run kept (RunRecord::rates),
// judged on their cycles per element operation, the clock over the rate (where a
// repetition's clock is unknown, the phase's are judged on seconds per element
// operation, which give the same verdict at one clock).
struct Split {
    std::string benchmark;
    std::string phase;
    Modes modes;            // on cycles per element operation: its low cluster is the faster mode
    double low_rate = 0.0;  // the slower mode's median rate, of modes.high_count repetitions
    double high_rate = 0.0; // the faster mode's, of modes.low_count
};
std::vector<Split> splits_of(const PhaseSamples& samples);

// The splits as the JSON file's "simdspeed_split" list, and as lines for the
// console. The list alone, its entries one a line, each line indented by
// `indent` and two blanks, the closing bracket by `indent`.
std::string splits_json(const std::vector<Split>& splits);
std::string split_list_json(const std::vector<Split>& splits, const std::string& indent);
std::string split_line(const Split& split);

// For the console, once per run: that the phases repeated fewer times than the
// rule judges (stats/machine/modes.h) were not judged; empty where every phase was
// judged or ran once (one repetition asks nothing of modes).
std::string unjudged_line(const PhaseSamples& samples);

// The name the library gives a benchmark registered under `name`: each runs
// one iteration of manual time.
std::string library_name_of(const std::string& name);

}  // namespace simdspeed
