#pragma once

// The rows on several cores at once, as benchmarks of simdspeed-stats:
// <ROW>/elements:<N>/threads:<T>, T threads, each pinned to its own core, each
// running the row's whole measurement on its own buffers, their phases started
// together (companion/threads.h). The counters are the aggregate rates, T x 10^8
// element operations over the phase's time, so that the chart and compare.py
// read them as they read one thread's (companion/benchmark_counters.h).

#include <string>
#include <vector>

#include "companion/working_sets.h"
#include "harness/row_table.h"

namespace simdspeed {

// A row at a size on its threads, one on each core, each measured by `measure`.
struct ThreadedRow {
    const RowEntry* row;
    WorkingSet set;
    std::vector<int> cores;
    RowMeasure* measure = nullptr;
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

}  // namespace simdspeed
