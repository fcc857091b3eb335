#include "driver/companion_rows.h"

#include <iterator>

#include "kernels/groups.h"

namespace simdspeed {

// The report's groups first, so that the companions' benchmarks keep its order;
// a group of the companions' own goes after them.
GroupList companion_groups() {
    static const Group* const groups[] = {&sse_group(), &sse2_group(), &sse3_group()};
    return {groups, std::size(groups)};
}

}  // namespace simdspeed
