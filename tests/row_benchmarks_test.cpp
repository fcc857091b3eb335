#include "companion/row_benchmarks.h"

#include <gtest/gtest.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "companion/json_text.h"
#include "companion/output_document.h"
#include "companion/progress.h"
#include "companion/threads.h"
#include "companion/stats_options.h"
#include "expected_report.h"
#include "run_command.h"
#include "scratch_directory.h"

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

// Every phase of every row at every size: 0.025 s packed and 0.1 s scalar.
PhaseDurations fake_measure(const RowEntry&, const Workload&) { return {0.025, 0.1}; }

std::string narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text) {
        result.push_back(static_cast<char>(c));
    }
    return result;
}

constexpr CacheSizes THIS_MACHINE = {32 * 1024, 512 * 1024, 32 * 1024 * 1024};
constexpr double FAKE_CORE_HZ = 4e9;

// Runs what is registered, then clears it: every run the library reports, or
// the repetitions alone.
std::vector<benchmark::BenchmarkReporter::Run> run_and_clear(bool repetitions_only = false) {
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    std::vector<benchmark::BenchmarkReporter::Run> runs;
    for (const auto& run : reporter.runs) {
        if (!repetitions_only || run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration) {
            runs.push_back(run);
        }
    }
    return runs;
}

// In milliseconds, as simdspeed-stats reports by default; the benchmarks that
// the filter selects once each, whatever an earlier test of this process gave
// the library; none registered yet.
void initialize_library(const std::string& filter_flag = "--benchmark_filter=.") {
    char program[] = "row_benchmarks_test";
    char time_unit[] = "--benchmark_time_unit=ms";
    std::string filter = filter_flag;
    char repetitions[] = "--benchmark_repetitions=1";
    char* arguments[] = {program, time_unit, filter.data(), repetitions, nullptr};
    int count = 4;
    benchmark::Initialize(&count, arguments);
    benchmark::ClearRegisteredBenchmarks();
}

std::vector<benchmark::BenchmarkReporter::Run> run_registered(const CpuFeatures& features) {
    initialize_library();
    RowBenchmarkOptions options;
    options.core_hz = FAKE_CORE_HZ;
    options.measure = fake_measure;
    RunRecord record;
    register_row_benchmarks(features, THIS_MACHINE, options, record);
    return run_and_clear();
}

// The row and the element count of a benchmark's name, ROW/elements:N/iterations:1/manual_time.
bool parse_name(const std::string& name, std::string& row, std::uint64_t& elements) {
    static const std::regex form(R"(^([A-Z0-9]+)/elements:([0-9]+)/iterations:1/manual_time$)");
    std::smatch match;
    if (!std::regex_match(name, match, form)) {
        return false;
    }
    row = match[1];
    elements = std::stoull(match[2]);
    return true;
}

class RowBenchmarkGating : public ::testing::TestWithParam<test::GatingCase> {};

TEST_P(RowBenchmarkGating, RegistersEveryRowOfTheEnabledGroupsInTableOrderAtAscendingSizes) {
    const CpuFeatures features = GetParam().features;
    std::vector<std::string> expected_rows;
    for (const test::ExpectedGroup& group : test::expected_groups()) {
        if (features.*group.enabled) {
            for (const test::ExpectedRow& row : group.rows) {
                expected_rows.push_back(narrow(row.label.substr(0, row.label.size() - 2)));
            }
        }
    }
    std::vector<std::string> rows;
    std::map<std::string, std::vector<std::uint64_t>> sizes;
    for (const auto& run : run_registered(features)) {
        std::string row;
        std::uint64_t elements = 0;
        ASSERT_TRUE(parse_name(run.benchmark_name(), row, elements)) << run.benchmark_name();
        if (rows.empty() || rows.back() != row) {
            rows.push_back(row);
        }
        sizes[row].push_back(elements);
        EXPECT_EQ(run.iterations, 1);
        EXPECT_DOUBLE_EQ(run.GetAdjustedRealTime(), 125.0) << "manual time: both phases, in ms";
        EXPECT_DOUBLE_EQ(run.counters.at("SSE"), 4e9);
        EXPECT_DOUBLE_EQ(run.counters.at("NON"), 1e9);
        EXPECT_DOUBLE_EQ(run.counters.at("speedup"), 4.0);
    }
    EXPECT_EQ(rows, expected_rows);
    for (const auto& [row, counts] : sizes) {
        EXPECT_GE(counts.size(), 4u) << row << ": the report's size and the cache levels";
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << row;
        EXPECT_NE(std::find(counts.begin(), counts.end(), ELEMENT_COUNT), counts.end()) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, RowBenchmarkGating, ::testing::ValuesIn(test::gating_cases()),
                         [](const ::testing::TestParamInfo<test::GatingCase>& info) {
                             return std::string(info.param.name);
                         });

// Bandwidth: the bytes a phase moves in its buffers per second. A pass reads
// every buffer once and writes the buffers it stores into once; a phase makes
// 10^8 element operations whatever the size, so with 0.025 s and 0.1 s:
struct BandwidthCase {
    const char* row;
    double packed_bytes_per_second;
    double scalar_bytes_per_second;
    double working_set_at_report_size;
    // At FAKE_CORE_HZ (4e9): 10^8 cycles packed, 4 x 10^8 scalar, over the
    // phase's blocks (10^8 / elements per block) and steps (10^8 / stride).
    double cycles_per_block;
    double cycles_per_step;
};

TEST(RowBenchmarks, BandwidthAndCyclesCountEveryBufferAccessBlockAndStepOfAPhase) {
    const BandwidthCase cases[] = {
        // 4-byte elements, read A and B, write A; one element per scalar step.
        {"ADDPS", 1e8 * 4 * 3 / 0.025, 1e8 * 4 * 3 / 0.1, 800000, 4.0, 4.0},
        // One buffer, read and written.
        {"SQRTPS", 1e8 * 4 * 2 / 0.025, 1e8 * 4 * 2 / 0.1, 400000, 4.0, 4.0},
        // Bytes: 16 per block, 8 per scalar step.
        {"PSADBW", 1e8 * 1 * 3 / 0.025, 1e8 * 1 * 3 / 0.1, 200000, 16.0, 32.0},
        // 8-byte elements: 2 per block.
        {"ADDPD", 1e8 * 8 * 3 / 0.025, 1e8 * 8 * 3 / 0.1, 1600000, 2.0, 4.0},
        // A 64-bit word per scalar step.
        {"XORPS", 1e8 * 4 * 3 / 0.025, 1e8 * 4 * 3 / 0.1, 800000, 4.0, 8.0},
        // A block per scalar step.
        {"PSLLDQ", 1e8 * 4 * 2 / 0.025, 1e8 * 4 * 2 / 0.1, 400000, 4.0, 16.0},
        // The scalar phase stores into B too, and steps by two elements.
        {"HADDPS", 1e8 * 4 * 3 / 0.025, 1e8 * 4 * 4 / 0.1, 800000, 4.0, 8.0},
        {"HSUBPD", 1e8 * 8 * 3 / 0.025, 1e8 * 8 * 4 / 0.1, 1600000, 2.0, 8.0},
    };
    const auto runs = run_registered({true, true, true});
    for (const BandwidthCase& c : cases) {
        SCOPED_TRACE(c.row);
        int seen = 0;
        for (const auto& run : runs) {
            std::string row;
            std::uint64_t elements = 0;
            if (!parse_name(run.benchmark_name(), row, elements) || row != c.row) {
                continue;
            }
            ++seen;
            EXPECT_NEAR(run.counters.at("SSE_bytes_per_second"), c.packed_bytes_per_second, 1e-9 * c.packed_bytes_per_second)
                << elements << " elements";
            EXPECT_NEAR(run.counters.at("NON_bytes_per_second"), c.scalar_bytes_per_second, 1e-9 * c.scalar_bytes_per_second)
                << elements << " elements";
            if (elements == ELEMENT_COUNT) {
                EXPECT_DOUBLE_EQ(run.counters.at("working_set"), c.working_set_at_report_size);
            }
            EXPECT_DOUBLE_EQ(run.counters.at("SSE_cycles_per_block"), c.cycles_per_block) << elements << " elements";
            EXPECT_DOUBLE_EQ(run.counters.at("NON_cycles_per_step"), c.cycles_per_step) << elements << " elements";
        }
        EXPECT_GE(seen, 4);
    }
}

// Each call a new measurement: the n-th makes its packed phase n ms and its
// scalar phase 10n ms.
int measurements = 0;
PhaseDurations numbered_measure(const RowEntry&, const Workload&) {
    ++measurements;
    return {0.001 * measurements, 0.010 * measurements};
}

std::vector<benchmark::BenchmarkReporter::Run> run_phases(const char* filter) {
    char program[] = "row_benchmarks_test";
    char time_unit[] = "--benchmark_time_unit=ms";
    char repetitions[] = "--benchmark_repetitions=3";
    std::string filter_flag = std::string("--benchmark_filter=") + filter;
    char* arguments[] = {program, time_unit, repetitions, filter_flag.data(), nullptr};
    int count = 4;
    benchmark::Initialize(&count, arguments);
    benchmark::ClearRegisteredBenchmarks();
    measurements = 0;
    RowBenchmarkOptions options;
    options.core_hz = FAKE_CORE_HZ;
    options.measure = numbered_measure;
    options.phases = true;
    RunRecord record;
    register_row_benchmarks({true, true, true}, THIS_MACHINE, options, record);
    return run_and_clear(true);
}

// With phases, a comparison of times sees each phase: the phase benchmarks report
// the phases of the row's own measurements, repetition by repetition, and
// measure nothing more.
TEST(RowBenchmarks, PhaseBenchmarksReportThePhasesOfTheRowsOwnMeasurements) {
    const auto runs = run_phases("^ADDPS/elements:100000/");
    ASSERT_EQ(runs.size(), 9u) << "3 repetitions of the row, then of each phase";
    EXPECT_EQ(measurements, 3);
    for (int repetition = 0; repetition < 3; ++repetition) {
        const double packed = 1.0 * (repetition + 1);  // ms
        const double scalar = 10.0 * (repetition + 1);
        EXPECT_EQ(runs[repetition].benchmark_name(), "ADDPS/elements:100000/iterations:1/manual_time");
        EXPECT_DOUBLE_EQ(runs[repetition].GetAdjustedRealTime(), packed + scalar);
        EXPECT_EQ(runs[3 + repetition].benchmark_name(),
                  "ADDPS/elements:100000/phase:packed/iterations:1/manual_time");
        EXPECT_DOUBLE_EQ(runs[3 + repetition].GetAdjustedRealTime(), packed);
        EXPECT_EQ(runs[6 + repetition].benchmark_name(),
                  "ADDPS/elements:100000/phase:scalar/iterations:1/manual_time");
        EXPECT_DOUBLE_EQ(runs[6 + repetition].GetAdjustedRealTime(), scalar);
    }
}

TEST(RowBenchmarks, APhaseBenchmarkAloneMeasuresItsOwnPhase) {
    const auto runs = run_phases("^ADDPS/elements:100000/phase:scalar");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(measurements, 3);
    EXPECT_DOUBLE_EQ(runs[2].GetAdjustedRealTime(), 30.0);
}

// The wider forms. What each row has at 256 and 512 bits, written out here apart
// from the forms' tables: the extension its form needs, none where it has none.
struct ExpectedForms {
    const char* row;
    bool CpuFeatures::*at_256;
    bool CpuFeatures::*at_512;
};

const std::vector<ExpectedForms>& expected_forms() {
    static const std::vector<ExpectedForms> forms = [] {
        std::vector<ExpectedForms> rows;
        for (const char* row : {"ADDPS", "SUBPS", "MULPS", "DIVPS", "RCPPS", "RSQRTPS", "SQRTPS", "ADDPD", "SUBPD",
                                "MULPD", "DIVPD"}) {
            rows.push_back({row, &CpuFeatures::has_avx, &CpuFeatures::has_avx512f});
        }
        for (const char* row : {"ANDNPS", "ANDPS", "ORPS", "XORPS"}) {
            rows.push_back({row, &CpuFeatures::has_avx, &CpuFeatures::has_avx512dq});
        }
        for (const char* row : {"PADDQ", "PSUBQ", "PMULUDQ"}) {
            rows.push_back({row, &CpuFeatures::has_avx2, &CpuFeatures::has_avx512f});
        }
        for (const char* row : {"PSADBW", "PSLLDQ", "PSRLDQ"}) {
            rows.push_back({row, &CpuFeatures::has_avx2, &CpuFeatures::has_avx512bw});
        }
        for (const char* row : {"HADDPS", "HSUBPS", "HADDPD", "HSUBPD"}) {
            rows.push_back({row, &CpuFeatures::has_avx, nullptr});
        }
        return rows;
    }();
    return forms;
}

// The report's extensions and these.
CpuFeatures report_and(std::initializer_list<bool CpuFeatures::*> wider) {
    CpuFeatures features;
    features.has_sse = features.has_sse2 = features.has_sse3 = true;
    for (bool CpuFeatures::*extension : wider) {
        features.*extension = true;
    }
    return features;
}

std::vector<std::string> registered_names(const CpuFeatures& features) {
    benchmark::ClearRegisteredBenchmarks();
    RowBenchmarkOptions options;
    options.measure = fake_measure;
    RunRecord record;
    const std::vector<std::string> names = register_row_benchmarks(features, THIS_MACHINE, options, record);
    benchmark::ClearRegisteredBenchmarks();
    return names;
}

struct WideNamesCase {
    const char* name;
    CpuFeatures features;
};

// After each row's benchmark at a size, one per offered form, narrowest first:
// at every size but PSADBW's 100000 elements at 512 bits, which are not a whole
// number of 64-byte blocks.
TEST(WideForms, FollowTheirRowAtEachSizeWhereTheirExtensionIsOffered) {
    const WideNamesCase cases[] = {
        {"All", report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx2, &CpuFeatures::has_avx512f,
                            &CpuFeatures::has_avx512bw, &CpuFeatures::has_avx512dq})},
        {"NoAvx512", report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx2})},
        {"AvxWithoutAvx2", report_and({&CpuFeatures::has_avx})},
        {"Avx512FAlone", report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx2, &CpuFeatures::has_avx512f})},
    };
    for (const WideNamesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> names = registered_names(c.features);
        std::vector<std::string> expected;
        for (const std::string& name : names) {
            std::string row;
            std::uint64_t elements = 0;
            if (!parse_name(name, row, elements)) {
                continue;
            }
            expected.push_back(name);
            const auto forms = std::find_if(expected_forms().begin(), expected_forms().end(),
                                            [&](const ExpectedForms& f) { return f.row == row; });
            ASSERT_NE(forms, expected_forms().end()) << row;
            const std::string size = "/elements:" + std::to_string(elements) + "/iterations:1/manual_time";
            if (c.features.*forms->at_256) {
                expected.push_back(row + "/bits:256" + size);
            }
            if (forms->at_512 != nullptr && c.features.*forms->at_512 && !(row == "PSADBW" && elements == 100000)) {
                expected.push_back(row + "/bits:512" + size);
            }
        }
        EXPECT_EQ(names, expected);
        EXPECT_GT(names.size(), 120u);
    }
}

// Fakes of the two packed phases of a wide benchmark: the form's, 12.5 ms at 256
// bits and 6.25 ms at 512, and the row's, 25 ms; each keeps the workloads it
// was given.
std::vector<std::pair<std::uint64_t, int>> form_workloads;
std::vector<std::pair<std::uint64_t, int>> row_workloads;
PhaseDurations fake_form_packed(const FormEntry& form, const Workload& workload) {
    form_workloads.emplace_back(workload.element_count, workload.pass_count);
    return {form.width.bytes == 32 ? 0.0125 : 0.00625, 0.0};
}
PhaseDurations fake_row_packed(const RowEntry&, const Workload& workload) {
    row_workloads.emplace_back(workload.element_count, workload.pass_count);
    return {0.025, 0.0};
}

std::vector<std::string> hooked;  // the benchmarks the before-hook was called for
int hooks_after = 0;

std::vector<benchmark::BenchmarkReporter::Run> run_wide(const char* filter, int repetitions, RowMeasure* measure) {
    char program[] = "row_benchmarks_test";
    char time_unit[] = "--benchmark_time_unit=ms";
    std::string repetitions_flag = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string filter_flag = std::string("--benchmark_filter=") + filter;
    char* arguments[] = {program, time_unit, repetitions_flag.data(), filter_flag.data(), nullptr};
    int count = 4;
    benchmark::Initialize(&count, arguments);
    benchmark::ClearRegisteredBenchmarks();
    measurements = 0;
    form_workloads.clear();
    row_workloads.clear();
    hooked.clear();
    hooks_after = 0;
    RowBenchmarkOptions options;
    options.core_hz = FAKE_CORE_HZ;
    options.measure = measure;
    options.form_packed = fake_form_packed;
    options.row_packed = fake_row_packed;
    options.hooks = {[](const std::string& name) { hooked.push_back(name); }, [] { ++hooks_after; }};
    RunRecord record;
    register_row_benchmarks(report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx2, &CpuFeatures::has_avx512f,
                                        &CpuFeatures::has_avx512bw, &CpuFeatures::has_avx512dq}),
                            THIS_MACHINE, options, record);
    return run_and_clear(true);
}

// With the row's phases at 25 ms packed and 100 ms scalar: 10^8 element
// operations over the wide phase's seconds, and its quotients by the 128-bit
// packed phase beside it and by the row's scalar phase.
struct WideCountersCase {
    const char* row;
    unsigned bits;
    double manual_ms;
    double packed;
    double over_128;
    double speedup;
    double bytes_per_second;
    // At FAKE_CORE_HZ: the wide phase's cycles over 10^8 / elements per wide block.
    double cycles_per_block;
};

TEST(WideForms, CountTheirRatesAgainstThe128BitPackedAndTheRowsScalarPhase) {
    const WideCountersCase cases[] = {
        // 4-byte elements, read A and B, write A: 8 per 256-bit block, 16 per 512.
        {"ADDPS", 256, 37.5, 8e9, 2.0, 8.0, 1e8 * 4 * 3 / 0.0125, 4.0},
        {"ADDPS", 512, 31.25, 1.6e10, 4.0, 16.0, 1e8 * 4 * 3 / 0.00625, 4.0},
        // One buffer, read and written.
        {"SQRTPS", 256, 37.5, 8e9, 2.0, 8.0, 1e8 * 4 * 2 / 0.0125, 4.0},
        // Bytes: 32 per 256-bit block, 64 per 512.
        {"PSADBW", 256, 37.5, 8e9, 2.0, 8.0, 1e8 * 1 * 3 / 0.0125, 16.0},
        {"PSADBW", 512, 31.25, 1.6e10, 4.0, 16.0, 1e8 * 1 * 3 / 0.00625, 16.0},
        // 8-byte elements: 8 per 512-bit block.
        {"ADDPD", 512, 31.25, 1.6e10, 4.0, 16.0, 1e8 * 8 * 3 / 0.00625, 2.0},
    };
    const auto runs = run_wide(".", 1, fake_measure);
    for (const WideCountersCase& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " at " + std::to_string(c.bits));
        const std::string prefix = std::string(c.row) + "/bits:" + std::to_string(c.bits) + "/elements:";
        int seen = 0;
        for (const auto& run : runs) {
            const std::string name = run.benchmark_name();
            if (name.rfind(prefix, 0) != 0) {
                continue;
            }
            ++seen;
            SCOPED_TRACE(name);
            EXPECT_EQ(run.iterations, 1);
            EXPECT_DOUBLE_EQ(run.GetAdjustedRealTime(), c.manual_ms);
            EXPECT_DOUBLE_EQ(run.counters.at("packed"), c.packed);
            EXPECT_DOUBLE_EQ(run.counters.at("over_128"), c.over_128);
            EXPECT_DOUBLE_EQ(run.counters.at("speedup"), c.speedup);
            EXPECT_NEAR(run.counters.at("packed_bytes_per_second"), c.bytes_per_second, 1e-9 * c.bytes_per_second);
            EXPECT_DOUBLE_EQ(run.counters.at("packed_cycles_per_block"), c.cycles_per_block);
            EXPECT_EQ(run.counters.count("working_set"), 1u);
            for (const auto& [counter, value] : run.counters) {
                EXPECT_NE(counter.rfind("SSE", 0), 0u) << counter;
                EXPECT_NE(counter.rfind("NON", 0), 0u) << counter;
            }
        }
        EXPECT_GE(seen, 4);
    }
    // Both phases of a repetition on the same workload.
    EXPECT_EQ(form_workloads, row_workloads);
}

// The scalar rate is the row's own benchmark's: the median of its repetitions
// in the run, or, where it did not run, one measurement of the row at that size
// for all its forms. The row's measurements: scalar phases of 10, 20, 60 and
// 30 ms, in turn, whose median (25 ms) is neither their mean, nor the first or
// the last.
PhaseDurations scripted_measure(const RowEntry&, const Workload&) {
    static const double scalar[] = {0.010, 0.020, 0.060, 0.030};
    return {0.001, scalar[measurements++ % 4]};
}

struct WideScalarCase {
    const char* filter;
    int row_measurements;
    double speedup_256;  // the scalar seconds over 12.5 ms
};

TEST(WideForms, TakeTheScalarPhaseFromTheRowsOwnRepetitionsOrMeasureItOnce) {
    const WideScalarCase cases[] = {
        {"^ADDPS/(bits:256/)?elements:100000/", 4, 0.025 / 0.0125},
        {"^ADDPS/bits:256/elements:100000/", 1, 0.010 / 0.0125},
        {"^ADDPS/bits:(256|512)/elements:100000/", 1, 0.010 / 0.0125},
    };
    for (const WideScalarCase& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto runs = run_wide(c.filter, 4, scripted_measure);
        EXPECT_EQ(measurements, c.row_measurements);
        int wide = 0;
        for (const auto& run : runs) {
            if (run.benchmark_name().find("/bits:256/") != std::string::npos) {
                ++wide;
                EXPECT_DOUBLE_EQ(run.counters.at("speedup"), c.speedup_256);
            }
        }
        EXPECT_EQ(wide, 4);
        // The hooks around every repetition, of every benchmark.
        EXPECT_EQ(hooked.size(), runs.size());
        EXPECT_EQ(hooks_after, static_cast<int>(runs.size()));
        EXPECT_EQ(std::count(hooked.begin(), hooked.end(), "ADDPS/bits:256/elements:100000/iterations:1/manual_time"),
                  4);
        const auto wide_runs = static_cast<std::size_t>(std::count_if(runs.begin(), runs.end(), [](const auto& run) {
            return run.benchmark_name().find("/bits:") != std::string::npos;
        }));
        const std::vector<std::pair<std::uint64_t, int>> at_report_size(wide_runs, {100000, 1000});
        EXPECT_EQ(form_workloads, at_report_size);
        EXPECT_EQ(row_workloads, form_workloads);
    }
}

// What a machine says of the extensions: the report's offered, and of the wider
// ones those the processor reports and those whose state the system enables.
SupportTable said(std::initializer_list<Extension> reported, std::initializer_list<Extension> enabled) {
    SupportTable support{};
    for (const Extension extension : {Extension::sse, Extension::sse2, Extension::sse3}) {
        support[static_cast<std::size_t>(extension)] = {true, true};
    }
    for (const Extension extension : reported) {
        support[static_cast<std::size_t>(extension)].reported = true;
    }
    for (const Extension extension : enabled) {
        support[static_cast<std::size_t>(extension)].enabled = true;
    }
    return support;
}

struct WidthsCase {
    const char* name;
    SupportTable support;
    std::string widths;
    std::string why_not_256;
    std::string why_not_512;
};

TEST(WideForms, ContextSaysWhichWidthsAreOfferedAndWhatWithholdsTheOthers) {
    using E = Extension;
    const std::initializer_list<E> wider = {E::avx, E::avx2, E::avx512f, E::avx512bw, E::avx512dq};
    const std::string report = "128: offered; ";
    const std::string no_avx512f = "the processor reports no AVX-512F";
    const WidthsCase cases[] = {
        {"All", said(wider, wider),
         report + "256: offered (AVX, AVX2); 512: offered (AVX-512F, AVX-512BW, AVX-512DQ)", "", ""},
        {"NoAvx512", said({E::avx, E::avx2}, wider),
         report + "256: offered (AVX, AVX2); 512: not offered: " + no_avx512f, "", no_avx512f},
        {"ZmmStateNotEnabled", said(wider, {E::avx, E::avx2}),
         report + "256: offered (AVX, AVX2); 512: not offered: the operating system does not enable the ZMM state (XGETBV)",
         "", "the operating system does not enable the ZMM state (XGETBV)"},
        {"NoStateEnabled", said(wider, {}),
         report + "256: not offered: the operating system does not enable the YMM state (XGETBV); "
                  "512: not offered: the operating system does not enable the ZMM state (XGETBV)",
         "the operating system does not enable the YMM state (XGETBV)",
         "the operating system does not enable the ZMM state (XGETBV)"},
        {"AvxWithoutAvx2", said({E::avx}, wider),
         report + "256: offered (AVX), not AVX2: the processor reports no AVX2; 512: not offered: " + no_avx512f, "",
         no_avx512f},
        {"Avx512FAlone", said({E::avx, E::avx2, E::avx512f}, wider),
         report + "256: offered (AVX, AVX2); 512: offered (AVX-512F), not AVX-512BW, AVX-512DQ: the processor reports "
                  "no AVX-512BW or AVX-512DQ",
         "", ""},
        {"NoneBeyondTheReport", said({}, wider),
         report + "256: not offered: the processor reports no AVX; 512: not offered: " + no_avx512f,
         "the processor reports no AVX", no_avx512f},
    };
    for (const WidthsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widths_offered(c.support), c.widths);
        EXPECT_EQ(why_width_not_offered(128, c.support), "");
        EXPECT_EQ(why_width_not_offered(256, c.support), c.why_not_256);
        EXPECT_EQ(why_width_not_offered(512, c.support), c.why_not_512);
    }
}

TEST(WideForms, ContextSaysWhichFormsDoNotExistAndTheirNotes) {
    EXPECT_EQ(forms_absent(THIS_MACHINE),
              "HADDPS, HSUBPS, HADDPD, HSUBPD: no 512-bit form; "
              "PSADBW at 512 bits: not at 100000 elements (not a whole number of 64-byte blocks)");
    EXPECT_EQ(form_notes(), "VRCP14PS and VRSQRT14PS: a relative error below 2^-14, not the 128-bit approximation");
}

// The object that simdspeed-stats writes, on a machine without AVX-512 whose
// caches beyond L1d are not reported, in the partial file of a run that SIGTERM
// interrupted: each fact as its catalogue function gives it.
TEST(OutputDocument, WritesTheFactsOfTheMachineAndTheRunAsData) {
    using E = Extension;
    RunFacts facts;
    facts.support = said({E::avx, E::avx2}, {E::avx, E::avx2, E::avx512f, E::avx512bw, E::avx512dq});
    facts.caches = {32768, 0, 0};
    facts.clock = {3.0e9, 3.1e9, 2.9e9, 21};
    facts.allowed_cores = {2, 5, 7};
    facts.thread_counts = {1, 2};
    Split split{"MULPS/elements:2000", "packed", {}, 1.0e9, 2.0e9};
    split.modes.verdict = ModesVerdict::two_modes;
    split.modes.low_count = 6;
    split.modes.high_count = 4;
    split.modes.changes = 4;
    const std::vector<Split> splits = {split};
    const std::string document = output_document(facts, splits, {}, SIGTERM);
    const std::string expected[] = {
        "\"simdspeed\": {\n    \"schema\": 2,\n    \"program\": {\"version\": ",
        R"({"level": "L1d", "bytes": 32768, "reported": true})",
        R"({"level": "L2", "bytes": 262144, "reported": false})",
        R"({"bits": 128, "offered": true, "extensions": ["SSE", "SSE2", "SSE3"], "missing": []})",
        R"({"bits": 512, "offered": false, "extensions": [], "missing": ["AVX-512F", "AVX-512BW", "AVX-512DQ"], )"
        R"("why": "the processor reports no AVX-512F"})",
        R"({"row": "RCPPS", "bits": 512, "instruction": "VRCP14PS", "extension": "AVX-512F", "offered": false, )"
        R"("note": ")" + form_notes() + "\"}",
        R"({"row": "ADDPS", "bits": 256, "instruction": "VADDPS", "extension": "AVX", "offered": true})",
        R"({"row": "HADDPS", "bits": 512, "why": "no 512-bit form"})",
        R"({"row": "ADDPS", "elements": 2000, "passes": 50000, "bytes": 16000, "level": "L1d"})",
        R"("clock": {"hz": 3000000000, "median_hz": 3000000000, "best_hz": 3100000000, "lowest_hz": 2900000000, )"
        R"("chains": 21})",
        R"("cores": {"allowed": [2, 5, 7], "used": [2, 5], "threads": [1, 2]})",
        R"("pages": {"huge_pages": false, "page_bytes": 4096})",
        "\"splits\": " + split_list_json(splits, "    "),
        // Every compiled form, the 128-bit ones offered everywhere, with the build's record.
        "\"compiled\": [\n      {\"row\": \"ADDPS\", \"bits\": 128, \"offered\": true, \"recorded\": ",
        R"({"row": "RCPPS", "bits": 128, "offered": true, "recorded": )",
        "\"partial\": {\"interrupted_by\": \"SIGTERM\"}\n  }",
    };
    for (const std::string& part : expected) {
        EXPECT_NE(document.find(part), std::string::npos) << part << "\nin\n" << document;
    }
    // A width offered in part says what it lacks, and why, beside its offer.
    facts.support = said({E::avx, E::avx2, E::avx512f}, {E::avx, E::avx2, E::avx512f, E::avx512bw, E::avx512dq});
    EXPECT_NE(output_document(facts, {}, {}, 0)
                  .find(R"({"bits": 512, "offered": true, "extensions": ["AVX-512F"], "missing": ["AVX-512BW", )"
                        R"("AVX-512DQ"], "missing_why": "the processor reports no AVX-512BW or AVX-512DQ"})"),
              std::string::npos);
    EXPECT_EQ(output_document(facts, {}, {}, 0).find("\"partial\""), std::string::npos);
}

TEST(OutputDocument, StringsAreQuotedAndEscaped) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"AMD EPYC", R"("AMD EPYC")"},
        {"say \"x\"", R"("say \"x\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"two\nlines\ttab", R"("two\nlines\ttab")"},
        {std::string("\x01", 1), R"("\u0001")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_string(c.text), c.json);
    }
}

// A width is asked for by a filter that names it and selects by it.
TEST(WideForms, AFilterAsksForTheWidthItNames) {
    const struct {
        const char* filter;
        bool asks_256;
        bool asks_512;
    } cases[] = {
        {".", false, false},
        {"/bits:512/", false, true},
        {"^ADDPS/bits:256/elements:100000/", true, false},
        {"bits:256|bits:512", true, true},
        {"-/bits:512/", false, false},
        {"^ADDPS/elements:", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(filter_asks_for_width(c.filter, 256), c.asks_256);
        EXPECT_EQ(filter_asks_for_width(c.filter, 512), c.asks_512);
    }
}

// One entry of the JSON report: its string and number fields.
struct Entry {
    std::map<std::string, std::string> text;
    std::map<std::string, double> number;
};

std::string stats_command(const std::string& arguments) {
    return test::shell_quoted(SIMDSPEED_STATS) + " " + arguments;
}

std::vector<Entry> entries_of(const std::string& json) {
    std::vector<Entry> entries;
    const std::size_t benchmarks = json.find("\"benchmarks\"");
    if (benchmarks == std::string::npos) {
        ADD_FAILURE() << "no benchmarks in: " << json;
        return entries;
    }
    // The list alone, which the library ends with "\n  ]": the members after it hold objects of their own.
    const std::string list = json.substr(benchmarks, json.find("\n  ]", benchmarks) - benchmarks);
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

std::vector<Entry> json_entries(const std::string& arguments) {
    const test::CommandResult run = test::run_command(stats_command("--benchmark_format=json " + arguments));
    EXPECT_EQ(run.exit_status, 0);
    return entries_of(run.output);
}

TEST(SimdspeedStats, JsonRunHasTheCountersPerRepetitionAndTheLibrarysAggregates) {
    const std::vector<Entry> entries =
        json_entries("--benchmark_filter=^ADDPS/elements:100000/ --benchmark_repetitions=2");
    int repetitions = 0;
    std::map<std::string, const Entry*> aggregates;
    for (const Entry& entry : entries) {
        ASSERT_EQ(entry.text.at("name").rfind("ADDPS/elements:100000/iterations:1/manual_time", 0), 0u) << entry.text.at("name");
        for (const char* counter : {"SSE", "NON", "speedup", "SSE_bytes_per_second", "NON_bytes_per_second",
                                    "working_set"}) {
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

TEST(SimdspeedStats, AWideFormsJsonRunHasItsCountersAndTheContextSaysWhatIsOffered) {
    if (!detect_cpu_features().has_avx) {
        GTEST_SKIP() << "this processor (or its operating system) offers no AVX: no 256-bit forms run here";
    }
    const test::CommandResult run = test::run_command(stats_command(
        "--benchmark_format=json --benchmark_filter='^ADDPS/bits:256/elements:100000/' --benchmark_repetitions=2"));
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"x("simdspeed_widths": "128: offered; 256: offered)x")))
        << run.output.substr(0, 2000);
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"x("simdspeed_no_form": "[^"]*PSADBW at 512 bits)x")));
    int repetitions = 0;
    for (const Entry& entry : entries_of(run.output)) {
        ASSERT_EQ(entry.text.at("name").rfind("ADDPS/bits:256/elements:100000/iterations:1/manual_time", 0), 0u);
        for (const char* counter : {"packed", "over_128", "speedup", "packed_bytes_per_second", "working_set"}) {
            ASSERT_EQ(entry.number.count(counter), 1u) << counter << " in " << entry.text.at("name");
        }
        EXPECT_EQ(entry.number.count("SSE"), 0u);
        EXPECT_EQ(entry.number.count("NON"), 0u);
        if (entry.text.at("run_type") == "iteration") {
            ++repetitions;
            // Twice as wide can be slower, not by half.
            EXPECT_GT(entry.number.at("over_128"), 0.5);
            EXPECT_GT(entry.number.at("speedup"), 0.0);
            // 12 bytes per element operation: A and B read, A written, 4 bytes each.
            const double bytes = entry.number.at("packed_bytes_per_second") / entry.number.at("packed");
            EXPECT_NEAR(bytes, 12.0, 1e-9);
        }
    }
    EXPECT_EQ(repetitions, 2);
}

TEST(SimdspeedStats, RepeatsTenTimesByDefault) {
    int repetitions = 0;
    for (const Entry& entry : json_entries("--benchmark_filter=^PSADBW/elements:100000/")) {
        repetitions += entry.text.at("run_type") == "iteration";
    }
    EXPECT_EQ(repetitions, 10);
}

std::string output_of(const std::string& arguments) {
    const test::CommandResult run = test::run_command(stats_command(arguments));
    EXPECT_EQ(run.exit_status, 0);
    return run.output;
}

TEST(SimdspeedStats, PhasesOnRequestAreBenchmarksOfTheirOwn) {
    EXPECT_EQ(output_of("--benchmark_filter=^ADDPS/elements:100000/ --benchmark_list_tests --simdspeed_phases=true"),
              "ADDPS/elements:100000/iterations:1/manual_time\n"
              "ADDPS/elements:100000/phase:packed/iterations:1/manual_time\n"
              "ADDPS/elements:100000/phase:scalar/iterations:1/manual_time\n");
}

TEST(SimdspeedStats, OneShortFilterSelectsTheReportsSizeOfEveryRow) {
    std::vector<std::string> expected;
    for (const test::ExpectedLine& line : test::expected_lines(detect_cpu_features())) {
        if (line.is_row) {
            expected.push_back(narrow(line.text.substr(0, line.text.size() - 2)) + "/elements:100000/iterations:1/manual_time");
        }
    }
    std::vector<std::string> listed;
    std::istringstream lines(output_of("--benchmark_filter='^[A-Z0-9]+/elements:100000/' --benchmark_list_tests"));
    for (std::string line; std::getline(lines, line);) {
        listed.push_back(line);
    }
    EXPECT_EQ(listed, expected);
}

const std::string ONE_SHORT_ROW = "--benchmark_filter=^PSADBW/elements:100000/ --benchmark_repetitions=2";

TEST(SimdspeedStats, ContextNamesTheMachineAndTheBuild) {
    const test::CommandResult run = test::run_command(stats_command("--benchmark_format=json " + ONE_SHORT_ROW));
    ASSERT_EQ(run.exit_status, 0);
    for (const char* key : {"simdspeed_processor", "simdspeed_vendor", "simdspeed_family", "simdspeed_model",
                            "simdspeed_stepping", "simdspeed_compiler", "simdspeed_build_type", "simdspeed_os",
                            "simdspeed_core_hz", "simdspeed_core_hz_spread", "simdspeed_pages"}) {
        const std::regex field("\"" + std::string(key) + "\": \"[^\"]+\"");
        EXPECT_TRUE(std::regex_search(run.output, field)) << key << " in\n" << run.output.substr(0, 2000);
    }
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"x("simdspeed_family": "[1-9][0-9]*")x")));
    // A clock between 0.5 and 10 GHz, as every x86-64 core of this century has.
    std::smatch hz;
    ASSERT_TRUE(std::regex_search(run.output, hz, std::regex(R"x("simdspeed_core_hz": "([0-9]+)")x")));
    EXPECT_GT(std::stod(hz[1]), 0.5e9);
    EXPECT_LT(std::stod(hz[1]), 10e9);
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"x("simdspeed_pages": "4 KiB )x")));
}

// Huge pages on request: the context says what a probe got, the output's end
// what the buffers got; here the buffers are of the report's size, below 2 MiB,
// so none asks.
TEST(SimdspeedStats, HugePagesOnRequestSayWhatTheBuffersGot) {
    const test::ScratchDirectory directory("simdspeed_huge_pages");
    const std::string path = directory.file("rows.json");
    const test::CommandResult run = test::run_command(
        stats_command("--benchmark_out=" + path + " --simdspeed_huge_pages=true " + ONE_SHORT_ROW) + " >/dev/null");
    ASSERT_EQ(run.exit_status, 0);
    const std::string file = test::run_command("cat " + test::shell_quoted(path)).output;
#ifdef __linux__
    EXPECT_TRUE(std::regex_search(file, std::regex(R"x("simdspeed_pages": "(2 MiB|4 KiB) for buffers of 2 MiB and more)x")))
        << file.substr(0, 2000);
    EXPECT_TRUE(std::regex_search(
        file, std::regex(R"x("simdspeed_pages_granted": "transparent huge pages granted for 0 of 0 buffers)x")))
        << file;
#endif
}

TEST(SimdspeedStats, ConsoleShowsTheAggregatesByDefaultAndEveryRepetitionOnRequest) {
    auto repetitions_shown = [](const std::string& text) {
        int plain = 0;
        int aggregates = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("PSADBW/elements:100000/iterations:1/manual_time", 0) == 0) {
                (line.find("_median") != std::string::npos || line.find("_mean") != std::string::npos ||
                         line.find("_stddev") != std::string::npos || line.find("_cv") != std::string::npos
                     ? aggregates
                     : plain)++;
            }
        }
        return std::pair{plain, aggregates};
    };
    EXPECT_EQ(repetitions_shown(output_of(ONE_SHORT_ROW)), (std::pair{0, 4}));
    EXPECT_EQ(repetitions_shown(output_of(ONE_SHORT_ROW + " --benchmark_display_aggregates_only=false")),
              (std::pair{2, 4}));
}

TEST(SimdspeedStats, TimeUnitIsMillisecondsUnlessTheCommandLineSaysOtherwise) {
    for (const auto& [flag, unit] : {std::pair{"", "ms"}, std::pair{"--benchmark_time_unit=us", "us"}}) {
        SCOPED_TRACE(flag);
        for (const Entry& entry : json_entries(ONE_SHORT_ROW + " " + flag)) {
            EXPECT_EQ(entry.text.at("time_unit"), unit);
        }
    }
}

#ifndef _WIN32
// Results that cannot be written end with a failure, and one line on the error
// stream names what failed: a full device, a closed descriptor, a directory
// that does not exist.
struct LostOutputCase {
    const char* name;
    std::string arguments;
    std::string redirection;
    std::string says;
};

TEST(SimdspeedStats, ResultsThatCannotBeWrittenEndWithAFailureThatSaysWhere) {
    const LostOutputCase cases[] = {
        {"FullConsole", "", "> /dev/full", "the results could not be written to standard output"},
        {"ClosedConsole", "", ">&-", "standard output is closed"},
        {"FullFile", "--benchmark_out=/dev/full", "> /dev/null", "the results could not be written to /dev/full"},
        {"FileInNoDirectory", "--benchmark_out=/nonexistent/rows.json", "> /dev/null", "/nonexistent/rows.json"},
        {"FullFileInCsv", "--benchmark_out=/dev/full --benchmark_out_format=csv", "> /dev/null",
         "the results could not be written to /dev/full"},
    };
    for (const LostOutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The error stream alone reaches the pipe.
        const test::CommandResult run =
            test::run_command("{ " + stats_command(ONE_SHORT_ROW + " " + c.arguments) + " " + c.redirection + "; } 2>&1");
        EXPECT_NE(run.exit_status, 0);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

// Rows on two threads, measured by the fake: each thread's phases last as one
// thread's, so the aggregate rates are twice one thread's, and so is their
// scaling; the speedup is one thread's.
TEST(RowBenchmarks, ThreadedBenchmarksFollowEachSizeWithAggregateRatesAndTheirScaling) {
    const std::vector<int> cores = allowed_cores();
    if (cores.size() < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    initialize_library("--benchmark_filter=^ADDPS/");
    RowBenchmarkOptions options;
    options.measure = fake_measure;
    options.thread_counts = {1, 2};
    options.cores = {cores[0], cores[1]};
    RunRecord record;
    register_row_benchmarks({true, false, false}, THIS_MACHINE, options, record);
    std::vector<std::string> names;
    for (const auto& run : run_and_clear()) {
        names.push_back(run.benchmark_name());
        if (run.benchmark_name().find("/threads:2/") == std::string::npos) {
            continue;
        }
        EXPECT_DOUBLE_EQ(run.counters.at("SSE"), 8e9);
        EXPECT_DOUBLE_EQ(run.counters.at("NON"), 2e9);
        EXPECT_DOUBLE_EQ(run.counters.at("speedup"), 4.0);
        EXPECT_DOUBLE_EQ(run.counters.at("SSE_scaling"), 2.0);
        EXPECT_DOUBLE_EQ(run.counters.at("NON_scaling"), 2.0);
        EXPECT_DOUBLE_EQ(run.counters.at("SSE_bytes_per_second"), 2 * 1e8 * 4 * 3 / 0.025);
        EXPECT_DOUBLE_EQ(run.counters.at("cores"), 2.0);
    }
    ASSERT_GE(names.size(), 8u);
    EXPECT_EQ(names[0], "ADDPS/elements:2000/iterations:1/manual_time");
    EXPECT_EQ(names[1], "ADDPS/elements:2000/threads:2/iterations:1/manual_time");
    EXPECT_EQ(names[2], "ADDPS/elements:32000/iterations:1/manual_time");
}

// A request that cannot be run is refused before anything is measured: one line
// naming what is wrong, status 2, and an earlier output file left as it was,
// with nothing written beside it.
struct BadRequestCase {
    const char* name;
    std::string arguments;
    std::string says;
};

std::string files_in(const std::string& directory) {
    return test::run_command("ls -A " + test::shell_quoted(directory)).output;
}

TEST(SimdspeedStats, EveryBadRequestIsOneLineAndStatusTwoBeforeMeasuringAndLeavesTheFileAsItWas) {
    const test::ScratchDirectory scratch("simdspeed_bad_requests");
    const std::string& directory = scratch.path();
    test::run_command("echo earlier > " + test::shell_quoted(directory + "/rows.json"));
    const std::string out = " --benchmark_out=" + directory + "/rows.json";
    const std::string cores = std::to_string(allowed_cores().size());
    std::vector<BadRequestCase> cases = {
        {"FilterNotARegularExpression", "--benchmark_filter='('" + out, "--benchmark_filter=(: not a regular expression"},
        {"FilterMatchingNothing", "--benchmark_filter=NOSUCHROW" + out, "no benchmark matches --benchmark_filter=NOSUCHROW"},
        {"UnknownFormat", "--benchmark_format=xml" + out, "--benchmark_format=xml: not a format"},
        {"UnknownFileFormat", "--benchmark_out_format=xml" + out, "--benchmark_out_format=xml: not a format"},
        {"UnknownTimeUnit", "--benchmark_time_unit=h" + out, "--benchmark_time_unit=h: not a time unit"},
        {"ZeroRepetitions", "--benchmark_repetitions=0" + out, "at least one repetition"},
        {"RepetitionsNotANumber", "--benchmark_repetitions=ten" + out, "at least one repetition"},
        {"UnknownLibraryFlag", "--benchmark_colour=yes" + out, "--benchmark_colour=yes"},
        {"UnknownOwnFlag", "--simdspeed_colour=yes" + out, "unknown option --simdspeed_colour=yes"},
        {"FileInNoDirectory", "--benchmark_out=" + directory + "/none/rows.json", "no such directory"},
        {"FileThatIsADirectory", "--benchmark_out=" + directory, "is a directory"},
        {"NoThreads", "--simdspeed_threads=0" + out, "a thread count of 0"},
        {"MoreThreadsThanCores", "--simdspeed_threads=1,100000" + out, "100000 threads, but this process may run on"},
        {"AThreadListThatIsNot", "--simdspeed_threads=1,two" + out, "not a list of thread counts"},
        {"AThreadCountTwice", "--simdspeed_threads=2,2" + out, "--simdspeed_threads=2,2: 2 threads twice"},
        {"AllAndTheCountItStandsFor", "--simdspeed_threads=" + cores + ",all" + out,
         cores + " threads twice (all: the " + cores + " core"},
        {"ThreadsWithoutAValue", "--simdspeed_threads" + out,
         "--simdspeed_threads needs a value (such as --simdspeed_threads="},
        {"HugePagesNeitherTrueNorFalse", "--simdspeed_huge_pages=yes" + out, "--simdspeed_huge_pages is true or false"},
    };
#ifdef __linux__
    // A file of a directory that takes no new file: /proc, which is there and
    // says so whatever the user's rights.
    cases.push_back({"FileThatCannotBeReplaced", "--benchmark_out=/proc/version",
                     "cannot write /proc/version: it cannot be replaced, as its directory /proc takes no new file ("});
#endif
    for (const BadRequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::CommandResult run = test::run_command(stats_command(c.arguments) + " 2>&1 >/dev/null");
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(files_in(directory), "rows.json\n");
        EXPECT_EQ(test::run_command("cat " + test::shell_quoted(directory + "/rows.json")).output, "earlier\n");
    }
}

TEST(SimdspeedStats, HelpSaysWhatItDoesAndItsOwnFlagsAndVersionNamesBothVersions) {
    const test::CommandResult help = test::run_command(stats_command("--help"));
    EXPECT_EQ(help.exit_status, 0);
    for (const char* says : {"Measures every row", "--simdspeed_phases=true", "--version", "Google Benchmark's flags"}) {
        EXPECT_NE(help.output.find(says), std::string::npos) << says << " in\n" << help.output;
    }
    const test::CommandResult version = test::run_command(stats_command("--version"));
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_TRUE(std::regex_match(version.output,
                                 std::regex(R"(simdspeed-stats [0-9]+\.[0-9]+\.[0-9]+ \(Google Benchmark [0-9.]+\)\n)")))
        << version.output;
}

// The CSV file holds the CSV alone, which a CSV reader loads: its header
// first, then one record per repetition and aggregate.
TEST(SimdspeedStats, CsvFileStartsWithItsHeaderAndLoadsInACsvReader) {
    const test::ScratchDirectory directory("simdspeed_csv_file");
    const std::string path = directory.file("rows.csv");
    ASSERT_EQ(test::run_command(stats_command(ONE_SHORT_ROW + " --benchmark_out=" + path +
                                              " --benchmark_out_format=csv") +
                                " >/dev/null 2>&1")
                  .exit_status,
              0);
    EXPECT_EQ(test::run_command("head -c 5 " + test::shell_quoted(path)).output, "name,");
    const test::CommandResult loaded = test::run_command(
        "python3 -c 'import csv, sys; rows = list(csv.DictReader(open(sys.argv[1]))); "
        "print(len(rows), rows[0][\"name\"], rows[0][\"speedup\"] != \"\")' " + test::shell_quoted(path));
    EXPECT_EQ(loaded.output, "6 PSADBW/elements:100000/iterations:1/manual_time True\n");
}

// Reads a CSV of simdspeed-stats (sys.argv[1]) beside the JSON of the same run
// (sys.argv[2]) and prints what disagrees, then how many records it read of
// each kind: the rows, their 256- and 512-bit forms and the rows on 2 threads.
const char* const CSV_AGAINST_JSON = R"py(
import csv, json, sys
LIBRARY = ["name", "iterations", "real_time", "cpu_time", "time_unit", "bytes_per_second",
           "items_per_second", "label", "error_occurred", "error_message"]
NOT_COUNTERS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
                "repetitions", "repetition_index", "threads", "aggregate_name", "aggregate_unit",
                "iterations", "real_time", "cpu_time", "time_unit", "label", "error_occurred",
                "error_message", "bytes_per_second", "items_per_second"}
with open(sys.argv[1], newline="") as f:
    rows = list(csv.reader(f))
benchmarks = json.load(open(sys.argv[2]))["benchmarks"]
header, records = rows[0], rows[1:]
counters = header[len(LIBRARY):]
if header[:len(LIBRARY)] != LIBRARY:
    print("library columns:", header[:len(LIBRARY)])
if counters != sorted(counters) or len(set(counters)) != len(counters):
    print("counters not sorted once each:", counters)
if any(record[0] == "name" for record in records):
    print("a second header")
if len(records) != len(benchmarks):
    print(len(records), "records for", len(benchmarks), "benchmarks")
for record, benchmark in zip(records, benchmarks):
    cells = dict(zip(header, record))
    if len(record) != len(header):
        print(record[0], "has", len(record), "cells of", len(header))
    if cells["name"] != benchmark["name"]:
        print(cells["name"], "where the JSON has", benchmark["name"])
        continue
    for field in ["iterations", "real_time", "cpu_time"] + counters:
        if field not in benchmark:
            if cells[field] != "":
                print(cells["name"], field, "is", repr(cells[field]), "where the JSON has none")
        elif cells[field] == "" or float(cells[field]) != benchmark[field]:
            print(cells["name"], field, "is", repr(cells[field]), "where the JSON has", benchmark[field])
    if cells["time_unit"] != benchmark.get("time_unit", ""):
        print(cells["name"], "time_unit is", repr(cells["time_unit"]), "where the JSON has", benchmark.get("time_unit"))
    for field in set(benchmark) - NOT_COUNTERS - set(counters):
        print(cells["name"], "lacks a column for", field)
kinds = [sum(1 for r in records if "/bits:" not in r[0] and "/threads:" not in r[0])]
kinds += [sum(1 for r in records if marker in r[0]) for marker in ("/bits:256/", "/bits:512/", "/threads:2/")]
print("records", *kinds)
)py";

// A run that mixes every kind of benchmark, whose counters differ from kind to
// kind, writes one CSV with a column for each counter, on the console as in the
// file: each counter's cell holds the JSON's value for the same repetition or
// aggregate, to the last bit, and is empty where the benchmark has no such
// counter.
TEST(SimdspeedStats, ACsvOfEveryKindOfBenchmarkHasOneHeaderAndTheJsonsValuesInTheirColumns) {
    const SupportTable support = detect_extension_support();
    for (const unsigned bits : {256u, 512u}) {
        const std::string why = why_width_not_offered(bits, support);
        if (!why.empty()) {
            GTEST_SKIP() << bits << "-bit forms are not offered here: " << why;
        }
    }
    if (allowed_cores().size() < 2) {
        GTEST_SKIP() << "this process may run on one core only: no rows on 2 threads";
    }
    const test::ScratchDirectory directory("simdspeed_csv_and_json");
    const std::string run = "--benchmark_filter='^(ADDPS|MULPS)/(bits:(256|512)/)?elements:(2000|100000)/' "
                            "--simdspeed_threads=1,2 --benchmark_repetitions=2 ";
    const struct {
        const char* name;
        std::string arguments;  // the CSV in csv, the JSON in json
    } cases[] = {
        {"CsvOnTheConsole", "--benchmark_format=csv --benchmark_out=" + directory.file("json") + " > " +
                                directory.file("csv")},
        {"CsvInTheFile", "--benchmark_format=json --benchmark_out_format=csv --benchmark_out=" +
                             directory.file("csv") + " > " + directory.file("json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(test::run_command(stats_command(run + c.arguments) + " 2>/dev/null").exit_status, 0);
        const test::CommandResult compared =
            test::run_command("python3 -c " + test::shell_quoted(CSV_AGAINST_JSON) + " " +
                              test::shell_quoted(directory.file("csv")) + " " + test::shell_quoted(directory.file("json")));
        // 2 rows at 2 sizes, each with its 2 forms and on 2 threads: 2 repetitions
        // and 4 aggregates each.
        EXPECT_EQ(compared.output, "records 24 24 24 24\n");
    }
}

// A replaced results file keeps the target's permission bits, a read-only
// target's among them.
TEST(SimdspeedStats, AReplacedResultsFileKeepsTheTargetsPermissions) {
    namespace fs = std::filesystem;
    const test::ScratchDirectory directory("simdspeed_permissions");
    for (const auto& [name, mode] : {std::pair{"read_only.json", fs::perms(0444)},
                                     std::pair{"group_readable.json", fs::perms(0640)}}) {
        SCOPED_TRACE(name);
        const std::string target = directory.file(name);
        test::run_command("echo earlier > " + test::shell_quoted(target));
        fs::permissions(target, mode);
        ASSERT_EQ(test::run_command(stats_command(ONE_SHORT_ROW + " --benchmark_out=" + target) + " >/dev/null 2>&1")
                      .exit_status,
                  0);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, mode);
        EXPECT_EQ(test::run_command("head -c 1 " + test::shell_quoted(target)).output, "{");
    }
    EXPECT_EQ(files_in(directory.path()), "group_readable.json\nread_only.json\n");
}

// Progress shows on a terminal, and nowhere else.
TEST(SimdspeedStats, ProgressShowsOnATerminalAndNotInAPipe) {
    if (test::run_command("command -v script").exit_status != 0) {
        GTEST_SKIP() << "no script(1) to run it under a pseudo-terminal (Debian: bsdutils)";
    }
    const std::string command = stats_command(ONE_SHORT_ROW);
    const test::CommandResult terminal =
        test::run_command("script -qec " + test::shell_quoted(command) + " /dev/null");
    EXPECT_NE(terminal.output.find("[1/1] PSADBW/elements:100000, repetition 2 of 2"), std::string::npos)
        << terminal.output;
    const test::CommandResult pipe = test::run_command(command + " 2>&1");
    // Every progress line names the repetition it is at (", repetition 2 of 2").
    EXPECT_EQ(pipe.output.find(", repetition "), std::string::npos) << pipe.output;
}

// Repetitions at the rates given, each at the clock given.
std::vector<PhaseRepetition> repetitions_at(const std::vector<double>& rates, double core_hz) {
    std::vector<PhaseRepetition> repetitions;
    for (const double rate : rates) {
        repetitions.push_back({rate, core_hz});
    }
    return repetitions;
}

// What the benchmarks beside a row's own read of it: its phases, in the order
// they were measured, each phase taken once; and its reference, the medians of
// its repetitions, or one measurement made for all that ask where it made none.
TEST(RowMeasurements, HandOutEachPhaseOnceAndAReferenceOfMediansOrOneMeasurement) {
    int made = 0;
    const auto measure = [&made] {
        ++made;
        return PhaseDurations{0.5, 2.0};
    };
    RowMeasurements alone;
    EXPECT_DOUBLE_EQ(alone.reference(measure).simd_seconds, 0.5);
    EXPECT_DOUBLE_EQ(alone.reference(measure).scalar_seconds, 2.0);
    EXPECT_EQ(made, 1);
    double seconds = 0.0;
    EXPECT_FALSE(alone.take_phase(true, seconds));

    RowMeasurements measured;
    for (const PhaseDurations& repetition : {PhaseDurations{0.001, 0.010}, PhaseDurations{0.002, 0.020},
                                             PhaseDurations{0.006, 0.060}, PhaseDurations{0.003, 0.030}}) {
        measured.keep(repetition);
    }
    const PhaseDurations reference = measured.reference(measure);
    EXPECT_DOUBLE_EQ(reference.simd_seconds, 0.0025);
    EXPECT_DOUBLE_EQ(reference.scalar_seconds, 0.025);
    EXPECT_EQ(made, 1);
    std::vector<double> packed;
    while (measured.take_phase(true, seconds)) {
        packed.push_back(seconds);
    }
    EXPECT_EQ(packed, (std::vector<double>{0.001, 0.002, 0.006, 0.003}));
    ASSERT_TRUE(measured.take_phase(false, seconds)) << "the scalar phases are taken apart from the packed";
    EXPECT_DOUBLE_EQ(seconds, 0.010);
}

// A benchmark whose phase ran in two modes is named, with both modes, for the
// console and for the JSON file's simdspeed_split list; noise, a clock that
// stepped once, and too few repetitions are not.
TEST(Splits, NameEachPhaseThatRanInTwoModesWithBoth) {
    const PhaseSamples samples = {
        {"MULPS/elements:2000",
         {{"packed", repetitions_at({1.00e10, 1.01e10, 0.99e10, 1.00e10, 1.02e10}, 4.0e9)},
          {"scalar", repetitions_at({4.0e9, 3.1e9, 4.0e9, 3.1e9, 4.1e9, 3.0e9}, 4.0e9)}}},
        {"ADDPS/elements:2000", {{"scalar", repetitions_at({4.0e9, 4.1e9, 3.9e9, 4.0e9, 4.05e9}, 4.0e9)}}},
        // The clock stepped once: as far apart as two modes, in one stretch each.
        {"SUBPS/elements:2000", {{"scalar", repetitions_at({3.1e9, 3.0e9, 3.1e9, 4.0e9, 4.1e9, 4.0e9}, 4.0e9)}}},
        // With the clock unknown, the same verdict.
        {"MULPS/elements:4000", {{"scalar", repetitions_at({4.0e9, 3.1e9, 4.0e9, 3.1e9, 4.1e9, 3.0e9}, 0.0)}}},
    };
    const std::vector<Split> splits = splits_of(samples);
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_EQ(splits[0].benchmark, "MULPS/elements:2000");
    EXPECT_EQ(splits[0].phase, "scalar");
    EXPECT_EQ(splits[1].benchmark, "MULPS/elements:4000");
    EXPECT_EQ(split_line(splits[0]),
              "MULPS/elements:2000: its scalar phase ran in two modes, 3.1e+09 element operations per second in 3 "
              "repetitions and 4e+09 in 3: quote both, not their median");
    EXPECT_EQ(split_line(splits[1]),
              "MULPS/elements:4000: its scalar phase ran in two modes, 3.1e+09 element operations per second in 3 "
              "repetitions and 4e+09 in 3: quote both, not their median");
    EXPECT_EQ(splits_json({splits[0]}),
              "\"simdspeed_split\": [\n    {\"benchmark\": \"MULPS/elements:2000\", \"phase\": \"scalar\", "
              "\"low_rate\": 3.100000e+09, \"low_repetitions\": 3, \"high_rate\": 4.000000e+09, \"high_repetitions\": 3, "
              "\"changes\": 5}\n  ]");
    EXPECT_EQ(splits_json({}), "\"simdspeed_split\": []");
}

// Phases repeated too few times to judge are said once for the run; one
// repetition, or enough, says nothing.
TEST(Splits, SayOnceThatPhasesRepeatedTooFewTimesWereNotJudged) {
    const std::vector<PhaseRepetition> three = repetitions_at({1e9, 2e9, 1e9}, 4.0e9);
    const std::vector<PhaseRepetition> four = repetitions_at({1e9, 2e9, 1e9, 2e9}, 4.0e9);
    const std::vector<PhaseRepetition> six = repetitions_at({1e9, 2e9, 1e9, 2e9, 1e9, 2e9}, 4.0e9);
    EXPECT_EQ(unjudged_line({{"ADDPS/elements:2000", {{"packed", three}, {"scalar", three}}},
                             {"SUBPS/elements:2000", {{"packed", three}, {"scalar", three}}}}),
              "3 repetitions are too few to judge whether a phase ran in two modes (4 phases not judged): that takes "
              "at least 6");
    EXPECT_EQ(unjudged_line({{"ADDPS/elements:2000", {{"packed", three}, {"scalar", four}}},
                             {"SUBPS/elements:2000", {{"packed", six}}}}),
              "3 to 4 repetitions are too few to judge whether a phase ran in two modes (2 phases not judged): that "
              "takes at least 6");
    EXPECT_EQ(unjudged_line({{"ADDPS/elements:2000", {{"packed", six}, {"scalar", repetitions_at({1e9}, 4.0e9)}}}}),
              "");
    EXPECT_EQ(unjudged_line({}), "");
}

TEST(ProgressLine, EstimatesTheTimeLeftFromTheRepetitionsMade) {
    EXPECT_EQ(ProgressLine::time_left(10.0, 1, 3), "about 20 s left");
    EXPECT_EQ(ProgressLine::time_left(30.0, 1, 4), "about 1 min 30 s left");
    EXPECT_EQ(ProgressLine::time_left(10.0, 0, 4), "") << "nothing to go on yet";
    EXPECT_EQ(ProgressLine::time_left(10.0, 4, 4), "") << "nothing left";
}

// Interrupted by a real signal, a run keeps what it has measured as a complete
// file of its own and leaves the earlier output file as it was. A CSV file's
// benchmarks so far stand under one header, whatever counters each has (here
// a row's and its wider forms', which the run reaches within its first second
// where it is not slowed by sanitizers).
struct InterruptedCase {
    const char* signal;
    int status;
    const char* format;
    int repetitions;
    std::string loads;  // Python that prints "True True" for the partial file sys.argv[1] (and its object's signal)
};

TEST(SimdspeedStats, AnInterruptedRunKeepsWhatItHasBesideTheEarlierFileWhichStaysAsItWas) {
    const std::string json = "import json, sys; d = json.load(open(sys.argv[1])); "
                             "print(d[\"context\"][\"simdspeed_partial\"].startswith(\"interrupted by SIG\"), "
                             "all(b[\"name\"].startswith(\"PSADBW/\") for b in d[\"benchmarks\"]), "
                             "d[\"simdspeed\"][\"partial\"][\"interrupted_by\"])";
    const std::string csv = "import csv, sys; rows = list(csv.reader(open(sys.argv[1]))); "
                            "print(rows[0][0] == \"name\" and "
                            "all(len(row) == len(rows[0]) for row in rows), "
                            "all(row[0].startswith(\"PSADBW/\") for row in rows[1:]))";
    const InterruptedCase cases[] = {
        {"INT", 130, "json", 40, json},
        {"TERM", 143, "json", 40, json},
        {"INT", 130, "csv", 10, csv},
    };
    for (const InterruptedCase& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + " " + c.format);
        const test::ScratchDirectory scratch("simdspeed_interrupted");
        const std::string& directory = scratch.path();
        const std::string name = std::string("rows.") + c.format;
        const std::string target = directory + "/" + name;
        test::run_command("echo earlier > " + test::shell_quoted(target));
        const test::CommandResult run = test::run_command(
            "{ " +
            stats_command("--benchmark_filter=^PSADBW/ --benchmark_repetitions=" + std::to_string(c.repetitions) +
                          " --benchmark_out_format=" + c.format + " --benchmark_out=" + target) +
            " >/dev/null & pid=$!; sleep 2; kill -" + c.signal + " $pid; wait $pid; echo status $?; } 2>&1");
        EXPECT_NE(run.output.find("status " + std::to_string(c.status)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("kept them in " + target + ".partial; " + target + " is as it was"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(test::run_command("cat " + test::shell_quoted(target)).output, "earlier\n");
        EXPECT_EQ(files_in(directory), name + "\n" + name + ".partial\n");
        const test::CommandResult partial = test::run_command("python3 -c " + test::shell_quoted(c.loads) + " " +
                                                              test::shell_quoted(target + ".partial"));
        // A JSON file's object names the signal too.
        const std::string object = std::string(c.format) == "json" ? std::string(" SIG") + c.signal : "";
        EXPECT_EQ(partial.output, "True True" + object + "\n");
    }
}

// The real threads: two pinned cores, the counters of both phases.
TEST(SimdspeedStats, ThreadsRunTheRowOnCoresOfTheirOwnAndSayWhich) {
    if (allowed_cores().size() < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    const std::vector<Entry> entries =
        json_entries("--simdspeed_threads=1,2 --benchmark_filter=^PSADBW/elements:100000/ --benchmark_repetitions=2");
    int threaded = 0;
    for (const Entry& entry : entries) {
        if (entry.text.at("name").find("/threads:2/") == std::string::npos || entry.text.at("run_type") != "iteration") {
            continue;
        }
        ++threaded;
        EXPECT_EQ(entry.number.at("cores"), 2.0);
        // How far they scale is a measurement, which other tests running on
        // the same cores disturb: here only that each is one.
        EXPECT_GT(entry.number.at("SSE_scaling"), 0.0);
        EXPECT_GT(entry.number.at("NON_scaling"), 0.0);
        EXPECT_NEAR(entry.number.at("SSE") / entry.number.at("NON"), entry.number.at("speedup"), 1e-6);
    }
    EXPECT_EQ(threaded, 2);
    const test::CommandResult run = test::run_command(
        stats_command("--simdspeed_threads=2 --benchmark_filter=^PSADBW/elements:100000/ --benchmark_repetitions=1 "
                      "--benchmark_format=json"));
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"x("simdspeed_cores": "[0-9]+,[0-9]+ )x"))) << run.output.substr(0, 3000);
}

// The JSON file lists the splits beside the benchmarks, and stays valid JSON.
TEST(SimdspeedStats, TheJsonFileListsTheSplitsBesideTheBenchmarks) {
    const test::ScratchDirectory directory("simdspeed_split");
    const std::string path = directory.file("rows.json");
    ASSERT_EQ(test::run_command(stats_command(ONE_SHORT_ROW + " --benchmark_out=" + path) + " >/dev/null 2>&1").exit_status,
              0);
    const test::CommandResult loaded = test::run_command(
        "python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); "
        "print(type(d[\"simdspeed_split\"]).__name__, len(d[\"benchmarks\"]) > 0)' " + test::shell_quoted(path));
    EXPECT_EQ(loaded.output, "list True\n");
}

TEST(SimdspeedStats, ResultsWrittenToAFileEndWithSuccess) {
    const test::ScratchDirectory directory("simdspeed_results_file");
    const std::string path = directory.file("rows.json");
    const test::CommandResult run =
        test::run_command(stats_command(ONE_SHORT_ROW + " --benchmark_out=" + path) + " > /dev/null");
    EXPECT_EQ(run.exit_status, 0);
    const test::CommandResult file = test::run_command("cat " + test::shell_quoted(path));
    EXPECT_NE(file.output.find("\"PSADBW/elements:100000/iterations:1/manual_time\""), std::string::npos);
}
#endif

// The compiled forms, with fakes of every phase: the row's at 25 ms packed and
// 100 ms scalar, its hand-written forms at 12.5 ms (256 bits) and 6.25 ms (512),
// and the compiled phase at 20, 10 and 5 ms. Each is measured at the report's
// size alone, and its speedup times what writing it by hand adds is the
// hand-written speedup at its width: 4, 8 and 16.
PhaseDurations fake_compiled(const CompiledEntry& form, const Workload&) {
    return {form.bits == 128 ? 0.02 : form.bits == 256 ? 0.01 : 0.005, 0.0};
}

TEST(CompiledForms, CountTheirSpeedupBesideThe128BitAndTheHandWrittenPackedPhases) {
    initialize_library("--benchmark_filter=/compiled/");
    RowBenchmarkOptions options;
    options.core_hz = FAKE_CORE_HZ;
    options.measure = fake_measure;
    options.form_packed = fake_form_packed;
    options.row_packed = fake_row_packed;
    options.compiled = CompiledSizes::report;
    options.compiled_packed = fake_compiled;
    RunRecord record;
    register_row_benchmarks(report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx2, &CpuFeatures::has_avx512f,
                                        &CpuFeatures::has_avx512bw, &CpuFeatures::has_avx512dq,
                                        &CpuFeatures::has_avx512vl}),
                            THIS_MACHINE, options, record);
    const auto runs = run_and_clear(true);
    struct Case {
        const char* name;
        double manual_ms, compiled, speedup, packed_over_compiled;
    };
    const Case cases[] = {
        {"ADDPS/compiled/bits:128/elements:100000", 45.0, 5e9, 5.0, 0.8},
        {"ADDPS/compiled/bits:256/elements:100000", 47.5, 1e10, 10.0, 0.8},
        {"ADDPS/compiled/bits:512/elements:100000", 36.25, 2e10, 20.0, 0.8},
        {"HADDPS/compiled/bits:512/elements:100000", 30.0, 2e10, 20.0, 0.0},  // no hand-written 512-bit form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = std::find_if(runs.begin(), runs.end(), [&](const benchmark::BenchmarkReporter::Run& r) {
            return r.benchmark_name() == std::string(c.name) + "/iterations:1/manual_time";
        });
        ASSERT_NE(run, runs.end());
        EXPECT_DOUBLE_EQ(run->GetAdjustedRealTime(), c.manual_ms);
        EXPECT_DOUBLE_EQ(run->counters.at("compiled"), c.compiled);
        EXPECT_DOUBLE_EQ(run->counters.at("compiled_speedup"), c.speedup);
        EXPECT_DOUBLE_EQ(run->counters.at("compiled_cycles_per_element"), FAKE_CORE_HZ / c.compiled);
        if (c.packed_over_compiled > 0.0) {
            EXPECT_DOUBLE_EQ(run->counters.at("packed_over_compiled"), c.packed_over_compiled);
        } else {
            EXPECT_EQ(run->counters.count("packed_over_compiled"), 0u);
        }
    }
    // 25 rows at three widths, at the report's size alone.
    EXPECT_EQ(runs.size(), 75u);
    for (const auto& run : runs) {
        EXPECT_NE(run.benchmark_name().find("/elements:100000/"), std::string::npos) << run.benchmark_name();
    }
}

}  // namespace
}  // namespace simdspeed
