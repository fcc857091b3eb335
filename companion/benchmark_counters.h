#pragma once

// The counters of simdspeed-stats' benchmarks, built in one place from the raw
// figures of what a repetition measured: each phase's seconds, the elements and
// passes of its size, the blocks, steps and bytes they make, the threads and
// the core's clock. Each kind of benchmark (a row, a phase alone, a wider form,
// a row on threads) says which counters it carries, by their names in the
// output (companion/counter_names.h).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "companion/working_sets.h"
#include "harness/row_table.h"

namespace simdspeed {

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
    PhaseDurations reference;  // the phases its rates are compared with, where its kind compares them
    double core_hz = 0.0;      // cycles per second; 0: unknown
    // A compiled form's: the hand-written packed phase at its width, timed
    // beside it (0: none at that width), and the row's 128-bit speedup at
    // that size (the quotient of its reference's medians).
    double hand_written_seconds = 0.0;
    double row_speedup = 0.0;
};

// The counters of a compiled form beyond its phase's rate and cycles.
struct CompiledCounterNames {
    const char* speedup;               // its rate over the 128-bit packed rate, times the row's speedup
    const char* packed_over_compiled;  // the hand-written packed rate at its width over its rate
    const char* hz;                    // the clock measured during its phase
};

// The counters of one phase, by name; nullptr where a kind does not carry one.
struct PhaseCounterNames {
    const char* rate;              // 10^8 element operations of each thread over its share of the phase's seconds
    const char* bytes_per_second;  // the bytes all threads read and wrote in their buffers per second
    const char* cycles;            // core cycles per packed block or scalar step, where the clock is known
    const char* over_reference;    // the rate over the reference phase's
};

// A kind of benchmark: the counters it carries.
struct BenchmarkKind {
    PhaseCounterNames packed;
    PhaseCounterNames scalar;
    const char* speedup;      // the packed rate over the scalar rate
    const char* threads;      // the number of threads
    const char* working_set;  // the total bytes of one thread's buffers
    // A compiled form's: its packed phase is the compiled phase, counted per
    // element, and compared with the 128-bit packed phase (the reference's).
    const CompiledCounterNames* compiled = nullptr;
};

// A row: both phases measured.
extern const BenchmarkKind ROW_KIND;
// A phase of a row alone (--simdspeed_phases): its time, no counters.
extern const BenchmarkKind PHASE_KIND;
// A wider form: its packed phase, compared with the row's 128-bit packed phase
// measured beside it (the reference's packed phase) and with the row's scalar
// phase (the measurement's scalar phase, which it reports no counter of).
extern const BenchmarkKind FORM_KIND;
// A row on threads: the aggregate phases, compared with one thread's (the reference).
extern const BenchmarkKind THREADED_KIND;
// A compiled form: its phase, compared with the row's 128-bit packed phase
// (the reference's packed phase) and the hand-written packed phase at its
// width, both measured beside it.
extern const BenchmarkKind COMPILED_KIND;

// A repetition's counters, and the rates of the phases it reports, by phase
// ("packed", "scalar"), which the run keeps as samples.
struct Counted {
    benchmark::UserCounters counters;
    std::vector<std::pair<const char*, double>> rates;
};
Counted count(const BenchmarkKind& kind, const Measurement& measurement);

// Packed blocks and scalar steps of a phase at a size, and a form's blocks.
double phase_blocks(const RowEntry& row, std::uint64_t element_count, int pass_count);
double phase_blocks(const FormEntry& form, std::uint64_t element_count, int pass_count);
double phase_steps(const RowEntry& row, std::uint64_t element_count, int pass_count);

// Bytes a phase reads and writes in the buffers: each buffer is read once per
// pass, and each buffer that the phase stores into is written once per pass.
double phase_bytes(const RowEntry& row, std::uint64_t element_count, int pass_count, std::size_t buffers_written);

}  // namespace simdspeed
