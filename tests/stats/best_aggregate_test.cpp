/*
 * Checks which repetition of a benchmark is picked as its best, and that this one is shown as a
 * further aggregate after the library's own. Small builders make the repetitions and aggregates by
 * hand, so that most tests need no measuring. A table of cases holds best_repetition to an index,
 * while the RunsShown tests pass in a benchmark's repetitions first and its aggregates second,
 * since the best in the second answer comes from the runs of the first call. The last test, left
 * out on Windows, runs the real program and lets a Python script compare its JSON and CSV.
 */
#include "stats/measuring/best_aggregate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tests/support/scratch_directory.h"

namespace simdspeed {
namespace {

using Counters = std::map<std::string, double>;

// A repetition of ADDPS/elements:2000 as the library reports it: one
// iteration of `milliseconds`, its counters.
BenchmarkRun repetition(int index, int of, double milliseconds, const Counters& counters, bool failed = false) {
    BenchmarkRun run;
    // The library joins these three parts with slashes into the full name that NAME spells out.
    run.run_name.function_name = "ADDPS/elements:2000";
    run.run_name.iterations = "iterations:1";
    run.run_name.time_type = "manual_time";
    run.repetition_index = index;
    run.repetitions = of;
    run.time_unit = benchmark::kMillisecond;
    // Accumulated times are in seconds whatever the display unit: 40 ms is stored as 0.040, and
    // over one iteration is reported as 40 again. The CPU time gets 0.1 ms more per index, so it
    // differs from the real time in all but the first repetition.
    run.real_accumulated_time = milliseconds / 1e3;
    run.cpu_accumulated_time = milliseconds / 1e3 + 1e-4 * index;
    run.error_occurred = failed;
    for (const auto& [name, value] : counters) {
        run.counters[name] = value;
    }
    return run;
}

// Builds one run per entry of `milliseconds`, which also sets the repetition count. `counters` may
// be shorter, even empty: runs past its end get none. `failed` lists zero-based indices, so {1}
// marks the second run.
std::vector<BenchmarkRun> repetitions(const std::vector<double>& milliseconds, const std::vector<Counters>& counters,
                                      const std::vector<int>& failed = {}) {
    std::vector<BenchmarkRun> runs;
    for (std::size_t i = 0; i < milliseconds.size(); ++i) {
        const bool fails = std::find(failed.begin(), failed.end(), static_cast<int>(i)) != failed.end();
        runs.push_back(repetition(static_cast<int>(i), static_cast<int>(milliseconds.size()), milliseconds[i],
                                  i < counters.size() ? counters[i] : Counters{}, fails));
    }
    return runs;
}

// The library's aggregates of these repetitions (their figures do not matter here).
std::vector<BenchmarkRun> aggregates_of(const std::vector<BenchmarkRun>& runs) {
    std::vector<BenchmarkRun> aggregates;
    for (const char* name : {"mean", "median", "stddev", "cv"}) {
        // Starting from a copy of the first run keeps the benchmark's name and repetition count,
        // which tie the aggregates to their repetitions. It also means `runs` must not be empty.
        BenchmarkRun aggregate = runs.front();
        aggregate.run_type = BenchmarkRun::RT_Aggregate;
        aggregate.aggregate_name = name;
        aggregate.aggregate_unit = std::string(name) == "cv" ? benchmark::kPercentage : benchmark::kTime;
        // An aggregate carries the number of runs it was made from here, 3 for three repetitions,
        // where a repetition has its own iteration count.
        aggregate.iterations = static_cast<benchmark::IterationCount>(runs.size());
        aggregates.push_back(aggregate);
    }
    return aggregates;
}

// One row of the table: the arguments for repetitions() and the index expected from
// best_repetition.
struct BestCase {
    const char* name;
    std::vector<double> milliseconds;
    std::vector<Counters> counters;
    std::vector<int> failed;
    // Zero-based index into the repetitions; when all of them failed it is their number, one past
    // the last, as in NoneSucceeded, where two failed runs give 2.
    std::size_t best;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const BestCase& c, std::ostream* out) { *out << c.name; }

class BestRepetition : public ::testing::TestWithParam<BestCase> {};

TEST_P(BestRepetition, IsTheSuccessfulOneWithTheLowestPackedCycles) {
    const BestCase& c = GetParam();
    EXPECT_EQ(best_repetition(repetitions(c.milliseconds, c.counters, c.failed)), c.best);
}

// Each case's best is neither the fastest in time nor the first, unless the
// case is about those.
const BestCase BEST_CASES[] = {
    {"ARowByItsCyclesPerBlockNotItsRateOrTime",
     {40, 42, 39},
     {{{"SSE_cycles_per_block", 1.3}, {"SSE", 3e9}},
      {{"SSE_cycles_per_block", 1.1}, {"SSE", 2e9}},
      {{"SSE_cycles_per_block", 1.2}, {"SSE", 2.5e9}}},
     {},
     1},
    {"CyclesPerElementWhereABenchmarkHasThem",
     {40, 42, 39},
     {{{"SSE_cycles_per_element", 0.40}, {"SSE_cycles_per_block", 1.0}},
      {{"SSE_cycles_per_element", 0.30}, {"SSE_cycles_per_block", 1.4}},
      {{"SSE_cycles_per_element", 0.35}, {"SSE_cycles_per_block", 1.2}}},
     {},
     1},
    {"AWiderFormByItsOwnPackedPhase",
     {40, 42, 39},
     {{{"packed_cycles_per_block", 1.0}, {"packed", 9e9}},
      {{"packed_cycles_per_block", 0.9}, {"packed", 8e9}},
      {{"packed_cycles_per_block", 1.1}, {"packed", 7e9}}},
     {},
     1},
    {"ACompiledFormByItsOwnPhaseNotTheHandWrittenOnesBesideIt",
     {40, 42, 39},
     {{{"compiled_cycles_per_element", 0.40}, {"compiled", 9e9}},
      {{"compiled_cycles_per_element", 0.30}, {"compiled", 8e9}},
      {{"compiled_cycles_per_element", 0.35}, {"compiled", 7e9}}},
     {},
     1},
    {"ACompiledFormWithoutAClockByItsRate", {40, 42, 39}, {{{"compiled", 8e9}}, {{"compiled", 9e9}}, {{"compiled", 7e9}}}, {}, 1},
    {"NoClockTheHighestPackedRate", {40, 42, 39}, {{{"SSE", 2e9}}, {{"SSE", 3e9}}, {{"SSE", 2.5e9}}}, {}, 1},
    {"APhaseAloneTheLowestTime", {40, 38, 39}, {}, {}, 1},
    {"AFailedRepetitionIsNeverPicked",
     {40, 42, 39},
     {{{"SSE_cycles_per_block", 1.3}}, {{"SSE_cycles_per_block", 0.5}}, {{"SSE_cycles_per_block", 1.2}}},
     {1},
     2},
    {"AFailedRepetitionWithoutCountersLeavesTheOthersJudgedByCycles",
     {1, 42, 39},
     {{}, {{"SSE_cycles_per_block", 1.1}}, {{"SSE_cycles_per_block", 1.2}}},
     {0},
     1},
    {"TheFirstOfEquals",
     {40, 42, 39},
     {{{"SSE_cycles_per_block", 1.3}}, {{"SSE_cycles_per_block", 1.1}}, {{"SSE_cycles_per_block", 1.1}}},
     {},
     1},
    {"OneRepetitionIsItsOwnBest", {40}, {{{"SSE_cycles_per_block", 1.3}}}, {}, 0},
    {"NoneSucceeded", {40, 42}, {{{"SSE_cycles_per_block", 1.3}}, {{"SSE_cycles_per_block", 1.1}}}, {0, 1}, 2},
};

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, BestRepetition, ::testing::ValuesIn(BEST_CASES),
                         [](const ::testing::TestParamInfo<BestCase>& info) { return std::string(info.param.name); });

std::vector<std::string> names_of(const std::vector<BenchmarkRun>& runs) {
    std::vector<std::string> names;
    for (const BenchmarkRun& run : runs) {
        // For an aggregate the library appends an underscore and the aggregate's name, which is
        // how the tests tell \"_mean\" from \"_best\".
        names.push_back(run.benchmark_name());
    }
    return names;
}

const std::string NAME = "ADDPS/elements:2000/iterations:1/manual_time";

// The best follows the library's aggregates, with every figure of the one
// repetition it is; with the aggregates alone asked for, the repetitions are
// held back and the best still comes.
TEST(RunsShown, AddTheBestAfterTheLibrarysAggregatesWithEveryFigureOfItsRepetition) {
    // The second repetition has the lowest cycles, 1.1, yet the longest time and the lowest rate.
    // Choosing by time would give the third and choosing by rate the first, so a wrong criterion
    // shows in the figures below.
    const std::vector<BenchmarkRun> runs =
        repetitions({40, 42, 39}, {{{"SSE_cycles_per_block", 1.3}, {"SSE", 3e9}, {"speedup", 3.9}},
                                   {{"SSE_cycles_per_block", 1.1}, {"SSE", 2e9}, {"speedup", 4.1}},
                                   {{"SSE_cycles_per_block", 1.2}, {"SSE", 2.5e9}, {"speedup", 4.0}}});
    for (const bool aggregates_only : {false, true}) {
        SCOPED_TRACE(aggregates_only ? "aggregates only" : "every repetition");
        // A fresh object for each mode, so that nothing remembered from one can reach the other.
        RunsShown shown(aggregates_only);
        // This call has to come before the one with the aggregates: it hands over the repetitions
        // the best is picked from, even when it returns none of them.
        EXPECT_EQ(shown.of(runs).size(), aggregates_only ? 0u : 3u);
        const std::vector<BenchmarkRun> aggregates = shown.of(aggregates_of(runs));
        // Asserted, because the checks below take the last element to be the best.
        ASSERT_EQ(names_of(aggregates), (std::vector<std::string>{NAME + "_mean", NAME + "_median", NAME + "_stddev",
                                                                  NAME + "_cv", NAME + "_best"}));
        const BenchmarkRun& best = aggregates.back();
        const BenchmarkRun& picked = runs[1];
        EXPECT_EQ(best.run_type, BenchmarkRun::RT_Aggregate);
        EXPECT_EQ(best.aggregate_name, "best");
        EXPECT_EQ(best.aggregate_unit, benchmark::kTime);
        EXPECT_EQ(best.run_name.str(), NAME);
        // One iteration, as in the repetition; the aggregates beside it say 3, so a best copied
        // from one of those would fail here.
        EXPECT_EQ(best.iterations, picked.iterations);
        EXPECT_EQ(best.repetitions, 3);
        // Both times come from the second repetition: 42 ms real and 42.1 ms CPU.
        EXPECT_EQ(best.GetAdjustedRealTime(), picked.GetAdjustedRealTime());
        EXPECT_EQ(best.GetAdjustedCPUTime(), picked.GetAdjustedCPUTime());
        // Equal sizes rule out extra counters, and the loop then finds each expected one by name;
        // at() throws if one is absent.
        ASSERT_EQ(best.counters.size(), picked.counters.size());
        for (const auto& [counter, value] : picked.counters) {
            EXPECT_EQ(best.counters.at(counter).value, value.value) << counter;
        }
    }
}

// Where the library makes no aggregates (one repetition, or one that
// succeeded), the repetitions are shown even with the aggregates alone asked
// for, as the library shows them, and no best comes.
TEST(RunsShown, ShowTheRepetitionsOfABenchmarkWithoutAggregatesAndNoBest) {
    // In the second case index 1 failed, which leaves a single success out of two runs.
    const struct {
        const char* name;
        std::vector<BenchmarkRun> runs;
    } cases[] = {
        {"OneRepetition", repetitions({40}, {{{"SSE_cycles_per_block", 1.3}}})},
        {"OneSucceeded", repetitions({40, 42}, {{{"SSE_cycles_per_block", 1.3}}, {{"SSE_cycles_per_block", 1.1}}}, {1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunsShown shown(true);
        // Nothing is held back: the second case gives back both runs, the failed one included.
        EXPECT_EQ(shown.of(c.runs).size(), c.runs.size());
        // The next benchmark's aggregates carry no best of these.
        BenchmarkRun other = c.runs.front();
        // Another function name makes this a different benchmark, though the figures are the same.
        other.run_name.function_name = "MULPS/elements:2000";
        const std::vector<BenchmarkRun> others = aggregates_of({other});
        // Four aggregates go in and four must come out; a fifth would be a best made from the
        // earlier benchmark's repetitions.
        EXPECT_EQ(shown.of(others).size(), others.size());
    }
}

#ifndef _WIN32
// Reads the JSON (sys.argv[1]) and the CSV (sys.argv[2]) of one run and
// prints what disagrees, then how many bests it checked: one per benchmark,
// every field the same as one of its repetitions' (the one of lowest packed
// cycles), in the CSV as in the JSON.
const char* const BEST_IN_JSON_AND_CSV = R"py(
import csv, json, sys
benchmarks = json.load(open(sys.argv[1]))["benchmarks"]
records = {}
with open(sys.argv[2], newline="") as f:
    for record in csv.DictReader(f):
        records.setdefault(record["name"], []).append(record)
SAME = {"run_name", "run_type", "repetitions", "threads", "aggregate_name", "aggregate_unit",
        "family_index", "per_family_instance_index", "name", "repetition_index"}
names = sorted({b["run_name"] for b in benchmarks})
for name in names:
    repetitions = [b for b in benchmarks if b["run_name"] == name and b["run_type"] == "iteration"]
    bests = [b for b in benchmarks if b["run_name"] == name and b.get("aggregate_name") == "best"]
    if len(bests) != 1 or bests[0]["run_type"] != "aggregate" or bests[0]["name"] != name + "_best":
        print(name, "has", [b["name"] for b in bests])
        continue
    best = bests[0]
    figures = {k: v for k, v in best.items() if k not in SAME}
    same = [r for r in repetitions if {k: v for k, v in r.items() if k not in SAME} == figures]
    if not same:
        print(name, "best is none of its repetitions")
        continue
    cycles = next(c for c in ("SSE_cycles_per_element", "SSE_cycles_per_block") if c in best)
    if best[cycles] != min(r[cycles] for r in repetitions):
        print(name, "best is not the lowest", cycles)
    if len(records.get(best["name"], [])) != 1:
        print(name, "has no one best in the CSV")
        continue
    (record,) = records[best["name"]]
    repetition_records = [r for r in records.get(name, []) if r["real_time"] == record["real_time"]]
    if len(repetition_records) != 1:
        print(name, "best's record is not one repetition's:", record)
    elif {k: v for k, v in record.items() if k != "name"} != \
         {k: v for k, v in repetition_records[0].items() if k != "name"}:
        print(name, "best's record differs from its repetition's")
    for field in ["real_time", "cpu_time"] + [k for k in figures if k not in ("iterations", "time_unit", "real_time", "cpu_time")]:
        if float(record[field]) != best[field]:
            print(name, field, record[field], "where the JSON has", best[field])
print("bests", len(names))
)py";

// A real short run, two rows at one size, three repetitions: the JSON file
// and the CSV display hold one best per benchmark, one of its repetitions.
TEST(SimdspeedStats, EveryBenchmarkHasOneBestThatIsOneOfItsRepetitionsInTheJsonAndTheCsv) {
    const test::ScratchDirectory directory("simdspeed_best");
    const std::string json = directory.file("rows.json");
    const std::string csv = directory.file("rows.csv");
    // The CSV goes to standard output and from there to its file, while the JSON is written by the
    // program itself. The slash after 100000 in the filter keeps longer counts such as 1000000
    // from matching. The exit status is asserted since the script needs both files.
    ASSERT_EQ(test::run_command(test::shell_quoted(SIMDSPEED_STATS) +
                                " --benchmark_filter='^(ADDPS|PSADBW)/elements:100000/' --benchmark_repetitions=3"
                                " --benchmark_format=csv --benchmark_out=" +
                                test::shell_quoted(json) + " > " + test::shell_quoted(csv) + " 2>/dev/null")
                  .exit_status,
              0);
    // With -c, Python puts the first argument after the script in sys.argv[1], so the JSON must
    // come before the CSV.
    const test::CommandResult checked = test::run_command("python3 -c " + test::shell_quoted(BEST_IN_JSON_AND_CSV) +
                                                          " " + test::shell_quoted(json) + " " +
                                                          test::shell_quoted(csv));
    // Compared whole: a line printed for a disagreement makes the output differ, and the count of
    // 2 fails if the filter matched fewer or more benchmarks.
    EXPECT_EQ(checked.output, "bests 2\n");
}
#endif

}  // namespace
}  // namespace simdspeed
