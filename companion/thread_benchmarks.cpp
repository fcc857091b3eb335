#include "companion/thread_benchmarks.h"

#include <algorithm>

#include "driver/report.h"
#include "companion/row_benchmarks.h"
#include "companion/threads.h"

namespace simdspeed {

namespace {

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string& failure() {
    static std::string why;
    return why;
}

}  // namespace

void OneThreadReference::keep(double simd_seconds, double scalar_seconds) {
    simd_.push_back(simd_seconds);
    scalar_.push_back(scalar_seconds);
}

PhaseDurations OneThreadReference::median() const { return {median_of(simd_), median_of(scalar_)}; }

ThreadedCounters threaded_counters(const RowEntry& row, const WorkingSet& set, std::size_t threads,
                                   const PhaseDurations& aggregate, const PhaseDurations& one_thread) {
    const double t = static_cast<double>(threads);
    const RowRates rates = rates_of(aggregate.simd_seconds / t, aggregate.scalar_seconds / t);
    const RowRates alone = rates_of(one_thread.simd_seconds, one_thread.scalar_seconds);
    ThreadedCounters counters{};
    counters.packed_rate = rates.simd_rate;
    counters.scalar_rate = rates.scalar_rate;
    counters.speedup = rates.speedup;
    counters.packed_bytes_per_second = t * phase_bytes(row, set.element_count, set.pass_count, 1) / aggregate.simd_seconds;
    counters.scalar_bytes_per_second =
        t * phase_bytes(row, set.element_count, set.pass_count, row.scalar_buffers_written) / aggregate.scalar_seconds;
    counters.packed_scaling = rates.simd_rate / alone.simd_rate;
    counters.scalar_scaling = rates.scalar_rate / alone.scalar_rate;
    return counters;
}

const std::string& threaded_failure() { return failure(); }

bool measure_threaded(const ThreadedRow& threaded, PhaseDurations& aggregate) {
    Workload workload;
    workload.element_count = threaded.set.element_count;
    workload.pass_count = threaded.set.pass_count;
    const RowEntry* row = threaded.row;
    RowMeasure* measure = threaded.measure;
    std::vector<ThreadPhases> phases;
    std::string error;
    if (!run_on_cores(threaded.cores, workload, [row, measure](const Workload& own) { return measure(*row, own); },
                      phases, error)) {
        failure() = error;
        return false;
    }
    aggregate = overlapping_phases(phases);
    return true;
}

}  // namespace simdspeed
