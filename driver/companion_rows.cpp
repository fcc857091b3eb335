#include "driver/companion_rows.h"

#include <vector>

namespace simdspeed {

// The report's groups first, so that the companions' benchmarks keep its order;
// a group of the companions' own goes after them.
GroupList companion_groups() {
    static const std::vector<const Group*> groups = [] {
        const GroupList report = report_groups();
        return std::vector<const Group*>(report.begin(), report.end());
    }();
    return {groups.data(), groups.size()};
}

}  // namespace simdspeed
