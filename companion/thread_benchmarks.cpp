/*
 * Runs one row's measurement on several cores at once, then reports the phases both combined
 * across the threads and thread by thread.
 */
#include "companion/thread_benchmarks.h"

#include "companion/threads.h"

namespace simdspeed {

bool measure_threaded(const ThreadedRow& threaded, ThreadedMeasurement& measured, std::string& error) {
    Workload workload;
    workload.element_count = threaded.set.element_count;
    workload.pass_count = threaded.set.pass_count;
    const RowEntry* row = threaded.row;
    RowMeasure* measure = threaded.measure;
    std::vector<ThreadPhases> phases;
    if (!run_on_cores(threaded.cores, workload, [row, measure](const Workload& own) { return measure(*row, own); },
                      phases, error)) {
        // On failure measured keeps its former contents; the reason is in error.
        return false;
    }
    measured.aggregate = overlapping_phases(phases);
    // Emptied first, so that a measured reused for another call does not accumulate threads.
    measured.each_thread.clear();
    for (const ThreadPhases& thread : phases) {
        measured.each_thread.push_back(thread.durations);
    }
    return true;
}

}  // namespace simdspeed
