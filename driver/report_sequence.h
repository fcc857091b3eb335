#pragma once

#include <cstddef>
#include <ostream>

#include "driver/cpu_features.h"
#include "harness/row_table.h"

namespace simdspeed {

// A list of groups, in the order they run.
struct GroupList {
    const Group* const* groups;
    std::size_t count;

    const Group* const* begin() const { return groups; }
    const Group* const* end() const { return groups + count; }
};

// The report's groups: its 25 rows and nothing else.
GroupList report_groups();

// What the report asks of the processor: the extensions of its groups alone.
CpuFeatures detect_report_features();

// The groups of a list that run on a processor with these features, in order.
template <class Visit>
void for_each_offered_group(const GroupList& groups, const CpuFeatures& features, Visit visit) {
    for (const Group* group : groups) {
        if (offers(features, group->extension)) {
            visit(*group);
        }
    }
}

// The report's measurement of a row: its kernel, called with ELEMENT_COUNT,
// exactly as the report calls it, where the workload is the report's; the
// row's skeleton with the workload's size, passes and gate otherwise.
PhaseDurations measure_row(const RowEntry& row, const Workload& workload);

// For each group that runs: its header, one line per row and an empty line.
// Each row is measured by `measure` with the report's workload; tests put fakes
// in its place.
void run_report(const CpuFeatures& features, std::wostream& out, RowMeasure* measure = measure_row);

}  // namespace simdspeed
