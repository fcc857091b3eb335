/*
 * Measures and prints the report in one pass over the offered groups, so a row's line is written
 * and ended before the next row is measured.
 */
#include "driver/report_sequence.h"

#include "driver/report.h"

namespace simdspeed {

PhaseDurations measure_row(const RowEntry& row, const Workload& workload) {
    // Any other workload goes to the row's own measure function, since the kernel call below
    // passes only ELEMENT_COUNT.
    if (!is_report_workload(workload)) {
        return row.measure(row, workload);
    }
    PhaseDurations durations;
    row.kernel(ELEMENT_COUNT, durations.simd_seconds, durations.scalar_seconds);
    return durations;
}

void run_report(const CpuFeatures& features, std::wostream& out, RowMeasure* measure) {
    for_each_offered_group(report_groups(), features, [&](const Group& group) {
        out << group.header;
        end_line(out);
        for (const RowEntry& row : group) {
            const PhaseDurations durations = measure(row, Workload{});
            report_result(out, row.label, durations.simd_seconds, durations.scalar_seconds);
        }
        end_line(out);
    });
}

}  // namespace simdspeed
