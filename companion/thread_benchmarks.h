#pragma once

// The rows on several cores at once, as benchmarks of simdspeed-stats:
// <ROW>/elements:<N>/threads:<T>, T threads, each pinned to its own core, each
// running the row's whole measurement on its own buffers, their phases started
// together (companion/threads.h). The counters are the aggregate rates, T x 10^8
// element operations over the phase's time, so that the chart and compare.py
// read them as they read one thread's.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "companion/working_sets.h"
#include "harness/row_table.h"

namespace simdspeed {

// One thread's phases of a row at a size, as its one-thread benchmark measured
// them in this run: the reference of the threads' scaling.
class OneThreadReference {
public:
    void keep(double simd_seconds, double scalar_seconds);
    bool empty() const { return simd_.empty(); }
    // The medians of the kept phases.
    PhaseDurations median() const;

private:
    std::vector<double> simd_;
    std::vector<double> scalar_;
};

struct ThreadedRow {
    const RowEntry* row;
    WorkingSet set;
    std::vector<int> cores;  // one thread on each
    RowMeasure* measure = nullptr;
    std::shared_ptr<OneThreadReference> reference;  // may be empty when the row's one-thread benchmark did not run
};

// The counters of T threads' aggregate phases.
struct ThreadedCounters {
    double packed_rate;   // T x 10^8 over the packed phase's time
    double scalar_rate;
    double speedup;
    double packed_bytes_per_second;
    double scalar_bytes_per_second;
    double packed_scaling;  // the aggregate rate over one thread's
    double scalar_scaling;
};
ThreadedCounters threaded_counters(const RowEntry& row, const WorkingSet& set, std::size_t threads,
                                   const PhaseDurations& aggregate, const PhaseDurations& one_thread);

// Why the last threaded measurement could not run (a thread that could not
// be pinned), or empty.
const std::string& threaded_failure();

// Measures the row on its threads once: the aggregate phases. On a failure it
// notes why (threaded_failure) and returns false.
bool measure_threaded(const ThreadedRow& threaded, PhaseDurations& aggregate);

}  // namespace simdspeed
