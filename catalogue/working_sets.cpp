#include "catalogue/working_sets.h"

#include <algorithm>

#include "harness/vector_width.h"

namespace simdspeed {

namespace {

constexpr std::uint64_t OPERATIONS = 100000000;  // OPERATIONS_PER_PHASE, as an integer
static_assert(static_cast<double>(OPERATIONS) == OPERATIONS_PER_PHASE, "one figure of work per phase");
// Elements: a multiple of every row's block and scalar step (16 covers them
// all at 128 bits), and a whole number of blocks of the widest width's form of a
// row with elements of that many bytes: 16 elements for 4- and 8-byte elements,
// 64 for bytes.
constexpr std::uint64_t granule_of(std::uint64_t element_bytes) {
    const std::uint64_t widest = WidestWidth::bytes / element_bytes;
    return widest > 16 ? widest : 16;
}
static_assert(256 % granule_of(1) == 0 && 256 % granule_of(8) == 0, "a power of two that divides 10^8");

// The element counts that divide the operations and are multiples of the granule.
std::vector<std::uint64_t> counts(std::uint64_t granule) {
    // 10^8 = 2^8 * 5^8: its divisors that are multiples of the granule 2^g are
    // 2^a * 5^b, g <= a <= 8.
    std::vector<std::uint64_t> found;
    for (std::uint64_t two = granule; two <= 256; two *= 2) {
        for (std::uint64_t n = two; n <= OPERATIONS && OPERATIONS % n == 0; n *= 5) {
            found.push_back(n);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::uint64_t working_set_bytes(const RowEntry& row, std::uint64_t element_count) {
    return element_count * row.element_bytes * row.buffer_count;
}

bool fits_in_level(std::uint64_t bytes, std::uint64_t level_bytes) { return bytes <= level_bytes / 2; }

CacheSizes with_fallbacks(const CacheSizes& reported) {
    return {reported.l1d != 0 ? reported.l1d : FALLBACK_CACHES.l1d, reported.l2 != 0 ? reported.l2 : FALLBACK_CACHES.l2,
            reported.l3 != 0 ? reported.l3 : FALLBACK_CACHES.l3};
}

std::vector<ChosenCacheLevel> cache_levels(const CacheSizes& reported) {
    const CacheSizes chosen = with_fallbacks(reported);
    std::vector<ChosenCacheLevel> levels;
    for (const CacheLevel& level : CACHE_LEVELS) {
        levels.push_back({level.name, chosen.*level.bytes, reported.*level.bytes != 0});
    }
    return levels;
}

std::vector<WorkingSet> working_sets(const RowEntry& row, const CacheSizes& reported) {
    const CacheSizes caches = with_fallbacks(reported);
    const std::uint64_t per_element = row.element_bytes * row.buffer_count;
    const std::vector<std::uint64_t> candidates = counts(granule_of(row.element_bytes));
    auto largest_fitting = [&](std::uint64_t level_bytes) {
        std::uint64_t chosen = candidates.front();
        for (std::uint64_t n : candidates) {
            if (fits_in_level(n * per_element, level_bytes)) {
                chosen = n;
            }
        }
        return chosen;
    };
    // The size nearest to `bytes` that is at least `least`.
    auto nearest_beyond = [&](std::uint64_t bytes, std::uint64_t least) {
        std::uint64_t chosen = candidates.back();
        for (std::uint64_t n : candidates) {
            const std::uint64_t size = n * per_element;
            const auto distance = [&](std::uint64_t x) { return x > bytes ? x - bytes : bytes - x; };
            if (size >= least && distance(size) < distance(chosen * per_element)) {
                chosen = n;
            }
        }
        return chosen;
    };
    std::vector<WorkingSet> sets;
    for (const CacheLevel& level : CACHE_LEVELS) {
        sets.push_back({largest_fitting(caches.*level.bytes), 0, level.name});
    }
    sets.push_back({ELEMENT_COUNT, 0, "report"});
    sets.push_back({nearest_beyond(3 * caches.l3, 5 * caches.l3 / 2), 0, "memory"});
    std::stable_sort(sets.begin(), sets.end(),
                     [](const WorkingSet& x, const WorkingSet& y) { return x.element_count < y.element_count; });
    // One measurement per size: where a level's size is the report's, the report's name stands.
    std::vector<WorkingSet> unique;
    for (const WorkingSet& set : sets) {
        if (!unique.empty() && unique.back().element_count == set.element_count) {
            if (set.level == "report") {
                unique.back().level = set.level;
            }
            unique.back().levels.push_back(set.level);
            continue;
        }
        unique.push_back(set);
        unique.back().levels = {set.level};
    }
    for (WorkingSet& set : unique) {
        set.pass_count = static_cast<int>(OPERATIONS / set.element_count);
    }
    return unique;
}

}  // namespace simdspeed
