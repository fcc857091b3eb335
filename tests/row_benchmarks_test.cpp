#include "driver/row_benchmarks.h"

#include <gtest/gtest.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "expected_report.h"

namespace simdspeed {
namespace {

// Keeps what the library reports of every run.
class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    std::vector<Run> runs;
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& reported) override {
        runs.insert(runs.end(), reported.begin(), reported.end());
    }
};

void fake_kernel(const RowEntry&, double& simd_seconds, double& scalar_seconds) {
    simd_seconds = 0.025;
    scalar_seconds = 0.1;
}

std::string narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text) {
        result.push_back(static_cast<char>(c));
    }
    return result;
}

class RowBenchmarkGating : public ::testing::TestWithParam<test::GatingCase> {};

TEST_P(RowBenchmarkGating, RegistersTheRowsOfTheEnabledGroupsInTableOrder) {
    // One iteration per run, as simdspeed-stats has by default.
    char program[] = "row_benchmarks_test";
    char min_time[] = "--benchmark_min_time=0.000000001";
    char* arguments[] = {program, min_time, nullptr};
    int count = 2;
    benchmark::Initialize(&count, arguments);

    const CpuFeatures features = GetParam().features;
    benchmark::ClearRegisteredBenchmarks();
    const std::size_t registered = register_row_benchmarks(features, fake_kernel);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::vector<std::string> expected;
    for (const test::ExpectedGroup& group : test::expected_groups()) {
        if (features.*group.enabled) {
            for (const test::ExpectedRow& row : group.rows) {
                expected.push_back(narrow(row.label.substr(0, row.label.size() - 2)) + "/manual_time");
            }
        }
    }
    std::vector<std::string> names;
    for (const auto& run : reporter.runs) {
        names.push_back(run.benchmark_name());
        EXPECT_EQ(run.iterations, 1);
        EXPECT_DOUBLE_EQ(run.GetAdjustedRealTime(), 125.0) << "manual time: both phases, in ms";
        EXPECT_DOUBLE_EQ(run.counters.at("SSE"), 4e9);
        EXPECT_DOUBLE_EQ(run.counters.at("NON"), 1e9);
        EXPECT_DOUBLE_EQ(run.counters.at("speedup"), 4.0);
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(registered, expected.size());
    benchmark::ClearRegisteredBenchmarks();
}

INSTANTIATE_TEST_SUITE_P(Bits, RowBenchmarkGating, ::testing::ValuesIn(test::gating_cases()),
                         [](const ::testing::TestParamInfo<test::GatingCase>& info) {
                             return std::string(info.param.name);
                         });

// One entry of the JSON report: its string and number fields.
struct Entry {
    std::map<std::string, std::string> text;
    std::map<std::string, double> number;
};

std::vector<Entry> json_entries(const std::string& arguments) {
    const std::string command = std::string("'") + SIMDSPEED_STATS + "' --benchmark_format=json " + arguments;
    std::string json;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;) {
            json.append(chunk, n);
        }
        EXPECT_EQ(pclose(pipe), 0);
    }
    std::vector<Entry> entries;
    const std::size_t benchmarks = json.find("\"benchmarks\"");
    if (benchmarks == std::string::npos) {
        ADD_FAILURE() << "no benchmarks in: " << json;
        return entries;
    }
    const std::string list = json.substr(benchmarks);
    const std::regex object(R"(\{[^{}]*\})");
    const std::regex text_field(R"x("(\w+)": "([^"]*)")x");
    const std::regex number_field(R"x("(\w+)": ([-+0-9.eE]+))x");
    for (std::sregex_iterator o(list.begin(), list.end(), object), end; o != end; ++o) {
        Entry entry;
        const std::string body = o->str();
        for (std::sregex_iterator f(body.begin(), body.end(), text_field); f != end; ++f) {
            entry.text[(*f)[1]] = (*f)[2];
        }
        for (std::sregex_iterator f(body.begin(), body.end(), number_field); f != end; ++f) {
            entry.number[(*f)[1]] = std::stod((*f)[2]);
        }
        entries.push_back(entry);
    }
    return entries;
}

TEST(SimdspeedStats, JsonRunHasTheCountersPerRepetitionAndTheLibrarysAggregates) {
    const std::vector<Entry> entries = json_entries("--benchmark_filter=^ADDPS/ --benchmark_repetitions=2");
    int repetitions = 0;
    std::map<std::string, const Entry*> aggregates;
    for (const Entry& entry : entries) {
        ASSERT_EQ(entry.text.at("name").rfind("ADDPS/manual_time", 0), 0u) << entry.text.at("name");
        for (const char* counter : {"SSE", "NON", "speedup"}) {
            ASSERT_EQ(entry.number.count(counter), 1u) << counter << " in " << entry.text.at("name");
        }
        if (entry.text.at("run_type") == "iteration") {
            ++repetitions;
            EXPECT_EQ(entry.number.at("iterations"), 1.0);
            const double quotient = entry.number.at("SSE") / entry.number.at("NON");
            EXPECT_NEAR(quotient, entry.number.at("speedup"), 1e-9 * quotient);
            EXPECT_GT(entry.number.at("SSE"), 0.0);
        } else {
            aggregates[entry.text.at("aggregate_name")] = &entry;
        }
    }
    EXPECT_EQ(repetitions, 2);
    EXPECT_EQ(aggregates.count("median"), 1u);
    EXPECT_EQ(aggregates.count("cv"), 1u);
    EXPECT_EQ(aggregates.count("mean"), 1u);
}

TEST(SimdspeedStats, RepeatsTenTimesByDefault) {
    int repetitions = 0;
    for (const Entry& entry : json_entries("--benchmark_filter=^PSADBW/")) {
        repetitions += entry.text.at("run_type") == "iteration";
    }
    EXPECT_EQ(repetitions, 10);
}

}  // namespace
}  // namespace simdspeed
