#pragma once

// The counters of simdspeed-stats' benchmarks, built in one place from the raw
// figures of what a repetition measured: each phase's seconds, the elements and
// passes of its size, the blocks, steps and bytes they make, the threads and
// the core's clock. Each counter is a line of one table
// (stats/measuring/counter_table.h): its name in the output
// (catalogue/counter_names.h), the figure it reports and the kinds of
// benchmark that carry it (a row, a wider form, either on threads, a compiled
// form; a phase alone carries none).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "catalogue/working_sets.h"
#include "harness/row_table.h"

namespace simdspeed {

// A comparison of a row's packed phase with its scalar phase: the speedup in
// time (the scalar phase's seconds over the packed phase's, the quotient of
// their rates) and in cycles (the scalar phase's cycles per element over the
// packed phase's; 0 where the cycles are unknown).
struct Speedups {
    double time = 0.0;
    double cycles = 0.0;
};

// What one repetition of a benchmark measured.
struct Measurement {
    const RowEntry* row = nullptr;
    const FormEntry* form = nullptr;  // a wider form's: its packed phase is the form's, on the row's buffers
    WorkingSet set{};
    // Threads that each made the row's whole measurement at once, on buffers of
    // their own; their phases are the aggregate, from the common start to the
    // last end.
    std::size_t threads = 1;
    PhaseDurations phases;     // the packed and the scalar phase
    PhaseDurations reference;  // the phases it is compared with, with their clocks, where its kind compares them
    double core_hz = 0.0;      // the run's estimate, cycles per second, for a phase without a clock; 0: unknown
    // A row on threads: each thread's own phases, with the clocks measured
    // beside them.
    std::vector<PhaseDurations> each_thread;
    // A wider form: the row's own speedups at its size (on as many threads),
    // the medians of the row's repetitions' (each of two phases side by side),
    // and the row's 128-bit packed phase timed beside the form's, with its
    // clock (on threads, its aggregate, as `phases` are).
    Speedups row_speedups;
    PhaseDurations beside = {};
    // A compiled form's: the hand-written packed phase at its width, timed
    // beside it (at 128 bits, `beside`'s; 0: none at that width), and the
    // hand-written speedup at its width and size that its speedup is anchored
    // to: at 128 bits the row's own (row_speedups' time), above it the median of
    // the wider form's speedups in this run (median_form_speedup).
    double hand_written_seconds = 0.0;
    double hand_written_speedup = 0.0;
    // A phase alone whose time is the row's repetition's phase, taken once
    // the row's repetitions are in (stats/measuring/settled_runs.h).
    std::optional<double> settled_seconds = std::nullopt;
};

// How a kind's speedups are figured, each from phases measured side by side.
enum class SpeedupFrom {
    phases,      // the measurement's packed phase against its scalar phase
    row_at_128,  // the packed phase's over the row's 128-bit packed phase beside it (Measurement::beside) times
                 // the row's own speedups (Measurement::row_speedups)
    // The hand-written speedup at its width (Measurement::hand_written_speedup)
    // over the hand-written packed phase's rate over its own, both timed side by
    // side, so that the speedup times that ratio is the hand-written speedup;
    // as row_at_128 where no hand-written phase was timed beside it.
    hand_written,
};

// A kind of benchmark: the counters it carries are the lines of
// stats/measuring/counter_table.h that name its bit.
struct BenchmarkKind {
    unsigned bit;  // its own among the kinds; 0: it carries no counter
    SpeedupFrom speedup_from;
};

// A row: both phases measured.
extern const BenchmarkKind ROW_KIND;
// A phase of a row alone (--simdspeed_phases): its time, no counters.
extern const BenchmarkKind PHASE_KIND;
// A wider form: its packed phase, compared with the row's 128-bit packed phase
// measured beside it (Measurement::beside), and through it with the row's
// scalar phase (its speedups: the form's over the 128-bit phase times the
// row's own).
extern const BenchmarkKind FORM_KIND;
// A row on threads: the aggregate phases, compared with one thread's (the
// reference), and each thread's clock.
extern const BenchmarkKind THREADED_KIND;
// A wider form on threads: the aggregate wide packed phase, compared with the
// aggregate 128-bit packed phase beside it, with the form's one-thread packed
// phase (the reference's) and with the row's scalar phase on as many threads
// (the measurement's scalar phase, which it reports no counter of).
extern const BenchmarkKind THREADED_FORM_KIND;
// A compiled form: its phase (the packed phase), compared with the row's
// 128-bit packed phase (Measurement::beside) and the hand-written packed phase
// at its width, both measured beside it; its speedup is the hand-written
// speedup at its width (the row's own median at 128 bits, the wider form's
// median above) over the hand-written rate's quotient by its own, or, where no
// hand-written form was timed beside it, its rate over the 128-bit packed rate
// times the row's own median speedup.
extern const BenchmarkKind COMPILED_KIND;

// The rate of a phase a repetition reports, by phase ("packed", "scalar"),
// and its clock (cycles per second: measured during it, on threads the
// threads' median, or else the run's estimate; 0: unknown), which the run
// keeps as samples.
struct PhaseRate {
    const char* phase;
    double rate;
    double hz;
};

// A repetition's counters, and the rates of its phases.
struct Counted {
    benchmark::UserCounters counters;
    std::vector<PhaseRate> rates;
};
Counted count(const BenchmarkKind& kind, const Measurement& measurement);

// A measurement's speedups, its two phases side by side, each phase's cycles
// its own clock's (or its seconds times estimated_hz where it has none).
Speedups speedups_of(const PhaseDurations& phases, double estimated_hz);
// The medians of the measurements' speedups, in time and in cycles (0 where
// a measurement's cycles are unknown).
Speedups median_speedups(const std::vector<PhaseDurations>& measurements, double estimated_hz);

// A wider form's speedup in one repetition, its packed phase of `wide_seconds`
// beside the 128-bit one of `narrow_seconds`: its over_128 times the row's
// own speedup at that size, as its benchmark's speedup counter has it.
double form_speedup(double wide_seconds, double narrow_seconds, double row_speedup);
// The median of a wider form's speedups over its repetitions, each kept as
// its packed seconds (simd_seconds) and those of the 128-bit packed phase
// beside it (scalar_seconds): the same figure as the median of its speedup
// counter, to the last bit.
double median_form_speedup(const std::vector<PhaseDurations>& repetitions, double row_speedup);

// Packed blocks and scalar steps of a phase at a size, and a form's blocks.
double phase_blocks(const RowEntry& row, std::uint64_t element_count, int pass_count);
double phase_blocks(const FormEntry& form, std::uint64_t element_count, int pass_count);
double phase_steps(const RowEntry& row, std::uint64_t element_count, int pass_count);

// Bytes a phase reads and writes in the buffers: each buffer is read once per
// pass, and each buffer that the phase stores into is written once per pass.
double phase_bytes(const RowEntry& row, std::uint64_t element_count, int pass_count, std::size_t buffers_written);

}  // namespace simdspeed
