#pragma once

// The report's groups of rows, in the order they run, and the processor's
// features they ask for: the report runs them, and the companion's programs
// name and measure the same rows.

#include <cstddef>
#include <vector>

#include "catalogue/cpu_features.h"
#include "harness/row_table.h"

namespace simdspeed {

// A list of groups, in the order they run.
struct GroupList {
    const Group* const* groups;
    std::size_t count;

    const Group* const* begin() const { return groups; }
    const Group* const* end() const { return groups + count; }
};

// The report's groups: its rows and nothing else.
GroupList report_groups();

// The report's rows, in report order.
std::vector<const RowEntry*> report_rows();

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

}  // namespace simdspeed
