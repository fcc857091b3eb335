// simdspeed-stats: every row of simdspeed measured repeatedly, at the report's
// size and at sizes that fit each cache level or exceed them, with Google
// Benchmark's statistics and output formats.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/cpu_features.h"
#include "driver/row_benchmarks.h"

int main(int argc, char** argv) {
    // Ten repetitions of one iteration each (any measured time suffices for one),
    // unless the command line asks otherwise: a flag given later takes the place
    // of these.
    static char default_repetitions[] = "--benchmark_repetitions=10";
    static char default_min_time[] = "--benchmark_min_time=0.000000001";
    std::vector<char*> arguments = {argv[0], default_repetitions, default_min_time};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);

    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    const simdspeed::CacheSizes caches = simdspeed::reported_cache_sizes();
    benchmark::AddCustomContext("simdspeed_caches", "L1d " + std::to_string(caches.l1d) + ", L2 " +
                                                        std::to_string(caches.l2) + ", L3 " +
                                                        std::to_string(caches.l3) + " bytes (0: not reported)");
    simdspeed::register_row_benchmarks(simdspeed::detect_cpu_features(), caches);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
