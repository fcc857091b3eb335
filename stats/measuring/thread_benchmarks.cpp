/*
 * Turns a row or a wider form into a job that one thread can run, runs that job on the listed
 * cores, and combines what the threads report. Both overloads share one path and differ only in
 * the job they build. A failure on the cores is handed straight back, with its reason in error.
 */
#include "stats/measuring/thread_benchmarks.h"

#include "stats/machine/threads.h"

namespace simdspeed {

namespace {

// Runs `job` on the cores, its two gated phases overlapping: the aggregate phases and each
// thread's own.
bool measure_on_cores(const std::vector<int>& cores, const WorkingSet& set, const PhaseControl& control,
                      const ThreadJob& job, ThreadedMeasurement& measured, std::string& error) {
    Workload workload;
    workload.element_count = set.element_count;
    workload.pass_count = set.pass_count;
    workload.control = control;
    std::vector<ThreadPhases> phases;
    // On failure the caller's measured is left untouched, as nothing is assigned to it before this
    // point.
    if (!run_on_cores(cores, workload, job, phases, error)) {
        return false;
    }
    measured.aggregate = overlapping_phases(phases);
    // Cleared so that a measurement object used again holds this run's threads alone.
    measured.each_thread.clear();
    for (const ThreadPhases& thread : phases) {
        measured.each_thread.push_back(thread.durations);
    }
    return true;
}

}  // namespace

bool measure_threaded(const ThreadedRow& threaded, ThreadedMeasurement& measured, std::string& error) {
    const RowEntry* row = threaded.row;
    RowMeasure* measure = threaded.measure;
    return measure_on_cores(
        threaded.cores, threaded.set, threaded.control, [row, measure](const Workload& own) { return measure(*row, own); },
        measured, error);
}

bool measure_threaded(const ThreadedForm& threaded, ThreadedMeasurement& measured, std::string& error) {
    const ThreadedForm form = threaded;
    // The gate opens before each packed phase: the wide one, then the 128-bit one.
    return measure_on_cores(
        threaded.cores, threaded.set, threaded.control,
        [form](const Workload& own) {
            const PhaseDurations wide = form.form_packed(*form.form, own);
            const PhaseDurations narrow = form.row_packed(*form.row, own);
            // Each packed function leaves its time in simd_seconds. The 128-bit time moves to the
            // scalar place here, so the pair is combined just as a row's packed and scalar phases
            // are.
            return PhaseDurations{wide.simd_seconds, narrow.simd_seconds, wide.simd_clock, narrow.simd_clock};
        },
        measured, error);
}

}  // namespace simdspeed
