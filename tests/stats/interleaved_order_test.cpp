// The order of simdspeed-stats' repetitions: interleaved over every selected
// benchmark, each kind of benchmark (a row, its phases alone, a row on threads,
// a wider form, one on threads, a compiled form) has its repetitions spread
// over the run, and every figure anchored to another benchmark is that of all
// the anchor's repetitions, as it is with each benchmark's repetitions back to
// back (the order without interleaving, which stays as it was).

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include "statistics/median.h"
#include "stats/machine/threads.h"
#include "stats/measuring/row_benchmarks.h"
#include "stats/measuring/settled_runs.h"
#include "tests/stats/collecting_reporter.h"

namespace simdspeed {
namespace {

using BenchmarkRun = benchmark::BenchmarkReporter::Run;

using test::CollectingReporter;

// Every phase a little slower than the one measured before it, so that each
// repetition's figures differ and a median of some repetitions is not that of
// all of them.
std::atomic<int> calls{0};
double later(double seconds) { return seconds * (1.0 + 0.003 * calls++); }

PhaseDurations row_measure(const RowEntry&, const Workload&) { return {later(0.025), later(0.1)}; }
PhaseDurations row_packed(const RowEntry&, const Workload&) { return {later(0.025), 0.0}; }
PhaseDurations form_packed(const FormEntry&, const Workload&) { return {later(0.0125), 0.0}; }
PhaseDurations compiled_packed(const CompiledEntry& form, const Workload&) {
    return {later(form.bits == 128 ? 0.02 : 0.01), 0.0};
}

const std::string ROW = "ADDPS/elements:2000";
const std::string FORM = "ADDPS/bits:256/elements:2000";
constexpr int REPETITIONS = 6;

std::string full(const std::string& name) { return library_name_of(name); }

struct Ran {
    std::vector<std::string> order;  // each repetition's benchmark, as they ran
    std::map<std::string, std::vector<BenchmarkRun>> repetitions;
    std::map<std::string, std::map<std::string, BenchmarkRun>> aggregates;
    std::vector<std::string> reported;  // each benchmark's name, in the order reported
    std::vector<std::string> registered;  // every benchmark's name, in the order registered
};

Ran run_with(bool interleaved, std::size_t threads) {
    char program[] = "interleaved_order_test";
    std::string repetitions = "--benchmark_repetitions=" + std::to_string(REPETITIONS);
    std::string interleaving =
        std::string("--benchmark_enable_random_interleaving=") + (interleaved ? "true" : "false");
    char filter[] = "--benchmark_filter=^ADDPS/(bits:256/|compiled/bits:(128|256)/)?elements:2000/";
    char time_unit[] = "--benchmark_time_unit=ms";
    char* arguments[] = {program, repetitions.data(), interleaving.data(), filter, time_unit, nullptr};
    int count = 5;
    benchmark::Initialize(&count, arguments);
    benchmark::ClearRegisteredBenchmarks();

    Ran ran;
    SettledRuns settled;
    RowBenchmarkOptions options;
    options.core_hz = 4e9;
    options.measure = row_measure;
    options.row_packed = row_packed;
    options.form_packed = form_packed;
    options.compiled = CompiledSizes::all;
    options.compiled_packed = compiled_packed;
    options.phases = true;
    const std::vector<int> cores = allowed_cores();
    options.thread_counts = threads > 1 ? std::vector<std::size_t>{1, threads} : std::vector<std::size_t>{1};
    options.cores = cores;
    options.hooks = {[&ran](const std::string& name) { ran.order.push_back(name); }, nullptr};
    options.settled = interleaved ? &settled : nullptr;
    CpuFeatures features;
    features.has_sse = features.has_sse2 = features.has_sse3 = features.has_avx = features.has_avx2 = true;
    RunRecord record;
    ran.registered = register_row_benchmarks(features, CacheSizes{32 * 1024, 512 * 1024, 32 * 1024 * 1024}, options, record);

    CollectingReporter collected;
    HeldReporter held(collected, settled);
    benchmark::RunSpecifiedBenchmarks(interleaved ? static_cast<benchmark::BenchmarkReporter*>(&held) : &collected);
    benchmark::ClearRegisteredBenchmarks();
    for (const BenchmarkRun& run : collected.runs) {
        if (run.run_type == BenchmarkRun::RT_Iteration) {
            if (ran.repetitions[run.benchmark_name()].empty()) {
                ran.reported.push_back(run.benchmark_name());
            }
            ran.repetitions[run.benchmark_name()].push_back(run);
        } else {
            ran.aggregates[run.run_name.str()][run.aggregate_name] = run;
        }
    }
    return ran;
}

double counter(const BenchmarkRun& run, const char* name) {
    const auto found = run.counters.find(name);
    if (found == run.counters.end()) {
        ADD_FAILURE() << run.benchmark_name() << " has no " << name;
        return 0.0;
    }
    return found->second.value;
}

std::vector<double> each(const std::vector<BenchmarkRun>& runs, const char* name) {
    std::vector<double> values;
    for (const BenchmarkRun& run : runs) {
        values.push_back(counter(run, name));
    }
    return values;
}

// The seconds of each repetition's packed (or other) phase, from its rate of 10^8 element operations.
std::vector<double> seconds_of(const std::vector<BenchmarkRun>& runs, const char* rate) {
    std::vector<double> seconds;
    for (const BenchmarkRun& run : runs) {
        seconds.push_back(1e8 / counter(run, rate));
    }
    return seconds;
}

// Every figure anchored to another benchmark is that of all its repetitions:
// what each is in the order where they run back to back.
void expect_anchored_to_every_repetition(const Ran& ran, std::size_t threads) {
    const auto& row = ran.repetitions.at(full(ROW));
    const auto& form = ran.repetitions.at(full(FORM));
    const double row_speedup = median_of(each(row, "speedup"));
    const double row_speedup_cycles = median_of(each(row, "speedup_cycles"));
    for (const BenchmarkRun& run : form) {
        EXPECT_NEAR(counter(run, "speedup"), counter(run, "over_128") * row_speedup, 1e-12 * row_speedup);
        EXPECT_NEAR(counter(run, "speedup_cycles"), counter(run, "over_128_cycles") * row_speedup_cycles,
                    1e-12 * row_speedup_cycles);
    }
    // The aggregates are of the settled repetitions.
    EXPECT_DOUBLE_EQ(counter(ran.aggregates.at(full(FORM)).at("median"), "speedup"), median_of(each(form, "speedup")));
    const double form_speedup = median_of(each(form, "speedup"));
    for (const auto& [compiled, hand_written] :
         std::vector<std::pair<std::string, double>>{{"ADDPS/compiled/bits:128/elements:2000", row_speedup},
                                                     {"ADDPS/compiled/bits:256/elements:2000", form_speedup}}) {
        SCOPED_TRACE(compiled);
        for (const BenchmarkRun& run : ran.repetitions.at(full(compiled))) {
            EXPECT_NEAR(counter(run, "compiled_speedup") * counter(run, "packed_over_compiled"), hand_written,
                        1e-12 * hand_written);
        }
    }
    // Each phase alone is the phase of the row's repetition of the same place.
    for (const auto& [phase, rate] : std::vector<std::pair<std::string, const char*>>{{"packed", "SSE"},
                                                                                      {"scalar", "NON"}}) {
        const auto& alone = ran.repetitions.at(full(ROW + "/phase:" + phase));
        const std::vector<double> seconds = seconds_of(row, rate);
        ASSERT_EQ(alone.size(), seconds.size());
        for (std::size_t k = 0; k < alone.size(); ++k) {
            EXPECT_NEAR(alone[k].GetAdjustedRealTime(), 1e3 * seconds[k], 1e-9) << phase << " " << k;
        }
    }
    if (threads < 2) {
        return;
    }
    const std::string on = "/threads:" + std::to_string(threads);
    // A row on threads scales over the row's median one-thread phase.
    const double row_packed_seconds = median_of(seconds_of(row, "SSE"));
    for (const BenchmarkRun& run : ran.repetitions.at(full(ROW + on))) {
        EXPECT_NEAR(counter(run, "SSE_scaling"), counter(run, "SSE") * row_packed_seconds / 1e8, 1e-9);
    }
    // A wider form on threads: over the form's median one-thread phase, and
    // its speedup over the row's median on as many threads.
    const double form_packed_seconds = median_of(seconds_of(form, "packed"));
    const double threaded_row_speedup = median_of(each(ran.repetitions.at(full(ROW + on)), "speedup"));
    for (const BenchmarkRun& run : ran.repetitions.at(full(FORM + on))) {
        EXPECT_NEAR(counter(run, "packed_scaling"), counter(run, "packed") * form_packed_seconds / 1e8, 1e-9);
        EXPECT_NEAR(counter(run, "speedup"), counter(run, "over_128") * threaded_row_speedup,
                    1e-12 * threaded_row_speedup);
    }
}

// Where each benchmark's repetitions ran, by their places in the run.
std::map<std::string, std::vector<std::size_t>> places_of(const std::vector<std::string>& order) {
    std::map<std::string, std::vector<std::size_t>> places;
    for (std::size_t i = 0; i < order.size(); ++i) {
        places[order[i]].push_back(i);
    }
    return places;
}

struct OrderCase {
    bool interleaved;
    std::size_t threads;
};

class InterleavedOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(InterleavedOrder, SpreadsEachKindsRepetitionsAndAnchorsEachFigureToAllTheAnchorsRepetitions) {
    const OrderCase& c = GetParam();
    if (c.threads > allowed_cores().size()) {
        GTEST_SKIP() << "this process may run on fewer cores than " << c.threads;
    }
    calls = 0;
    const Ran ran = run_with(c.interleaved, c.threads);
    const auto places = places_of(ran.order);
    std::vector<std::string> kinds = {ROW, ROW + "/phase:packed", ROW + "/phase:scalar", FORM,
                                      "ADDPS/compiled/bits:128/elements:2000",
                                      "ADDPS/compiled/bits:256/elements:2000"};
    if (c.threads > 1) {
        kinds.push_back(ROW + "/threads:" + std::to_string(c.threads));
        kinds.push_back(FORM + "/threads:" + std::to_string(c.threads));
    }
    ASSERT_EQ(places.size(), kinds.size());
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        const std::vector<std::size_t>& at = places.at(full(kind));
        ASSERT_EQ(at.size(), static_cast<std::size_t>(REPETITIONS));
        ASSERT_EQ(ran.repetitions.at(full(kind)).size(), static_cast<std::size_t>(REPETITIONS));
        const bool back_to_back = at.back() - at.front() == at.size() - 1;
        EXPECT_NE(back_to_back, c.interleaved) << "its repetitions ran at " << at.front() << " to " << at.back();
        // Its repetitions are reported in the order they ran.
        for (std::size_t k = 0; k < at.size(); ++k) {
            EXPECT_EQ(ran.repetitions.at(full(kind))[k].repetition_index, static_cast<int64_t>(k));
        }
    }
    // The benchmarks are reported in the order they were registered, whatever the order they ran in.
    std::vector<std::string> registered;
    for (const std::string& name : ran.order) {
        if (std::find(registered.begin(), registered.end(), name) == registered.end()) {
            registered.push_back(name);
        }
    }
    std::vector<std::string> selected;
    for (const std::string& name : ran.registered) {
        if (places.count(name) != 0) {
            selected.push_back(name);
        }
    }
    EXPECT_EQ(ran.reported, selected);
    if (!c.interleaved) {
        // The old order: each benchmark's repetitions back to back, in the order registered.
        std::vector<std::string> old;
        for (const std::string& name : registered) {
            old.insert(old.end(), REPETITIONS, name);
        }
        EXPECT_EQ(ran.order, old);
        EXPECT_EQ(registered, selected);
    }
    expect_anchored_to_every_repetition(ran, c.threads);
}

INSTANTIATE_TEST_SUITE_P(Orders, InterleavedOrder,
                         ::testing::Values(OrderCase{true, 1}, OrderCase{false, 1}, OrderCase{true, 2},
                                           OrderCase{false, 2}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.interleaved ? "Interleaved" : "BackToBack") + "OnOneAnd" +
                                    std::to_string(info.param.threads) + "Threads";
                         });

}  // namespace
}  // namespace simdspeed
