/*
 * Runs the working-set chooser for each row of the report's groups under several cache
 * descriptions, and checks the sizes it returns. Each case pairs the sizes handed to the chooser
 * with those its answer is judged by, which differ only where nothing is reported. The sets are
 * walked in order, carrying the previous size and a tally of level names, and the tally is
 * compared once the walk ends.
 */
#include "catalogue/working_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "catalogue/groups.h"

namespace simdspeed {
namespace {

struct CachesCase {
    const char* name;
    CacheSizes reported;
    CacheSizes used;  // the fallback where nothing is reported
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const CachesCase& c, std::ostream* out) { *out << c.name; }

class WorkingSets : public ::testing::TestWithParam<CachesCase> {};

TEST_P(WorkingSets, FitEachLevelOrExceedTheLastAndDoTheReportsWorkPerPhase) {
    const CacheSizes& caches = GetParam().used;
    for (const Group* group : report_groups()) {
        for (const RowEntry& row : *group) {
            // The iterator constructor copies exactly three characters, so each label needs at
            // least that many.
            SCOPED_TRACE(std::string(row.label, row.label + 3));
            const std::vector<WorkingSet> sets = working_sets(row, GetParam().reported);
            std::uint64_t previous = 0;
            bool report = false;
            std::map<std::string, int> sizes_of_level;  // every level has one size, named by every set it is
            for (const WorkingSet& set : sets) {
                EXPECT_NE(std::find(set.levels.begin(), set.levels.end(), set.level), set.levels.end());
                for (const std::string& level : set.levels) {
                    ++sizes_of_level[level];
                }
                // Starting from zero, the strict comparison also rejects an empty first set.
                EXPECT_GT(set.element_count, previous) << "ascending, one measurement per size";
                previous = set.element_count;
                EXPECT_EQ(set.element_count % 16, 0u) << "whole blocks and scalar steps";
                // 10^8 is 2^8 * 5^8, so a size must divide it and keep a factor of 16: 2000
                // elements go with 50000 passes.
                EXPECT_EQ(set.element_count * static_cast<std::uint64_t>(set.pass_count), 100000000u)
                    << "10^8 element operations per phase";
                const std::uint64_t bytes = working_set_bytes(row, set.element_count);
                if (set.level == "L1d") {
                    // With a 32 KiB L1d, this admits more than 4096 and at most 16384 bytes.
                    EXPECT_LE(bytes, caches.l1d / 2);
                    EXPECT_GT(bytes, caches.l1d / 8) << "not needlessly small";
                } else if (set.level == "L2") {
                    EXPECT_LE(bytes, caches.l2 / 2);
                    // Larger than the whole level below, so the data cannot all sit there: above
                    // 32 KiB and up to 256 KiB for ThisMachine.
                    EXPECT_GT(bytes, caches.l1d);
                } else if (set.level == "L3") {
                    EXPECT_LE(bytes, caches.l3 / 2);
                    EXPECT_GT(bytes, caches.l2);
                } else if (set.level == "memory") {
                    // At most one pass of 10^8 elements: with a very large last
                    // level, rows of small elements get that and no more.
                    EXPECT_TRUE(bytes >= 5 * caches.l3 / 2 || set.element_count == 100000000u) << bytes;
                    // These two bounds hold even at the 10^8 cap; with a 32 MiB L3 the usual range
                    // is 80 to 128 MiB.
                    EXPECT_GT(bytes, caches.l3);
                    EXPECT_LE(bytes, 4 * caches.l3);
                } else {
                    // A set that shares its size with the report's must carry "report" as its main
                    // level, or the flag stays false; the cache bounds above are then not applied
                    // to it.
                    EXPECT_EQ(set.level, "report");
                    EXPECT_EQ(set.element_count, ELEMENT_COUNT);
                    EXPECT_EQ(set.pass_count, PASS_COUNT);
                    report = true;
                }
            }
            EXPECT_TRUE(report) << "the report's size is always measured";
            // Whole-map equality catches a missing level, a repeated one and an unknown name
            // alike.
            EXPECT_EQ(sizes_of_level, (std::map<std::string, int>{{"L1d", 1}, {"L2", 1}, {"L3", 1}, {"memory", 1},
                                                                   {"report", 1}}));
            EXPECT_EQ(sets.back().level, "memory");
        }
    }
}

constexpr CacheSizes THIS_MACHINE = {32 * 1024, 512 * 1024, 32 * 1024 * 1024};

// The case name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Machines, WorkingSets,
    ::testing::Values(CachesCase{"ThisMachine", THIS_MACHINE, THIS_MACHINE},
                      CachesCase{"NothingReported", {0, 0, 0}, FALLBACK_CACHES},
                      CachesCase{"LargeCaches", {48 * 1024, 2048 * 1024, 96 * 1024 * 1024},
                                 {48 * 1024, 2048 * 1024, 96 * 1024 * 1024}}),
    [](const ::testing::TestParamInfo<CachesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simdspeed
