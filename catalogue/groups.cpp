/*
 * Keeps the report's groups in one static array, which the returned GroupList merely points into,
 * so the list outlives the call. The rows and the needed extensions are both read off that list,
 * so they cannot disagree with it.
 */
#include "catalogue/groups.h"

#include <iterator>
#include <vector>

#include "kernels/groups.h"

namespace simdspeed {

GroupList report_groups() {
    static const Group* const groups[] = {&sse_group(), &sse2_group(), &sse3_group()};
    return {groups, std::size(groups)};
}

std::vector<const RowEntry*> report_rows() {
    std::vector<const RowEntry*> rows;
    for (const Group* group : report_groups()) {
        for (const RowEntry& entry : *group) {
            rows.push_back(&entry);
        }
    }
    return rows;
}

CpuFeatures detect_report_features() {
    std::vector<Extension> needed;
    for (const Group* group : report_groups()) {
        needed.push_back(group->extension);
    }
    return detect_cpu_features(needed);
}

}  // namespace simdspeed
