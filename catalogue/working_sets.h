#pragma once

// The sizes at which simdspeed-stats measures a row: the report's, and sizes
// whose buffers fit in each cache level or exceed the last one.

#include <cstdint>
#include <string>
#include <vector>

#include "harness/row_table.h"

namespace simdspeed {

// Bytes of the data caches of one core, as the machine reports them.
struct CacheSizes {
    std::uint64_t l1d = 0;
    std::uint64_t l2 = 0;
    std::uint64_t l3 = 0;
};

// Where the machine reports no size for a level.
constexpr CacheSizes FALLBACK_CACHES = {32 * 1024, 256 * 1024, 16 * 1024 * 1024};

// A working-set size of a row: element_count elements per buffer and the
// passes per phase that make OPERATIONS_PER_PHASE element operations.
struct WorkingSet {
    std::uint64_t element_count;
    int pass_count;
    std::string level;  // "L1d", "L2", "L3", "report" or "memory"
    // Every level it is the size of, `level` among them: the report's size may
    // also be a level's, and one size may fit two levels.
    std::vector<std::string> levels = {};
};

// The cache levels that sizes are chosen for, smallest first, by their names in
// WorkingSet::level.
struct CacheLevel {
    const char* name;
    std::uint64_t CacheSizes::*bytes;
};
inline constexpr CacheLevel CACHE_LEVELS[] = {{"L1d", &CacheSizes::l1d}, {"L2", &CacheSizes::l2}, {"L3", &CacheSizes::l3}};

// A cache level of `level_bytes` fits buffers of `bytes` when they take at most
// half of it, so that the rest of the program's data fits beside them.
bool fits_in_level(std::uint64_t bytes, std::uint64_t level_bytes);

// A size for each level, the largest whose buffers it fits (fits_in_level);
// memory is the size nearest to three times the last level, and at least two
// and a half times it (or, for a row of small elements on a machine whose last
// level is very large, the largest size: one pass of 10^8 elements). Every
// element count divides OPERATIONS_PER_PHASE and is a multiple of 16 (any row's
// block and scalar step), so that each phase does exactly the report's work.
// Ascending; the report's size is always among them.
std::vector<WorkingSet> working_sets(const RowEntry& row, const CacheSizes& caches);

// The sizes the levels are taken to have: each as reported, or its fallback
// where the machine reported none.
CacheSizes with_fallbacks(const CacheSizes& reported);

// Each level as the working sets were chosen for it, L1d, L2, L3: its bytes, and
// whether the machine reported them (where not, they are the fallback's).
struct ChosenCacheLevel {
    std::string level;
    std::uint64_t bytes = 0;
    bool reported = false;
};
std::vector<ChosenCacheLevel> cache_levels(const CacheSizes& reported);

// Total bytes of the row's buffers at a size.
std::uint64_t working_set_bytes(const RowEntry& row, std::uint64_t element_count);

}  // namespace simdspeed
