/*
 * Turns the rows of the offered groups into Google Benchmark entries. Registration only stores a
 * closure per row; the kernels run later, when the library runs its benchmarks. Each kernel times
 * its own two phases, and those durations become the manual time and the counters.
 */
#include "driver/row_benchmarks.h"

#include <string>

#include <benchmark/benchmark.h>

#include "driver/report.h"

namespace simdspeed {

namespace {

// Copies up to the first colon, so L"ADDPS: " gives "ADDPS"; a label without one is copied whole.
// The cast narrows each character, so labels must be plain ASCII.
std::string mnemonic_of(const wchar_t* label) {
    std::string name;
    for (; *label != L'\0' && *label != L':'; ++label) {
        name.push_back(static_cast<char>(*label));
    }
    return name;
}

}  // namespace

std::size_t register_row_benchmarks(const CpuFeatures& features, KernelCall call) {
    std::size_t registered = 0;
    for_each_offered_group(features, [&](const Group& group) {
        for (const RowEntry& entry : group) {
            // The closure keeps this pointer after the loop ends, so the row must outlive the
            // benchmark run.
            const RowEntry* row = &entry;
            benchmark::RegisterBenchmark(mnemonic_of(row->label).c_str(),
                                         [row, call](benchmark::State& state) {
                                             for (auto _ : state) {
                                                 double simd_seconds = 0.0;
                                                 double scalar_seconds = 0.0;
                                                 call(*row, simd_seconds, scalar_seconds);
                                                 state.SetIterationTime(simd_seconds + scalar_seconds);
                                                 const RowRates rates = rates_of(simd_seconds, scalar_seconds);
                                                 // Assigned rather than summed, so the counters hold
                                                 // the rates of the last iteration.
                                                 state.counters["SSE"] = rates.simd_rate;
                                                 state.counters["NON"] = rates.scalar_rate;
                                                 state.counters["speedup"] = rates.speedup;
                                             }
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            ++registered;
        }
    });
    return registered;
}

}  // namespace simdspeed
