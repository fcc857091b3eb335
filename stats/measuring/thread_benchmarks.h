#pragma once

// The rows on several cores at once, as benchmarks of simdspeed-stats:
// <ROW>/elements:<N>/threads:<T>, T threads, each pinned to its own core, each
// running the row's whole measurement on its own buffers, their phases started
// together (stats/machine/threads.h). The counters are the aggregate rates, T x 10^8
// element operations over the phase's time, so that the chart and compare.py
// read them as they read one thread's (stats/measuring/benchmark_counters.h).

#include <string>
#include <vector>

#include "catalogue/working_sets.h"
#include "harness/row_table.h"

namespace simdspeed {

// A row at a size on its threads, one on each core, each measured by `measure`.
struct ThreadedRow {
    const RowEntry* row;
    WorkingSet set;
    std::vector<int> cores;
    RowMeasure* measure = nullptr;
    PhaseControl control = {};  // of every thread's timed phases, each thread setting its own
};

// One measurement of a row on its threads: the aggregate phases, from the
// common start to the last end, and each thread's own phases, with the clocks
// it measured beside them.
struct ThreadedMeasurement {
    PhaseDurations aggregate;
    std::vector<PhaseDurations> each_thread;
};

// Measures the row on its threads once. False, with the reason (a thread that
// could not be pinned), where it could not.
bool measure_threaded(const ThreadedRow& threaded, ThreadedMeasurement& measured, std::string& error);

// A wider form at its row's size on threads, one on each core: each thread makes
// the form's measurement, the form's packed phase (`form_packed`) and then the
// row's 128-bit packed phase on the same data (`row_packed`), each phase begun
// on every thread at once. <ROW>/bits:<W>/elements:<N>/threads:<T>.
struct ThreadedForm {
    const RowEntry* row;
    const FormEntry* form;
    WorkingSet set;
    std::vector<int> cores;
    PhaseDurations (*form_packed)(const FormEntry& form, const Workload& workload) = nullptr;
    RowMeasure* row_packed = nullptr;
    PhaseControl control = {};  // of every thread's timed phases, each thread setting its own
};

// Measures the form on its threads once: the wide packed phase (simd_seconds
// and simd_clock) and the 128-bit packed phase beside it (scalar_seconds and
// scalar_clock), as aggregates and each thread's. False, with the reason, as
// above.
bool measure_threaded(const ThreadedForm& threaded, ThreadedMeasurement& measured, std::string& error);

}  // namespace simdspeed
