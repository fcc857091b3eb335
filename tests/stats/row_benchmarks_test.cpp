#include "stats/measuring/row_benchmarks.h"

#include <gtest/gtest.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "catalogue/counter_names.h"
#ifndef SIMDSPEED_NO_COMPILED
#include "kernels/compiled/compiled_record.h"
#endif
#include "stats/measuring/benchmark_counters.h"
#include "stats/measuring/json_text.h"
#include "statistics/interval.h"
#include "stats/output/output_document.h"
#include "stats/output/wide_figures.h"
#include "stats/output/progress.h"
#include "stats/machine/threads.h"
#include "stats/measuring/stats_options.h"
#include "stats/machine/subnormals.h"
#include "tests/support/expected_report.h"
#include "tests/support/run_command.h"
#include "tests/support/scratch_directory.h"
#include "tests/stats/collecting_reporter.h"

namespace simdspeed {
namespace {

using test::CollectingReporter;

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
    // The report's rows, from its own table: the report's tests hold it to the
    // rows a user reads.
    std::vector<std::string> expected_rows;
    for_each_offered_group(report_groups(), features, [&](const Group& group) {
        for (const RowEntry& row : group) {
            expected_rows.push_back(row.name);
        }
    });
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

// The wider forms. What each row has at 256 and 512 bits, from the forms' table:
// the extension its form needs, none where it has none. (That the form's
// instruction is of that extension, the machine-code audit proves.)
struct ExpectedForms {
    std::string row;
    const FormEntry* at_256 = nullptr;
    const FormEntry* at_512 = nullptr;
};

const std::vector<ExpectedForms>& expected_forms() {
    static const std::vector<ExpectedForms> forms = [] {
        std::vector<ExpectedForms> rows;
        for (const RowEntry* entry : report_rows()) {
            rows.push_back({entry->name});
        }
        for (const FormGroup* group : companion_form_groups()) {
            for (const FormEntry& form : *group) {
                const auto row = std::find_if(rows.begin(), rows.end(),
                                              [&](const ExpectedForms& r) { return r.row == form.row; });
                (form.width.bytes == 32 ? row->at_256 : row->at_512) = &form;
            }
        }
        return rows;
    }();
    return forms;
}

bool offered(const FormEntry* form, const CpuFeatures& features) {
    return form != nullptr && offers(features, form->extension);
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
            if (offered(forms->at_256, c.features)) {
                expected.push_back(row + "/bits:256" + size);
            }
            if (offered(forms->at_512, c.features) && !(row == "PSADBW" && elements == 100000)) {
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

// A form's speedup is its over_128 times the row's own speedup: the median of
// the row's repetitions' in the run, or, where its benchmark did not run, that
// of one measurement of the row at that size for all its forms. The row's
// measurements: packed phases of 1 ms, scalar phases of 10, 20, 60 and 30 ms, in
// turn, whose speedups' median (25) is neither their mean, nor the first or the
// last.
PhaseDurations scripted_measure(const RowEntry&, const Workload&) {
    static const double scalar[] = {0.010, 0.020, 0.060, 0.030};
    return {0.001, scalar[measurements++ % 4]};
}

struct WideScalarCase {
    const char* filter;
    int row_measurements;
    double speedup_256;  // over_128 (25 ms over 12.5 ms) times the row's speedup
};

TEST(WideForms, TakeTheRowsSpeedupFromItsOwnRepetitionsOrMeasureItOnce) {
    const WideScalarCase cases[] = {
        {"^ADDPS/(bits:256/)?elements:100000/", 4, 2.0 * 25.0},
        {"^ADDPS/bits:256/elements:100000/", 1, 2.0 * 10.0},
        {"^ADDPS/bits:(256|512)/elements:100000/", 1, 2.0 * 10.0},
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

// The counters of each phase's own clock, from what a repetition measured:
// every phase below makes 10^8 element operations at either size, so that a
// phase of s seconds at f Hz has s x f / 10^8 cycles per element.
PhaseDurations clocked(double packed_seconds, double packed_hz, double scalar_seconds, double scalar_hz) {
    PhaseDurations phases{packed_seconds, scalar_seconds};
    phases.simd_clock = {packed_seconds * packed_hz, 1e-4, 100};
    phases.scalar_clock = {scalar_seconds * scalar_hz, 4e-4, 400};
    return phases;
}

const RowEntry& row_named(const std::string& name) {
    const RowEntry* found = nullptr;
    for_each_offered_group(companion_groups(), {true, true, true}, [&](const Group& group) {
        for (const RowEntry& row : group) {
            if (name == row.name) {
                found = &row;
            }
        }
    });
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

const FormEntry* form_of(const std::string& row, unsigned bits) {
    for (const FormEntry* form : offered_forms_of(row, report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx512f}))) {
        if (form->width.bytes * 8 == bits) {
            return form;
        }
    }
    ADD_FAILURE() << row << " has no " << bits << "-bit form";
    return nullptr;
}

struct ClockedCountersCase {
    const char* name;
    const BenchmarkKind* kind;
    const char* row;
    unsigned bits;  // a wider form's; 0: the row's own phases
    std::size_t threads;
    PhaseDurations phases;
    PhaseDurations reference;  // a form's: the 128-bit packed phase beside it
    std::vector<PhaseDurations> each_thread;
    Speedups row_speedups;
    double core_hz;
    std::map<std::string, double> expected;
    std::vector<std::string> absent;
};

TEST(ClockedCounters, EachPhaseByItsOwnClockAndEveryComparisonFromPhasesSideBySide) {
    const ClockedCountersCase cases[] = {
        // 0.6 cycles per element packed (2.4 per block of 4), 2.8 scalar (per
        // step of one); the estimate is not used where a phase has a clock.
        {"two buffers", &ROW_KIND, "ADDPS", 0, 1, clocked(0.02, 3.0e9, 0.08, 3.5e9), {}, {}, {}, 4e9,
         {{"SSE_hz", 3.0e9}, {"NON_hz", 3.5e9}, {"SSE_cycles_per_element", 0.6}, {"NON_cycles_per_element", 2.8},
          {"SSE_cycles_per_block", 2.4}, {"NON_cycles_per_step", 2.8}, {"speedup", 4.0},
          {"speedup_cycles", 2.8 / 0.6}},
         {"over_128_cycles", "SSE_hz_lowest", "SSE_scaling_cycles", "packed_hz"}},
        {"one buffer", &ROW_KIND, "SQRTPS", 0, 1, clocked(0.05, 2.0e9, 0.10, 4.0e9), {}, {}, {}, 4e9,
         {{"SSE_hz", 2.0e9}, {"NON_hz", 4.0e9}, {"SSE_cycles_per_element", 1.0}, {"NON_cycles_per_element", 4.0},
          {"SSE_cycles_per_block", 4.0}, {"NON_cycles_per_step", 4.0}, {"speedup", 2.0}, {"speedup_cycles", 4.0}},
         {}},
        // The scalar phase stores into both buffers and steps by two elements.
        {"horizontal", &ROW_KIND, "HADDPS", 0, 1, clocked(0.02, 3.0e9, 0.08, 3.5e9), {}, {}, {}, 4e9,
         {{"SSE_cycles_per_element", 0.6}, {"NON_cycles_per_element", 2.8}, {"SSE_cycles_per_block", 2.4},
          {"NON_cycles_per_step", 5.6}, {"speedup_cycles", 2.8 / 0.6}},
         {}},
        // No clock measured: the run's estimate, for both phases.
        {"estimate", &ROW_KIND, "ADDPD", 0, 1, {0.025, 0.1}, {}, {}, {}, 4e9,
         {{"SSE_hz", 4e9}, {"NON_hz", 4e9}, {"SSE_cycles_per_element", 1.0}, {"NON_cycles_per_element", 4.0},
          {"SSE_cycles_per_block", 2.0}, {"NON_cycles_per_step", 4.0}, {"speedup", 4.0}, {"speedup_cycles", 4.0}},
         {}},
        {"no clock", &ROW_KIND, "ADDPS", 0, 1, {0.025, 0.1}, {}, {}, {}, 0.0, {{"speedup", 4.0}},
         {"SSE_hz", "NON_hz", "SSE_cycles_per_element", "NON_cycles_per_element", "SSE_cycles_per_block",
          "speedup_cycles"}},
        // A form at 0.25 cycles per element (2 per block of 8) beside the 128-bit
        // phase at 0.6; the row's own speedups 4 in time and 5 in cycles.
        {"256 bits", &FORM_KIND, "ADDPS", 256, 1, clocked(0.01, 2.5e9, 0.0, 0.0), clocked(0.02, 3.0e9, 0.0, 0.0), {},
         {4.0, 5.0}, 4e9,
         {{"packed_hz", 2.5e9}, {"packed_cycles_per_element", 0.25}, {"packed_cycles_per_block", 2.0},
          {"over_128", 2.0}, {"over_128_cycles", 2.4}, {"speedup", 8.0}, {"speedup_cycles", 12.0}},
         {"SSE_hz", "NON_hz", "SSE_cycles_per_element", "NON_cycles_per_element"}},
        // The row's speedup in cycles unknown: none for the form.
        {"512 bits", &FORM_KIND, "ADDPS", 512, 1, clocked(0.005, 2.0e9, 0.0, 0.0), clocked(0.02, 3.0e9, 0.0, 0.0), {},
         {4.0, 0.0}, 4e9,
         {{"packed_hz", 2.0e9}, {"packed_cycles_per_element", 0.1}, {"packed_cycles_per_block", 1.6},
          {"over_128", 4.0}, {"over_128_cycles", 6.0}, {"speedup", 16.0}},
         {"speedup_cycles"}},
        // Three threads: their clocks' median and lowest; their cycles per
        // element (packed 0.6, 0.525, 0.608; scalar 2.8, 2.72, 2.64) by their
        // median against one thread's (0.62, 2.64), times three.
        {"threads", &THREADED_KIND, "ADDPS", 0, 3, {0.0215, 0.0812}, clocked(0.02, 3.1e9, 0.08, 3.3e9),
         {clocked(0.020, 3.0e9, 0.08, 3.5e9), clocked(0.021, 2.5e9, 0.08, 3.4e9), clocked(0.019, 3.2e9, 0.08, 3.3e9)},
         {}, 4e9,
         {{"SSE_hz", 3.0e9}, {"NON_hz", 3.4e9}, {"SSE_hz_lowest", 2.5e9}, {"NON_hz_lowest", 3.3e9},
          {"SSE_scaling_cycles", 3.1}, {"NON_scaling_cycles", 3 * 2.64 / 2.72}, {"SSE_scaling", 3 * 0.02 / 0.0215},
          {"speedup", 0.0812 / 0.0215}},
         {"SSE_cycles_per_element", "SSE_cycles_per_block", "speedup_cycles"}},
    };
    for (const ClockedCountersCase& c : cases) {
        const RowEntry& row = row_named(c.row);
        const std::vector<WorkingSet> sets = working_sets(row, THIS_MACHINE);
        for (const WorkingSet& set : {sets.at(0), sets.back()}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(set.element_count) + " elements");
            // A form's phase compared with is the 128-bit packed phase beside it.
            const Measurement measurement{&row,
                                          c.bits == 0 ? nullptr : form_of(c.row, c.bits),
                                          set,
                                          c.threads,
                                          c.phases,
                                          c.bits == 0 ? c.reference : PhaseDurations{},
                                          c.core_hz,
                                          c.each_thread,
                                          c.row_speedups,
                                          c.bits == 0 ? PhaseDurations{} : c.reference};
            const Counted counted = count(*c.kind, measurement);
            for (const auto& [name, value] : c.expected) {
                ASSERT_EQ(counted.counters.count(name), 1u) << name;
                EXPECT_NEAR(counted.counters.at(name), value, 1e-12 * value) << name;
            }
            for (const std::string& name : c.absent) {
                EXPECT_EQ(counted.counters.count(name), 0u) << name;
            }
            // The run keeps each phase's rate with the clock it reports.
            for (const PhaseRate& kept : counted.rates) {
                const std::string hz = c.bits != 0 ? "packed_hz" : kept.phase == std::string("packed") ? "SSE_hz" : "NON_hz";
                EXPECT_EQ(kept.hz, counted.counters.count(hz) == 1 ? counted.counters.at(hz).value : 0.0) << hz;
            }
        }
    }
}

struct KindCountersCase {
    const char* name;
    const BenchmarkKind* kind;
    unsigned bits;  // a wider form's; 0: the row's own phases
    std::size_t threads;
    bool all_known;  // every clock, the row's speedup in cycles and a hand-written phase beside; else none of them
    std::set<std::string> carried;
};

// Each kind carries these counters and no others, by their names in the
// output: with every figure known, and with no clock (nor estimate) and no
// hand-written phase, where what needs them is left out.
TEST(KindCounters, EachKindCarriesItsOwnCountersAndNoOthers) {
    const KindCountersCase cases[] = {
        {"row", &ROW_KIND, 0, 1, true,
         {"SSE", "NON", "SSE_bytes_per_second", "NON_bytes_per_second", "SSE_cycles_per_block", "NON_cycles_per_step",
          "SSE_hz", "NON_hz", "SSE_cycles_per_element", "NON_cycles_per_element", "speedup", "speedup_cycles",
          "working_set"}},
        {"row without a clock", &ROW_KIND, 0, 1, false,
         {"SSE", "NON", "SSE_bytes_per_second", "NON_bytes_per_second", "speedup", "working_set"}},
        {"phase alone", &PHASE_KIND, 0, 1, true, {}},
        {"wider form", &FORM_KIND, 256, 1, true,
         {"packed", "packed_bytes_per_second", "packed_cycles_per_block", "packed_hz", "packed_cycles_per_element",
          "over_128", "over_128_cycles", "speedup", "speedup_cycles", "working_set"}},
        {"wider form without a clock", &FORM_KIND, 256, 1, false,
         {"packed", "packed_bytes_per_second", "over_128", "speedup", "working_set"}},
        {"row on threads", &THREADED_KIND, 0, 2, true,
         {"SSE", "NON", "SSE_bytes_per_second", "NON_bytes_per_second", "SSE_hz", "NON_hz", "SSE_hz_lowest",
          "NON_hz_lowest", "SSE_scaling", "NON_scaling", "SSE_scaling_cycles", "NON_scaling_cycles", "speedup", "cores",
          "working_set"}},
        {"row on threads without a clock", &THREADED_KIND, 0, 2, false,
         {"SSE", "NON", "SSE_bytes_per_second", "NON_bytes_per_second", "SSE_scaling", "NON_scaling", "speedup",
          "cores", "working_set"}},
        {"wider form on threads", &THREADED_FORM_KIND, 512, 2, true,
         {"packed", "packed_bytes_per_second", "packed_scaling", "over_128", "speedup", "cores", "working_set"}},
        {"wider form on threads without a clock", &THREADED_FORM_KIND, 512, 2, false,
         {"packed", "packed_bytes_per_second", "packed_scaling", "over_128", "speedup", "cores", "working_set"}},
        {"compiled form", &COMPILED_KIND, 0, 1, true,
         {"compiled", "compiled_hz", "compiled_cycles_per_element", "compiled_speedup", "packed_over_compiled",
          "working_set"}},
        {"compiled form without a clock", &COMPILED_KIND, 0, 1, false,
         {"compiled", "compiled_speedup", "working_set"}},
    };
    const RowEntry& row = row_named("ADDPS");
    const WorkingSet set = working_sets(row, THIS_MACHINE).at(0);
    for (const KindCountersCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PhaseDurations phases = c.all_known ? clocked(0.02, 3.0e9, 0.08, 3.5e9) : PhaseDurations{0.02, 0.08};
        const PhaseDurations beside = c.all_known ? clocked(0.04, 3.0e9, 0.0, 0.0) : PhaseDurations{0.04, 0.0};
        Measurement measurement{&row,
                                c.bits == 0 ? nullptr : form_of("ADDPS", c.bits),
                                set,
                                c.threads,
                                phases,
                                phases,
                                c.all_known ? 4e9 : 0.0,
                                std::vector<PhaseDurations>(c.threads > 1 ? c.threads : 0, phases),
                                {4.0, c.all_known ? 5.0 : 0.0},
                                beside};
        measurement.hand_written_seconds = c.all_known ? 0.01 : 0.0;
        std::set<std::string> carried;
        for (const auto& counter : count(*c.kind, measurement).counters) {
            carried.insert(counter.first);
        }
        EXPECT_EQ(carried, c.carried);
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
    facts.chosen.levels = {"L1d", "report"};
    facts.chosen.widths = {512};
    facts.chosen.quick = true;
    Split split{"MULPS/elements:2000", "packed", {}, 1.0e9, 2.0e9};
    split.modes.verdict = ModesVerdict::two_modes;
    split.modes.low_count = 6;
    split.modes.high_count = 4;
    split.modes.changes = 4;
    const std::vector<Split> splits = {split};
    const std::string document = output_document(facts, splits, {2.8e9, 3.3e9, 40}, {}, SIGTERM);
    const std::string expected[] = {
        "\"simdspeed\": {\n    \"schema\": 8,\n    \"program\": {\"version\": ",
        R"({"level": "L1d", "bytes": 32768, "reported": true})",
        R"({"level": "L2", "bytes": 262144, "reported": false})",
        R"({"bits": 128, "offered": true, "extensions": ["SSE", "SSE2", "SSE3"], "missing": []})",
        R"({"bits": 512, "offered": false, "extensions": [], "missing": ["AVX-512F", "AVX-512BW", "AVX-512DQ"], )"
        R"("why": "the processor reports no AVX-512F"})",
        // Each row's shape, as its table entry has it.
        R"({"row": "ADDPS", "element_bytes": 4, "block_elements": 4, "scalar_stride": 1, "buffers": 2, )"
        R"("scalar_buffers_written": 1})",
        R"({"row": "PSADBW", "element_bytes": 1, "block_elements": 16, "scalar_stride": 8, "buffers": 2, )"
        R"("scalar_buffers_written": 1})",
        R"({"row": "HADDPD", "element_bytes": 8, "block_elements": 2, "scalar_stride": 2, "buffers": 2, )"
        R"("scalar_buffers_written": 2})",
        R"({"row": "RCPPS", "bits": 512, "instruction": "VRCP14PS", "extension": "AVX-512F", "offered": false, )"
        R"("block_elements": 16, "note": ")" + form_notes() + "\"}",
        R"({"row": "ADDPS", "bits": 256, "instruction": "VADDPS", "extension": "AVX", "offered": true, )"
        R"("block_elements": 8})",
        R"({"row": "HADDPS", "bits": 512, "why": "no 512-bit form"})",
        R"({"row": "ADDPS", "elements": 2000, "passes": 50000, "bytes": 16000, "level": "L1d"})",
        R"("clock": {"hz": 3000000000, "median_hz": 3000000000, "best_hz": 3100000000, "lowest_hz": 2900000000, )"
        R"("chains": 21, "phases_lowest_hz": 2800000000, "phases_highest_hz": 3300000000, "phases_clocked": 40})",
        R"("cores": {"allowed": [2, 5, 7], "used": [2, 5], "threads": [1, 2]})",
        R"("pages": {"huge_pages": false, "page_bytes": 4096})",
        R"("chosen": {"sizes": ["L1d", "report"], "widths": [512], "quick": true})",
        R"("subnormals": "keep")",
        "\"splits\": " + split_list_json(splits, "    "),
        // Every compiled form, the 128-bit ones offered everywhere, with the build's record.
        "\"compiled\": [\n      {\"row\": \"ADDPS\", \"bits\": 128, \"offered\": true, \"recorded\": ",
        R"({"row": "RCPPS", "bits": 128, "offered": true, "recorded": )",
        // What the intervals are, and the figures that cannot be quoted (none given).
        R"("intervals": {"statistic": "next-run median, 90%", "least_repetitions": 3, "wide_above": 0.10})",
        "\"wide\": [],\n",
        "\"partial\": {\"interrupted_by\": \"SIGTERM\"}\n  }",
    };
    for (const std::string& part : expected) {
        EXPECT_NE(document.find(part), std::string::npos) << part << "\nin\n" << document;
    }
#ifndef SIMDSPEED_NO_COMPILED
    // A compiled form's entry carries the record with the compiler's words: a
    // loop left scalar, its reason.
    if (const CompiledRecord* record = record_of("bench_psadbw_compiled_128");
        record != nullptr && record->compiler.reported) {
        const std::size_t at = document.find(R"({"row": "PSADBW", "bits": 128, )");
        ASSERT_NE(at, std::string::npos);
        const std::string entry = document.substr(at, document.find('\n', at) - at);
        EXPECT_NE(entry.find(R"("vectorised": false, "vector_bits": 0, "instructions": [], "unroll": 0, )"
                             R"("vectors_stored": 0, "compiler": {"vectorised": false, )"),
                  std::string::npos)
            << entry;
        EXPECT_NE(entry.find("\"reason\": " + json_string(record->compiler.reason) + "}"), std::string::npos) << entry;
    }
#endif
    // A width offered in part says what it lacks, and why, beside its offer.
    facts.support = said({E::avx, E::avx2, E::avx512f}, {E::avx, E::avx2, E::avx512f, E::avx512bw, E::avx512dq});
    EXPECT_NE(output_document(facts, {}, {}, {}, 0)
                  .find(R"({"bits": 512, "offered": true, "extensions": ["AVX-512F"], "missing": ["AVX-512BW", )"
                        R"("AVX-512DQ"], "missing_why": "the processor reports no AVX-512BW or AVX-512DQ"})"),
              std::string::npos);
    EXPECT_EQ(output_document(facts, {}, {}, {}, 0).find("\"partial\""), std::string::npos);
    // Where no width was named: every width, offered here or not.
    facts.chosen = {};
    EXPECT_NE(output_document(facts, {}, {}, {}, 0)
                  .find(R"("chosen": {"sizes": ["L1d", "L2", "report", "L3", "memory"], "widths": [128, 256, 512], )"
                        R"("quick": false})"),
              std::string::npos);
    facts.subnormals = Subnormals::flush;
    EXPECT_NE(output_document(facts, {}, {}, {}, 0).find(",\n    \"subnormals\": \"flush\",\n"), std::string::npos);
    // The wide figures, as wide_json lists them.
    const std::vector<WideFigure> wide = {{"ADDPS/elements:2000", "speedup", 2.0, 1.5, 2.5, "", "L1d"}};
    EXPECT_NE(output_document(facts, {}, {}, {}, 0, wide).find("\"wide\": " + wide_json(wide, "    ") + "\n"),
              std::string::npos);
}

// The counters' list, written from the table of catalogue/counter_names.h: every
// counter by its identifier, as the constants are named, and by the name its
// benchmarks carry it by, in the table's order, each identifier and name once.
TEST(OutputDocument, ListsEveryCounterByItsIdentifierAndName) {
    std::string expected = "\"counters\": {";
    std::set<std::string> identifiers, names;
    for (const counter::Named& named : counter::ALL) {
        expected += std::string(identifiers.empty() ? "" : ",") + "\n      " + json_string(named.identifier) + ": " +
                    json_string(named.name);
        EXPECT_TRUE(identifiers.insert(named.identifier).second) << named.identifier;
        EXPECT_TRUE(names.insert(named.name).second) << named.name;
    }
    expected += "\n    }";
    EXPECT_NE(output_document(RunFacts{}, {}, {}, {}, 0).find(expected), std::string::npos) << expected;
    const struct {
        const char* identifier;
        const char* constant;
    } constants[] = {{"packed_rate", counter::packed_rate},
                     {"packed_cycles_per_element", counter::packed_cycles_per_element},
                     {"wide_packed_cycles_per_element", counter::wide_packed_cycles_per_element},
                     {"working_set", counter::working_set},
                     {"compiled_cycles_per_element", counter::compiled_cycles_per_element}};
    for (const auto& c : constants) {
        EXPECT_NE(expected.find(json_string(c.identifier) + ": " + json_string(c.constant)), std::string::npos)
            << c.identifier;
    }
    EXPECT_EQ(std::string(counter::packed_rate), "SSE");
    EXPECT_EQ(std::string(counter::wide_packed_cycles_per_element), "packed_cycles_per_element");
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

// The choices on the command line: level names in any case, kept in the
// levels' order; widths ascending; the quick run's sizes and repetitions
// wherever no flag names them, whichever comes first.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> levels;
    std::vector<unsigned> widths;  // empty: every width
    bool quick;
    int repetitions;
};

TEST(StatsOptions, ChoicesAreReadInAnyCaseAndTheQuickRunFillsWhatNoFlagNames) {
    const std::vector<std::string> all = {"L1d", "L2", "report", "L3", "memory"};
    const ChoiceCase cases[] = {
        {"Default", {}, all, {}, false, 10},
        {"AnyCase", {"--simdspeed_sizes=REPORT,l1D"}, {"L1d", "report"}, {}, false, 10},
        {"LevelsInTheirOrder", {"--simdspeed_sizes=Memory,l2"}, {"L2", "memory"}, {}, false, 10},
        {"AllSizes", {"--simdspeed_sizes=all"}, all, {}, false, 10},
        {"Widths", {"--simdspeed_widths=512,128"}, all, {128, 512}, false, 10},
        {"EveryWidthNamed", {"--simdspeed_widths=128,256,512"}, all, {128, 256, 512}, false, 10},
        {"AllWidths", {"--simdspeed_widths=ALL"}, all, {}, false, 10},
        {"Quick", {"--simdspeed_quick"}, {"L1d", "report"}, {}, true, QUICK_REPETITIONS},
        {"QuickWithSizes", {"--simdspeed_quick=true", "--simdspeed_sizes=L3"}, {"L3"}, {}, true, QUICK_REPETITIONS},
        {"SizesBeforeQuick", {"--simdspeed_sizes=L3", "--simdspeed_quick"}, {"L3"}, {}, true, QUICK_REPETITIONS},
        {"QuickWithRepetitions", {"--benchmark_repetitions=5", "--simdspeed_quick"}, {"L1d", "report"}, {}, true, 5},
        {"QuickWithWidths", {"--simdspeed_quick", "--simdspeed_widths=256"}, {"L1d", "report"}, {256}, true,
         QUICK_REPETITIONS},
        {"QuickTakenBack", {"--simdspeed_quick", "--simdspeed_quick=false"}, all, {}, false, 10},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StatsRequest request = parse_stats_request(c.arguments);
        EXPECT_EQ(request.error, "");
        EXPECT_EQ(request.choices.levels, c.levels);
        EXPECT_EQ(request.choices.widths, c.widths);
        EXPECT_EQ(request.choices.quick, c.quick);
        EXPECT_EQ(request.repetitions, c.repetitions);
        EXPECT_EQ(request.library_arguments.size(), c.name == std::string("QuickWithRepetitions") ? 1u : 0u)
            << "the choices are simdspeed-stats' own flags";
    }
}

// What is registered for a choice, on a machine whose L2 size of ADDPS is the
// report's (100,000 elements of 8 bytes of buffers fill half of 1.6 MB): a size
// of two levels is chosen by either, and a width is the forms of that width,
// 128 bits the row's own benchmark and its threads.
constexpr CacheSizes REPORT_IS_L2 = {32 * 1024, 1600 * 1000, 32 * 1024 * 1024};

struct RegisteredChoiceCase {
    const char* name;
    std::vector<std::string> levels;
    std::vector<unsigned> widths;
    std::vector<std::string> registered;  // ADDPS's, without the library's ending
};

TEST(Choices, RegisterTheChosenSizesAndWidthsAndASizeOfTwoLevelsByEither) {
    const std::vector<std::string> all = {"L1d", "L2", "report", "L3", "memory"};
    const RegisteredChoiceCase cases[] = {
        {"L2IsTheReports",
         {"L2"},
         {},
         {"ADDPS/elements:100000", "ADDPS/elements:100000/threads:2", "ADDPS/bits:256/elements:100000",
          "ADDPS/bits:256/elements:100000/threads:2", "ADDPS/bits:512/elements:100000",
          "ADDPS/bits:512/elements:100000/threads:2", "ADDPS/compiled/bits:128/elements:100000",
          "ADDPS/compiled/bits:256/elements:100000", "ADDPS/compiled/bits:512/elements:100000"}},
        {"ReportAt512",
         {"report"},
         {512},
         {"ADDPS/bits:512/elements:100000", "ADDPS/bits:512/elements:100000/threads:2",
          "ADDPS/compiled/bits:512/elements:100000"}},
        {"L1dAt128", {"L1d"}, {128}, {"ADDPS/elements:2000", "ADDPS/elements:2000/threads:2"}},
        {"TwoLevelsTwoWidths",
         {"L1d", "memory"},
         {256, 512},
         {"ADDPS/bits:256/elements:2000", "ADDPS/bits:256/elements:2000/threads:2", "ADDPS/bits:512/elements:2000",
          "ADDPS/bits:512/elements:2000/threads:2", "ADDPS/bits:256/elements:12500000",
          "ADDPS/bits:256/elements:12500000/threads:2", "ADDPS/bits:512/elements:12500000",
          "ADDPS/bits:512/elements:12500000/threads:2"}},
    };
    for (const RegisteredChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        RowBenchmarkOptions options;
        options.measure = fake_measure;
        options.thread_counts = {1, 2};
        options.cores = {0, 1};
        options.choices.levels = c.levels;
        options.choices.widths = c.widths;
        options.compiled = CompiledSizes::report;  // the report's size among the chosen, at the chosen widths
        RunRecord record;
        std::vector<std::string> addps;
        for (const std::string& name :
             register_row_benchmarks(report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx2,
                                                 &CpuFeatures::has_avx512f, &CpuFeatures::has_avx512bw,
                                                 &CpuFeatures::has_avx512dq, &CpuFeatures::has_avx512vl}),
                                     REPORT_IS_L2, options, record)) {
            if (name.rfind("ADDPS/", 0) == 0) {
                addps.push_back(name.substr(0, name.size() - library_name_of("").size()));
            }
        }
        benchmark::ClearRegisteredBenchmarks();
        EXPECT_EQ(addps, c.registered);
    }
}

// A wider form on two threads, measured by the fakes: each thread's phases
// last as one thread's, so the aggregate packed rate is twice the form's one
// thread's; over_128 is over the 128-bit phase on the same threads, the speedup
// over the row's scalar phase on as many threads.
PhaseDurations quiet_form_packed(const FormEntry& form, const Workload&) {
    return {form.width.bytes == 32 ? 0.0125 : 0.00625, 0.0};
}
PhaseDurations quiet_row_packed(const RowEntry&, const Workload&) { return {0.025, 0.0}; }

TEST(WideForms, OnThreadsCountAggregateRatesAgainstThe128BitBesideTheFormAloneAndTheRowOnAsManyThreads) {
    const std::vector<int> cores = allowed_cores();
    if (cores.size() < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    for (const char* filter : {"^ADDPS/(bits:512/)?elements:2000/", "^ADDPS/bits:512/elements:2000/threads:2/"}) {
        SCOPED_TRACE(filter);
        initialize_library(std::string("--benchmark_filter=") + filter);
        RowBenchmarkOptions options;
        options.measure = fake_measure;
        options.form_packed = quiet_form_packed;
        options.row_packed = quiet_row_packed;
        options.thread_counts = {1, 2};
        options.cores = {cores[0], cores[1]};
        RunRecord record;
        register_row_benchmarks(report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx2, &CpuFeatures::has_avx512f}),
                                THIS_MACHINE, options, record);
        int threaded = 0;
        for (const auto& run : run_and_clear()) {
            if (run.benchmark_name() != "ADDPS/bits:512/elements:2000/threads:2/iterations:1/manual_time") {
                continue;
            }
            ++threaded;
            EXPECT_DOUBLE_EQ(run.GetAdjustedRealTime(), 31.25) << "both packed phases, in ms";
            EXPECT_DOUBLE_EQ(run.counters.at("packed"), 3.2e10);
            EXPECT_DOUBLE_EQ(run.counters.at("over_128"), 4.0);
            EXPECT_DOUBLE_EQ(run.counters.at("speedup"), 16.0);
            EXPECT_DOUBLE_EQ(run.counters.at("packed_scaling"), 2.0);
            EXPECT_DOUBLE_EQ(run.counters.at("packed_bytes_per_second"), 2 * 1e8 * 4 * 3 / 0.00625);
            EXPECT_DOUBLE_EQ(run.counters.at("cores"), 2.0);
            EXPECT_EQ(run.counters.count("working_set"), 1u);
            EXPECT_EQ(run.counters.count("SSE"), 0u);
            EXPECT_EQ(run.counters.count("NON_scaling"), 0u);
        }
        EXPECT_EQ(threaded, 1);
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
    EXPECT_EQ(aggregates.count("best"), 1u);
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

// A wider form's speedups are its over_128 times the row's own median speedup
// at that size, in time and in cycles, repetition by repetition and so for the
// medians: on a real short run of two rows and their 256-bit forms.
TEST(SimdspeedStats, AWideFormsSpeedupIsItsOver128TimesTheRowsMedianSpeedup) {
    const std::string why = why_width_not_offered(256, detect_extension_support());
    if (!why.empty()) {
        GTEST_SKIP() << "256-bit forms are not offered here: " << why;
    }
    const std::vector<Entry> entries = json_entries(
        "--benchmark_filter='^(ADDPS|DIVPS)/(bits:256/)?elements:2000/' --benchmark_repetitions=3");
    for (const char* row : {"ADDPS", "DIVPS"}) {
        SCOPED_TRACE(row);
        const std::string own = std::string(row) + "/elements:2000/iterations:1/manual_time";
        const std::string wide = std::string(row) + "/bits:256/elements:2000/iterations:1/manual_time";
        const auto median = std::find_if(entries.begin(), entries.end(),
                                         [&](const Entry& e) { return e.text.at("name") == own + "_median"; });
        ASSERT_NE(median, entries.end());
        int compared = 0;
        for (const Entry& entry : entries) {
            const std::string& name = entry.text.at("name");
            if (name != wide && name != wide + "_median") {
                continue;
            }
            ++compared;
            for (const auto& [speedup, over_128] : {std::pair{"speedup", "over_128"},
                                                    std::pair{"speedup_cycles", "over_128_cycles"}}) {
                const double product = entry.number.at(over_128) * median->number.at(speedup);
                EXPECT_NEAR(entry.number.at(speedup), product, 1e-12 * product) << name << ": " << speedup;
            }
        }
        EXPECT_EQ(compared, 4) << "three repetitions and their median";
    }
}

TEST(SimdspeedStats, RepeatsTenTimesByDefault) {
    int repetitions = 0;
    for (const Entry& entry : json_entries("--benchmark_filter=^PSADBW/elements:100000/")) {
        repetitions += entry.text.at("run_type") == "iteration";
    }
    EXPECT_EQ(repetitions, 10);
}

// A run's output file and its error stream, with the arguments given.
struct FileRun {
    std::string file;
    std::string errors;
};

FileRun file_run(const test::ScratchDirectory& directory, const std::string& arguments) {
    const std::string path = directory.file("rows.json");
    const std::string errors = directory.file("errors.txt");
    const test::CommandResult run = test::run_command(stats_command("--benchmark_out=" + path + " " + arguments) +
                                                      " >/dev/null 2>" + test::shell_quoted(errors));
    EXPECT_EQ(run.exit_status, 0);
    return {test::run_command("cat " + test::shell_quoted(path)).output,
            test::run_command("cat " + test::shell_quoted(errors)).output};
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// With three repetitions, every benchmark of every kind (a row, its wider and
// compiled forms, a wider form on threads) has the library's interval_low and
// interval_high aggregates, each headline figure's the interval of its
// repetitions; and the object lists as wide exactly those wider than a tenth of
// their median.
TEST(SimdspeedStats, ThreeRepetitionsGiveEachHeadlineFigureItsIntervalAndTheWideOnesAreListed) {
    const bool wide_forms = why_width_not_offered(256, detect_extension_support()).empty();
    const bool threads = allowed_cores().size() >= 2;
    const test::ScratchDirectory directory("simdspeed_intervals");
    const FileRun run = file_run(directory, "--benchmark_filter=^ADDPS/ --simdspeed_sizes=report "
                                            "--benchmark_repetitions=3" +
                                                std::string(threads ? " --simdspeed_threads=1,2" : ""));
    std::map<std::string, std::map<std::string, std::vector<double>>> repetitions;
    std::map<std::string, std::map<std::string, const Entry*>> aggregates;
    const std::vector<Entry> entries = entries_of(run.file);
    for (const Entry& entry : entries) {
        const std::string& name = entry.text.at("run_name");
        if (entry.text.at("run_type") == "iteration") {
            for (const auto& [counter, value] : entry.number) {
                repetitions[name][counter].push_back(value);
            }
        } else {
            aggregates[name][entry.text.at("aggregate_name")] = &entry;
        }
    }
    ASSERT_FALSE(repetitions.empty());
    std::set<std::string> seen;
    std::set<std::pair<std::string, std::string>> wide;
    for (const auto& [name, counters] : repetitions) {
        SCOPED_TRACE(name);
        ASSERT_EQ(aggregates[name].count("interval_low"), 1u);
        ASSERT_EQ(aggregates[name].count("interval_high"), 1u);
        const Entry& low = *aggregates[name].at("interval_low");
        const Entry& high = *aggregates[name].at("interval_high");
        EXPECT_EQ(low.text.at("aggregate_unit"), "time");
        for (const std::string& counter : headline_counters()) {
            if (counters.count(counter) == 0) {
                continue;
            }
            seen.insert(counter);
            const intervals::Interval interval = *intervals::next_run_interval(counters.at(counter));
            EXPECT_NEAR(low.number.at(counter), interval.low, 1e-12 * std::fabs(interval.low)) << counter;
            EXPECT_NEAR(high.number.at(counter), interval.high, 1e-12 * std::fabs(interval.high)) << counter;
            const double median = aggregates[name].at("median")->number.at(counter);
            EXPECT_LE(low.number.at(counter), median) << counter;
            EXPECT_GE(high.number.at(counter), median) << counter;
            if (intervals::is_wide(median, interval)) {
                wide.insert({name.substr(0, name.size() - library_name_of("").size()), counter});
            }
        }
    }
    std::set<std::string> expected = {"speedup", "speedup_cycles", "SSE_cycles_per_element", "NON_cycles_per_element"};
    if (wide_forms) {
        expected.insert({"over_128", "packed_cycles_per_element"});
        if (threads) {
            expected.insert("packed_scaling");
        }
    }
    if (occurrences(run.file, "/compiled/") != 0) {
        expected.insert({"compiled_speedup", "compiled_cycles_per_element"});
    }
    for (const std::string& counter : expected) {
        EXPECT_EQ(seen.count(counter), 1u) << counter;
    }
    // The object's intervals and its wide figures: those of the rule, each
    // with its interval and a cause of the four.
    EXPECT_NE(run.file.find(R"("intervals": {"statistic": "next-run median, 90%", "least_repetitions": 3, )"
                            R"("wide_above": 0.10})"),
              std::string::npos);
    const std::regex entry(R"x(\{"name": "([^"]+)", "counter": "([^"]+)", "median": ([^,]+), "low": ([^,]+), )x"
                           R"x("high": ([^,]+), "cause": "(split|clock|beyond the cache|)"\})x");
    std::set<std::pair<std::string, std::string>> listed;
    for (std::sregex_iterator e(run.file.begin(), run.file.end(), entry), end; e != end; ++e) {
        listed.insert({(*e)[1], (*e)[2]});
        const double median = std::stod((*e)[3]);
        EXPECT_TRUE(intervals::is_wide(median, {std::stod((*e)[4]), std::stod((*e)[5])})) << (*e)[1];
    }
    EXPECT_EQ(listed, wide);
    EXPECT_EQ(run.errors.find("too few for the figures' intervals"), std::string::npos) << run.errors;
    // Each benchmark with wide figures is named once on the console.
    for (const auto& [name, counter] : wide) {
        EXPECT_EQ(occurrences(run.errors, "simdspeed-stats: " + name + ": figures that cannot be quoted"), 1u)
            << name << " in " << run.errors;
    }
}

// With two, there are no intervals at all, none wide, and the console says
// so once.
TEST(SimdspeedStats, TwoRepetitionsGiveNoIntervalAndSaySoOnce) {
    const test::ScratchDirectory directory("simdspeed_no_intervals");
    const FileRun run = file_run(directory, "--benchmark_filter=^ADDPS/ --simdspeed_sizes=report "
                                            "--benchmark_repetitions=2");
    int aggregates = 0;
    for (const Entry& entry : entries_of(run.file)) {
        if (entry.text.at("run_type") == "aggregate") {
            ++aggregates;
            EXPECT_EQ(entry.text.at("aggregate_name").find("interval"), std::string::npos) << entry.text.at("name");
        }
    }
    EXPECT_GT(aggregates, 0);
    EXPECT_EQ(occurrences(run.file, "_interval_"), 0u);
    EXPECT_NE(run.file.find("\"wide\": []\n"), std::string::npos);
    EXPECT_EQ(occurrences(run.errors, "simdspeed-stats: 2 repetitions are too few for the figures' intervals for the "
                                      "next run's median (none were made): that takes at least 3\n"),
              1u)
        << run.errors;
    EXPECT_EQ(occurrences(run.errors, "figures that cannot be quoted"), 0u);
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
                         line.find("_stddev") != std::string::npos || line.find("_cv") != std::string::npos ||
                         line.find("_best") != std::string::npos
                     ? aggregates
                     : plain)++;
            }
        }
        return std::pair{plain, aggregates};
    };
    // The library's four and the best.
    EXPECT_EQ(repetitions_shown(output_of(ONE_SHORT_ROW)), (std::pair{0, 5}));
    EXPECT_EQ(repetitions_shown(output_of(ONE_SHORT_ROW + " --benchmark_display_aggregates_only=false")),
              (std::pair{2, 5}));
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

// The control state each kind of measurement was handed, by kind: whether it
// flushed subnormals, whether it kept them. Threads measure at once.
std::mutex controls_mutex;
std::map<std::string, std::set<std::string>> controls_seen;

void note_control(const std::string& kind, const Workload& workload) {
    const PhaseControl flush = phase_control_of(Subnormals::flush);
    const bool flushed = workload.control.enter == flush.enter && workload.control.leave == flush.leave;
    const bool kept = workload.control.enter == nullptr && workload.control.leave == nullptr;
    const std::lock_guard<std::mutex> lock(controls_mutex);
    controls_seen[kind].insert(flushed ? "flush" : kept ? "keep" : "another");
}
PhaseDurations control_measure(const RowEntry&, const Workload& workload) {
    note_control("row", workload);
    return {0.025, 0.1};
}
PhaseDurations control_form_packed(const FormEntry&, const Workload& workload) {
    note_control("form", workload);
    return {0.0125, 0.0};
}
PhaseDurations control_row_packed(const RowEntry&, const Workload& workload) {
    note_control("row beside a form", workload);
    return {0.025, 0.0};
}
PhaseDurations control_compiled(const CompiledEntry&, const Workload& workload) {
    note_control("compiled", workload);
    return {0.02, 0.0};
}

// With subnormals flushed, every benchmark of every kind is named as it is with
// them kept, with /subnormals:flush before /elements:, and every measurement it
// makes, on one thread or several, runs in the flushing control state; kept,
// none has a control state of its own.
TEST(RowBenchmarks, FlushedSubnormalsAreInEveryNameAndInEveryMeasurement) {
    const std::vector<int> cores = allowed_cores();
    std::map<Subnormals, std::vector<std::string>> names;
    for (const Subnormals subnormals : {Subnormals::keep, Subnormals::flush}) {
        SCOPED_TRACE(subnormals_name(subnormals));
        initialize_library("--benchmark_filter=^(ADDPS|DIVPD)/");
        controls_seen.clear();
        RowBenchmarkOptions options;
        options.core_hz = FAKE_CORE_HZ;
        options.measure = control_measure;
        options.form_packed = control_form_packed;
        options.row_packed = control_row_packed;
        options.phases = true;
        options.thread_counts = cores.size() >= 2 ? std::vector<std::size_t>{1, 2} : std::vector<std::size_t>{1};
        options.cores = cores;
        options.subnormals = subnormals;
        options.compiled = CompiledSizes::report;
        options.compiled_packed = control_compiled;
        RunRecord record;
        for (const std::string& name :
             register_row_benchmarks(report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx512f}), THIS_MACHINE,
                                     options, record)) {
            if (filter_selects("^(ADDPS|DIVPD)/", name)) {
                names[subnormals].push_back(name);
            }
        }
        EXPECT_EQ(run_and_clear(true).size(), names[subnormals].size());
        const std::map<std::string, std::set<std::string>> every_kind = {
            {"row", {subnormals_name(subnormals)}},
            {"form", {subnormals_name(subnormals)}},
            {"row beside a form", {subnormals_name(subnormals)}},
            {"compiled", {subnormals_name(subnormals)}}};
        EXPECT_EQ(controls_seen, every_kind);
    }
    ASSERT_EQ(names[Subnormals::flush].size(), names[Subnormals::keep].size());
    EXPECT_GE(names[Subnormals::keep].size(), 2u * 5 * 5);
    const std::regex flushed_name(
        R"(^(ADDPS|DIVPD)(/bits:(256|512)|/compiled/bits:(128|256|512))?/subnormals:flush/elements:[0-9]+(/phase:(packed|scalar)|/threads:2)?)"
        R"(/iterations:1/manual_time$)");
    for (std::size_t i = 0; i < names[Subnormals::keep].size(); ++i) {
        std::string kept = names[Subnormals::keep][i];
        EXPECT_EQ(kept.find("subnormals"), std::string::npos) << kept;
        EXPECT_TRUE(std::regex_match(names[Subnormals::flush][i], flushed_name)) << names[Subnormals::flush][i];
        EXPECT_EQ(names[Subnormals::flush][i], kept.insert(kept.find("/elements:"), "/subnormals:flush"));
    }
}

// A real run with subnormals flushed names its benchmarks so, its object says
// so, and so does the console, once, before the results.
TEST(SimdspeedStats, AFlushedRunSaysSoInEveryNameInItsObjectAndOnTheConsole) {
    const test::ScratchDirectory directory("simdspeed_flushed");
    const std::string errors = directory.file("errors.txt");
    const test::CommandResult run = test::run_command(
        stats_command("--benchmark_format=json --simdspeed_subnormals=flush "
                      "--benchmark_filter=^MULPS/subnormals:flush/elements:2000/ --benchmark_repetitions=1") +
        " 2>" + test::shell_quoted(errors));
    ASSERT_EQ(run.exit_status, 0);
    int repetitions = 0;
    for (const Entry& entry : entries_of(run.output)) {
        EXPECT_EQ(entry.text.at("name").rfind("MULPS/subnormals:flush/elements:2000/iterations:1/manual_time", 0), 0u)
            << entry.text.at("name");
        repetitions += entry.text.at("run_type") == "iteration";
    }
    EXPECT_EQ(repetitions, 1);
    EXPECT_NE(run.output.find(R"("subnormals": "flush")"), std::string::npos) << run.output;
    const std::string console = test::run_command("cat " + test::shell_quoted(errors)).output;
    EXPECT_EQ(console.rfind("simdspeed-stats: subnormals flushed: every timed phase runs with flush-to-zero and "
                            "denormals-are-zero set",
                            0),
              0u)
        << console;
    // Once, whatever else the console says (such as the rows whose compiled form is not vectorised).
    EXPECT_EQ(console.find("subnormals flushed", console.find("subnormals flushed") + 1), std::string::npos)
        << console;
}

// Each thread's clocks, scripted: the first measurement is the row's own (one
// thread, 3.1 GHz packed, 3.3 GHz scalar), the next three the threads', in any
// order. Each phase: 20 ms packed and 80 ms scalar of passes, and 1 ms and 4 ms
// of chains between them.
std::atomic<int> clocked_measurements{0};
PhaseDurations clocked_thread_measure(const RowEntry&, const Workload& workload) {
    static const double packed_hz[] = {3.1e9, 3.0e9, 2.5e9, 3.2e9};
    static const double scalar_hz[] = {3.3e9, 3.5e9, 3.4e9, 3.3e9};
    const int n = clocked_measurements++ % 4;
    PhaseDurations phases{0.020, 0.080};
    open_gate(workload.gate);
    phases.simd_clock = {0.020 * packed_hz[n], 0.001, 10};
    open_gate(workload.gate);
    phases.scalar_clock = {0.080 * scalar_hz[n], 0.004, 40};
    return phases;
}

// The threads' median and lowest clocks and their scaling in cycles, from the
// clocks each thread measured; the aggregate spans the chains.
TEST(RowBenchmarks, ThreadedBenchmarksCarryTheThreadsClocksAndTheirScalingInCycles) {
    const std::vector<int> cores = allowed_cores();
    if (cores.size() < 3) {
        GTEST_SKIP() << "this process may run on fewer than three cores";
    }
    initialize_library("--benchmark_filter=^ADDPS/elements:2000/");
    clocked_measurements = 0;
    RowBenchmarkOptions options;
    options.core_hz = FAKE_CORE_HZ;
    options.measure = clocked_thread_measure;
    options.thread_counts = {1, 3};
    options.cores = {cores[0], cores[1], cores[2]};
    RunRecord record;
    register_row_benchmarks({true, false, false}, THIS_MACHINE, options, record);
    const auto runs = run_and_clear(true);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(clocked_measurements, 4);
    const auto& counters = runs[1].counters;
    EXPECT_EQ(runs[1].benchmark_name(), "ADDPS/elements:2000/threads:3/iterations:1/manual_time");
    // Cycles per element: packed 0.62 alone, 0.6, 0.5 and 0.64 on the threads;
    // scalar 2.64 alone, 2.8, 2.72 and 2.64.
    const std::pair<const char*, double> expected[] = {
        {"SSE_hz", 3.0e9},           {"NON_hz", 3.4e9},
        {"SSE_hz_lowest", 2.5e9},    {"NON_hz_lowest", 3.3e9},
        {"SSE_scaling_cycles", 3.1}, {"NON_scaling_cycles", 3 * 2.64 / 2.72},
    };
    for (const auto& [name, value] : expected) {
        ASSERT_EQ(counters.count(name), 1u) << name;
        EXPECT_NEAR(counters.at(name), value, 1e-12 * value) << name;
    }
    // From the common start to the last end, chains and all: at least 21 ms
    // and 84 ms, the span of one thread's phase.
    EXPECT_LE(counters.at("SSE"), 3e8 / 0.021 * (1 + 1e-12));
    EXPECT_LE(counters.at("NON"), 3e8 / 0.084 * (1 + 1e-12));
    EXPECT_LE(counters.at("SSE_scaling"), 3.0 * (1 + 1e-12));
    EXPECT_GT(counters.at("SSE_scaling"), 2.0);
    // The run's phases' clocks: the row's two and the threads' six.
    EXPECT_EQ(record.clocks().phases, 8u);
    EXPECT_DOUBLE_EQ(record.clocks().lowest_hz, 2.5e9);
    EXPECT_DOUBLE_EQ(record.clocks().highest_hz, 3.5e9);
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
        {"RepetitionsNotANumber", "--benchmark_repetitions=ten" + out,
         "simdspeed-stats: --benchmark_repetitions=ten: not a whole number of repetitions"},
        // A known flag of the library's with a bad value: named as such, not as an unknown flag.
        {"MinTimeNotANumber", "--benchmark_min_time=abc" + out,
         "simdspeed-stats: --benchmark_min_time=abc: not a number of seconds"},
        {"MinTimeWithAUnit", "--benchmark_min_time=1s" + out,
         "simdspeed-stats: --benchmark_min_time=1s: not a number of seconds"},
        {"MinTimeEmpty", "--benchmark_min_time=" + out, "simdspeed-stats: --benchmark_min_time=: not a number of seconds"},
        {"WarmupTimeNotANumber", "--benchmark_min_warmup_time=x" + out,
         "simdspeed-stats: --benchmark_min_warmup_time=x: not a number of seconds"},
        // The library's warm-up call, which the run's record would take for a repetition.
        {"AWarmUpWithRepetitionsInterleaved", "--benchmark_min_warmup_time=0.001 --benchmark_repetitions=3" + out,
         "simdspeed-stats: --benchmark_min_warmup_time: the library's warm-up is one more call of each benchmark"},
        {"AWarmUpWithRepetitionsBackToBack",
         "--benchmark_min_warmup_time=0.5 --benchmark_enable_random_interleaving=false" + out,
         "simdspeed-stats: --benchmark_min_warmup_time: the library's warm-up is one more call of each benchmark"},
        {"RepetitionsBeyondAnInteger", "--benchmark_repetitions=99999999999" + out,
         "simdspeed-stats: --benchmark_repetitions=99999999999: not a whole number of repetitions"},
        {"AnEarlierBadValue", "--benchmark_min_time=abc --benchmark_min_time=0.1" + out,
         "simdspeed-stats: --benchmark_min_time=abc: not a number of seconds"},
        {"VerbosityNotANumber", "--v=loud" + out, "simdspeed-stats: --v=loud: not a whole number"},
        {"AnEmptyOutputFile", "--benchmark_out=", "simdspeed-stats: --benchmark_out=: an empty file name"},
        {"AnEmptyOutputFileAfterAnother", out + " --benchmark_out=", "simdspeed-stats: --benchmark_out=: an empty file name"},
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
        {"NoSizes", "--simdspeed_sizes=" + out, "--simdspeed_sizes=: an empty list (L1d, L2, report, L3, memory, or all)"},
        {"NotALevel", "--simdspeed_sizes=L1d,L4" + out, "--simdspeed_sizes=L1d,L4: L4 is not a level (L1d, L2, "},
        {"AnEmptyLevel", "--simdspeed_sizes=L1d,,L2" + out, "--simdspeed_sizes=L1d,,L2: an empty name in the list"},
        {"ALevelTwice", "--simdspeed_sizes=l1d,L1D" + out, "--simdspeed_sizes=l1d,L1D: L1d twice"},
        {"AllBesideALevel", "--simdspeed_sizes=all,L2" + out, "--simdspeed_sizes=all,L2: all already names every level"},
        {"SizesWithoutAValue", "--simdspeed_sizes" + out, "--simdspeed_sizes needs a value (such as --simdspeed_sizes="},
        {"NoWidths", "--simdspeed_widths=" + out, "--simdspeed_widths=: an empty list (128, 256, 512, or all)"},
        {"NotAWidth", "--simdspeed_widths=64" + out, "--simdspeed_widths=64: 64 is not a width (128, 256, 512, or all)"},
        {"AWidthTwice", "--simdspeed_widths=256,256" + out, "--simdspeed_widths=256,256: 256 twice"},
        {"WidthsWithoutAValue", "--simdspeed_widths" + out, "--simdspeed_widths needs a value"},
        {"QuickNeitherTrueNorFalse", "--simdspeed_quick=yes" + out, "--simdspeed_quick is true or false"},
        {"ChoicesMatchingNothing", "--simdspeed_widths=128 --benchmark_filter=/bits:512/" + out,
         "no benchmark matches --benchmark_filter=/bits:512/ among --simdspeed_widths=128"},
        {"SubnormalsNeitherKeptNorFlushed", "--simdspeed_subnormals=zero" + out,
         "--simdspeed_subnormals=zero: --simdspeed_subnormals is keep or flush"},
        {"SubnormalsWithoutAValue", "--simdspeed_subnormals" + out,
         "--simdspeed_subnormals needs a value (such as --simdspeed_subnormals=flush)"},
    };
    // A width this machine does not offer, named, with the reason.
    for (const unsigned bits : form_widths()) {
        const std::string why = why_width_not_offered(bits, detect_extension_support());
        if (!why.empty()) {
            cases.push_back({"AWidthNotOfferedHere", "--simdspeed_widths=" + std::to_string(bits) + out,
                             "--simdspeed_widths: " + std::to_string(bits) + "-bit forms are not offered here: " + why});
        }
    }
#ifdef __linux__
    // A file of a directory that takes no new file: /proc, which is there and
    // says so whatever the user's rights.
    cases.push_back({"FileThatCannotBeReplaced", "--benchmark_out=/proc/version",
                     "cannot write /proc/version: it cannot be replaced, as its directory /proc takes no new file ("});
    // Its reason is the file system's, not the "no such file" the system gives for it.
    cases.push_back({"NewFileWhereNoneIsMade", "--benchmark_out=/proc/rows.json",
                     "cannot write /proc/rows.json: its directory /proc takes no new file (a proc file system, which "
                     "makes no file on request: No such file or directory)"});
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

// Subnormals are kept unless flush is asked for; the last value given counts.
TEST(StatsRequest, SubnormalsAreKeptUnlessFlushedOnRequest) {
    const struct {
        std::vector<std::string> arguments;
        Subnormals subnormals;
    } cases[] = {
        {{}, Subnormals::keep},
        {{"--simdspeed_subnormals=flush"}, Subnormals::flush},
        {{"--simdspeed_subnormals=keep"}, Subnormals::keep},
        {{"--simdspeed_subnormals=flush", "--benchmark_repetitions=3", "--simdspeed_subnormals=keep"}, Subnormals::keep},
    };
    for (const auto& c : cases) {
        const StatsRequest request = parse_stats_request(c.arguments);
        EXPECT_EQ(request.error, "");
        EXPECT_EQ(request.subnormals, c.subnormals) << c.arguments.size() << " arguments";
        EXPECT_TRUE(request.library_arguments.size() <= 1) << "the flag is not the library's";
    }
}

TEST(SimdspeedStats, HelpSaysWhatItDoesAndItsOwnFlagsAndVersionNamesBothVersions) {
    const test::CommandResult help = test::run_command(stats_command("--help"));
    EXPECT_EQ(help.exit_status, 0);
    for (const char* says : {"Measures every row", "--simdspeed_phases=true", "--simdspeed_subnormals=flush", "--version",
                             "Google Benchmark's flags"}) {
        EXPECT_NE(help.output.find(says), std::string::npos) << says << " in\n" << help.output;
    }
    // The usage lines name every flag of the program's own.
    const std::string usage = help.output.substr(0, help.output.find("\nMeasures"));
    for (const char* flag : {"--simdspeed_quick", "--simdspeed_sizes=", "--simdspeed_widths=", "--simdspeed_phases=",
                             "--simdspeed_compiled=", "--simdspeed_threads=", "--simdspeed_huge_pages=",
                             "--simdspeed_subnormals="}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag << " in\n" << usage;
    }
    // A line that a flag's description goes on from is filled: no break in mid-sentence.
    std::vector<std::string> lines;
    std::istringstream text(help.output);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    const std::string continued(28, ' ');
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("  ", 0) == 0 && lines[i + 1].rfind(continued, 0) == 0) {
            EXPECT_GE(lines[i].size(), 70u) << "a short line before the next: " << lines[i] << "\n" << lines[i + 1];
        }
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
    EXPECT_EQ(loaded.output, "7 PSADBW/elements:100000/iterations:1/manual_time True\n");
}

// Reads a CSV of simdspeed-stats (sys.argv[1]) beside the JSON of the same run
// (sys.argv[2]) and prints what disagrees, then how many records it read of
// each kind: the rows, their 256- and 512-bit forms, and each of them on 2 threads.
const char* const CSV_AGAINST_JSON = R"py(
import csv, json, re, sys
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
        elif float(benchmark[field]).is_integer() and abs(benchmark[field]) < 1e15 and \
                not re.fullmatch(r"-?[0-9]+", cells[field]):
            print(cells["name"], field, "is", repr(cells[field]), "where the JSON has the whole number", benchmark[field])
    if cells["time_unit"] != benchmark.get("time_unit", ""):
        print(cells["name"], "time_unit is", repr(cells["time_unit"]), "where the JSON has", benchmark.get("time_unit"))
    for field in set(benchmark) - NOT_COUNTERS - set(counters):
        print(cells["name"], "lacks a column for", field)
def count(bits, threads):
    return sum(1 for r in records if (bits in r[0] if bits else "/bits:" not in r[0]) and
               (("/threads:2/" in r[0]) == threads))
kinds = [count(bits, threads) for threads in (False, True) for bits in (None, "/bits:256/", "/bits:512/")]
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
        // 2 rows at 2 sizes, each with its 2 forms, and all of them on 2 threads:
        // 2 repetitions and 5 aggregates each (the library's and the best).
        EXPECT_EQ(compared.output, "records 28 28 28 28 28 28\n");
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
// where it is not slowed by sanitizers: five repetitions of a row take some
// 0.3 s), each benchmark done with its best. Before any benchmark has
// completed, within the first tenth of a second (the core clock's estimate) or
// in the first benchmark's forty repetitions (some 2 s), there is nothing to
// keep: no partial file, and no temporary one.
struct InterruptedCase {
    const char* signal;
    int status;
    const char* format;
    int repetitions;
    const char* after;  // seconds, for sleep
    std::string loads;  // Python that prints "True True" for the partial file sys.argv[1] (and its object's signal); empty: none
    bool earlier = true;  // an earlier output file at the target, which stays as it was; false: none, and none is made
};

TEST(SimdspeedStats, AnInterruptedRunKeepsWhatItHasBesideTheEarlierFileWhichStaysAsItWas) {
    const std::string json = "import json, sys; d = json.load(open(sys.argv[1])); "
                             "print(d[\"context\"][\"simdspeed_partial\"].startswith(\"interrupted by SIG\"), "
                             "len(d[\"benchmarks\"]) > 0 and all(b[\"name\"].startswith(\"PSADBW/\") for b in d[\"benchmarks\"]), "
                             "d[\"simdspeed\"][\"partial\"][\"interrupted_by\"])";
    const std::string csv = "import csv, sys; rows = list(csv.reader(open(sys.argv[1]))); "
                            "print(rows[0][0] == \"name\" and "
                            "all(len(row) == len(rows[0]) for row in rows), "
                            "len(rows) > 1 and all(row[0].startswith(\"PSADBW/\") for row in rows[1:]) and "
                            "all([row[0] for row in rows].count(n + \"_best\") == 1 "
                            "for n in {row[0] for row in rows[1:] if row[0].endswith(\"manual_time\")}))";
    const InterruptedCase cases[] = {
        {"INT", 130, "json", 5, "2", json},
        {"TERM", 143, "json", 5, "2", json},
        {"INT", 130, "csv", 5, "2", csv},
        {"INT", 130, "json", 40, "0.1", ""},
        {"TERM", 143, "csv", 40, "0.5", ""},
        {"INT", 130, "json", 5, "2", json, false},
        {"INT", 130, "json", 40, "0.1", "", false},
    };
    for (const InterruptedCase& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + " " + c.format + " after " + c.after + " s" +
                     (c.earlier ? "" : ", no earlier file"));
        const test::ScratchDirectory scratch("simdspeed_interrupted");
        const std::string& directory = scratch.path();
        const std::string name = std::string("rows.") + c.format;
        const std::string target = directory + "/" + name;
        if (c.earlier) {
            test::run_command("echo earlier > " + test::shell_quoted(target));
        }
        // The target as it was, and what the message says of it.
        const std::string left = target + (c.earlier ? " is as it was" : " was not made");
        const std::string before = c.earlier ? name + "\n" : "";
        const test::CommandResult run = test::run_command(
            "{ " +
            // The compiled forms at every size keep the run going well past the signal; back to
            // back, benchmarks have completed by then (interleaved, one completes only near the end).
            stats_command("--benchmark_filter=^PSADBW/ --simdspeed_compiled=all "
                          "--benchmark_enable_random_interleaving=false --benchmark_repetitions=" +
                          std::to_string(c.repetitions) +
                          " --benchmark_out_format=" + c.format + " --benchmark_out=" + target) +
            " >/dev/null & pid=$!; sleep " + c.after + "; kill -" + c.signal + " $pid; wait $pid; echo status $?; } 2>&1");
        EXPECT_NE(run.output.find("status " + std::to_string(c.status)), std::string::npos) << run.output;
        if (c.earlier) {
            EXPECT_EQ(test::run_command("cat " + test::shell_quoted(target)).output, "earlier\n");
        }
        if (c.loads.empty()) {
            EXPECT_NE(run.output.find("interrupted by SIG" + std::string(c.signal) +
                                      " before any benchmark completed: nothing was kept, no " + target +
                                      ".partial was written; " + left + "\n"),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(files_in(directory), before);
            continue;
        }
        EXPECT_NE(run.output.find("kept them in " + target + ".partial; " + left + "\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(files_in(directory), before + name + ".partial\n");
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

// A choice lists what it chooses on this machine: the 512-bit forms at each
// row's L1d size, and nothing else.
TEST(SimdspeedStats, ChoicesOfSizesAndWidthsRegisterThoseAlone) {
    const CpuFeatures features = detect_cpu_features();
    if (!features.has_avx512f) {
        GTEST_SKIP() << "this processor (or its operating system) offers no AVX-512F: no 512-bit forms run here";
    }
    std::string expected;
    for_each_offered_group(companion_groups(), features, [&](const Group& group) {
        for (const RowEntry& row : group) {
            for (const WorkingSet& set : working_sets(row, reported_cache_sizes())) {
                for (const FormEntry* form : offered_forms_of(row.name, features)) {
                    const bool l1d = std::find(set.levels.begin(), set.levels.end(), "L1d") != set.levels.end();
                    if (l1d && form->width.bytes == 64 && form_fits(*form, set.element_count)) {
                        expected += library_name_of(form_name(*form) + "/elements:" +
                                                    std::to_string(set.element_count)) + "\n";
                    }
                }
            }
        }
    });
    EXPECT_EQ(output_of("--simdspeed_sizes=l1d --simdspeed_widths=512 --benchmark_list_tests"), expected);
}

// A wider form on two real threads: its counters, recomputed from what the run
// reports of its phases and of the benchmarks it is compared with (three
// repetitions each, whose median is one of them), and the choices in the object.
TEST(SimdspeedStats, AWiderFormOnThreadsCountsItsPhasesAgainstTheFormAloneAndTheRowOnAsManyThreads) {
    if (allowed_cores().size() < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    if (!detect_cpu_features().has_avx512f) {
        GTEST_SKIP() << "this processor (or its operating system) offers no AVX-512F: no 512-bit forms run here";
    }
    const test::CommandResult run = test::run_command(stats_command(
        "--benchmark_format=json --simdspeed_sizes=L1d --simdspeed_widths=128,512 --simdspeed_threads=1,2 "
        "--benchmark_filter=^ADDPS/ --benchmark_repetitions=3"));
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_NE(run.output.find(R"("chosen": {"sizes": ["L1d"], "widths": [128, 512], "quick": false})"),
              std::string::npos);
    // Each benchmark's repetitions, by its name without the library's ending.
    std::map<std::string, std::vector<const Entry*>> repetitions;
    const std::vector<Entry> entries = entries_of(run.output);
    for (const Entry& entry : entries) {
        if (entry.text.at("run_type") == "iteration") {
            const std::string& name = entry.text.at("name");
            repetitions[name.substr(0, name.size() - library_name_of("").size())].push_back(&entry);
        }
    }
    auto median_of_counter = [&](const std::string& name, const char* counter) {
        std::vector<double> values;
        for (const Entry* entry : repetitions[name]) {
            values.push_back(entry->number.at(counter));
        }
        EXPECT_EQ(values.size(), 3u) << name;
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    int threaded = 0;
    for (const auto& [name, kept] : repetitions) {
        if (name.rfind("ADDPS/bits:512/", 0) != 0 || name.find("/threads:2") == std::string::npos) {
            continue;
        }
        ASSERT_EQ(kept.size(), 3u);
        const std::string form = "ADDPS/bits:512/";
        const double form_alone = median_of_counter(name.substr(0, name.size() - 10), "packed");  // "/threads:2"
        // The row's own speedup on as many threads, each repetition's two phases side by side.
        const double row_speedup = median_of_counter("ADDPS/" + name.substr(form.size()), "speedup");
        for (const Entry* entry : kept) {
            ++threaded;
            const double packed = entry->number.at("packed");
            // Its manual time is the wide phase and the 128-bit phase beside it.
            const double wide_ms = 2e8 / packed * 1e3;
            EXPECT_NEAR(entry->number.at("real_time"), wide_ms * (1.0 + entry->number.at("over_128")), 1e-6 * wide_ms);
            // The threads' span holds their clocks' chains, and so does the one
            // thread's phase it is over (some 1% of a phase), which its rate leaves out.
            EXPECT_NEAR(entry->number.at("packed_scaling") * form_alone, packed, 0.02 * packed);
            EXPECT_NEAR(entry->number.at("speedup"), entry->number.at("over_128") * row_speedup, 1e-9 * row_speedup);
            EXPECT_NEAR(entry->number.at("packed_bytes_per_second") / packed, 12.0, 1e-9);
            EXPECT_EQ(entry->number.at("cores"), 2.0);
        }
    }
    EXPECT_EQ(threaded, 3);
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
    // Every row of the report at three widths, at the report's size alone.
    EXPECT_EQ(runs.size(), 3 * report_rows().size());
    for (const auto& run : runs) {
        EXPECT_NE(run.benchmark_name().find("/elements:100000/"), std::string::npos) << run.benchmark_name();
    }
}


// A compiled form's speedup is anchored to the hand-written speedup at its
// width and size that the run reports, by the hand-written phase timed beside
// it: compiled_speedup x packed_over_compiled is that speedup in every
// repetition. The row: 25 ms packed, 100 ms scalar (speedup 4). The 256-bit
// form's own benchmark times its phase at 12.5, 10, 20 and 8 ms in turn beside
// the 128-bit phase's 25 (speedups 8, 10, 5 and 12.5: the median of three 8, of
// four 9); beside the compiled phase (20 ms at 128 bits, 10 ms at 256) the
// hand-written 256-bit phase takes 5, 6.25 and 4 ms in turn, so that neither
// the 128-bit phase beside it nor the hand-written phase there gives the
// anchor. Where a filter leaves the form's benchmark out, one measurement of
// it beside the 128-bit phase is made for the purpose (the compiled
// benchmark's second call: 6.25 ms, a speedup of 16). At 128 bits the anchor
// is the row's own speedup, and the hand-written phase the 128-bit one beside
// it: the compiled rate over it times the row's speedup, as before.
std::string running_benchmark;  // the benchmark the before-hook was last called for
int calls_in_benchmark = 0;

PhaseDurations scripted_form_packed(const FormEntry&, const Workload&) {
    static const double own[] = {0.0125, 0.010, 0.020, 0.008};
    static const double beside_compiled[] = {0.005, 0.00625, 0.004};
    const int call = calls_in_benchmark++;
    return {running_benchmark.find("/compiled/") == std::string::npos ? own[call % 4] : beside_compiled[call % 3],
            0.0};
}

PhaseDurations anchor_compiled(const CompiledEntry& form, const Workload&) {
    return {form.bits == 128 ? 0.020 : 0.010, 0.0};
}

struct AnchorCase {
    const char* filter;
    int repetitions;
    const char* compiled;       // the compiled form's benchmark
    double hand_written;        // the speedup it is anchored to
    // Its rate over the 128-bit rate beside it times the row's speedup (the
    // rule where no hand-written form is beside it): the same at 128 bits alone.
    double through_128;
};

TEST(CompiledForms, AnchorTheirSpeedupToTheHandWrittenSpeedupTheRunReports) {
    const AnchorCase cases[] = {
        {"^ADDPS/(compiled/)?(bits:256/)?elements:100000/", 3, "ADDPS/compiled/bits:256/elements:100000", 8.0, 10.0},
        {"^ADDPS/(compiled/)?(bits:256/)?elements:100000/", 4, "ADDPS/compiled/bits:256/elements:100000", 9.0, 10.0},
        {"^ADDPS/compiled/bits:256/elements:100000/", 3, "ADDPS/compiled/bits:256/elements:100000", 16.0, 10.0},
        {"^ADDPS/(compiled/bits:128/)?elements:100000/", 2, "ADDPS/compiled/bits:128/elements:100000", 4.0, 5.0},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " x" + std::to_string(c.repetitions));
        char program[] = "row_benchmarks_test";
        char time_unit[] = "--benchmark_time_unit=ms";
        std::string repetitions = "--benchmark_repetitions=" + std::to_string(c.repetitions);
        std::string filter = std::string("--benchmark_filter=") + c.filter;
        char* arguments[] = {program, time_unit, repetitions.data(), filter.data(), nullptr};
        int count = 4;
        benchmark::Initialize(&count, arguments);
        benchmark::ClearRegisteredBenchmarks();
        RowBenchmarkOptions options;
        options.core_hz = FAKE_CORE_HZ;
        options.measure = fake_measure;
        options.form_packed = scripted_form_packed;
        options.row_packed = fake_row_packed;
        options.compiled = CompiledSizes::report;
        options.compiled_packed = anchor_compiled;
        options.hooks = {[](const std::string& name) {
                             if (name != running_benchmark) {
                                 running_benchmark = name;
                                 calls_in_benchmark = 0;
                             }
                         },
                         nullptr};
        running_benchmark.clear();
        RunRecord record;
        register_row_benchmarks(report_and({&CpuFeatures::has_avx, &CpuFeatures::has_avx2}), THIS_MACHINE, options,
                                record);
        const auto runs = run_and_clear(true);
        int compiled = 0;
        for (const auto& run : runs) {
            if (run.benchmark_name() != std::string(c.compiled) + "/iterations:1/manual_time") {
                continue;
            }
            ++compiled;
            const double speedup = run.counters.at("compiled_speedup");
            const double added = run.counters.at("packed_over_compiled");
            EXPECT_NEAR(speedup * added, c.hand_written, 1e-12 * c.hand_written);
            if (std::string(c.compiled).find("/bits:128/") != std::string::npos) {
                EXPECT_DOUBLE_EQ(speedup, c.through_128);
                EXPECT_DOUBLE_EQ(added, 0.8);
            } else {
                EXPECT_NE(speedup, c.through_128);
            }
        }
        EXPECT_EQ(compiled, c.repetitions);
    }
}

}  // namespace
}  // namespace simdspeed
