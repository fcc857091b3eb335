#include "companion/thread_benchmarks.h"

#include "companion/threads.h"

namespace simdspeed {

bool measure_threaded(const ThreadedRow& threaded, PhaseDurations& aggregate, std::string& error) {
    Workload workload;
    workload.element_count = threaded.set.element_count;
    workload.pass_count = threaded.set.pass_count;
    workload.control = threaded.control;
    const RowEntry* row = threaded.row;
    RowMeasure* measure = threaded.measure;
    std::vector<ThreadPhases> phases;
    if (!run_on_cores(threaded.cores, workload, [row, measure](const Workload& own) { return measure(*row, own); },
                      phases, error)) {
        return false;
    }
    aggregate = overlapping_phases(phases);
    return true;
}

}  // namespace simdspeed
