// simdspeed-stats: every row of simdspeed measured repeatedly, at the report's
// size and at sizes that fit each cache level or exceed them, with Google
// Benchmark's statistics and output formats.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/checked_output.h"
#include "driver/core_clock.h"
#include "driver/cpu_features.h"
#include "driver/machine.h"
#include "driver/row_benchmarks.h"

namespace {

// What the results were measured on, in the output's context.
void add_context(const simdspeed::CacheSizes& caches, double core_hz) {
    benchmark::AddCustomContext("simdspeed_caches", "L1d " + std::to_string(caches.l1d) + ", L2 " +
                                                        std::to_string(caches.l2) + ", L3 " +
                                                        std::to_string(caches.l3) + " bytes (0: not reported)");
    const simdspeed::MachineDescription machine = simdspeed::describe_machine();
    benchmark::AddCustomContext("simdspeed_processor", machine.processor);
    benchmark::AddCustomContext("simdspeed_vendor", machine.vendor);
    benchmark::AddCustomContext("simdspeed_family", std::to_string(machine.signature.family));
    benchmark::AddCustomContext("simdspeed_model", std::to_string(machine.signature.model));
    benchmark::AddCustomContext("simdspeed_stepping", std::to_string(machine.signature.stepping));
    benchmark::AddCustomContext("simdspeed_compiler", machine.compiler);
    benchmark::AddCustomContext("simdspeed_build_type", machine.build_type);
    benchmark::AddCustomContext("simdspeed_os", machine.system);
    char hz[32];
    std::snprintf(hz, sizeof(hz), "%.0f", core_hz);
    benchmark::AddCustomContext("simdspeed_core_hz", hz);
}

}  // namespace

int main(int argc, char** argv) {
    // With no standard output the first file opened would take its place.
    if (!simdspeed::standard_output_open()) {
        std::fputs("simdspeed-stats: standard output is closed; nothing was measured\n", stderr);
        return 1;
    }
    // Our own flag, which the library must not see.
    const std::string phases_flag = "--simdspeed_phases=true";
    std::vector<char*> library_arguments = {argv[0]};
    bool phases = false;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == phases_flag) {
            phases = true;
        } else {
            library_arguments.push_back(argv[i]);
        }
    }
    argc = static_cast<int>(library_arguments.size());
    argv = library_arguments.data();
    const std::vector<std::string> given(argv + 1, argv + argc);
    // Ten repetitions, in milliseconds, and a console table that shows their
    // aggregates (a JSON or CSV display, and the output file, keep every
    // repetition), unless the command line asks otherwise: a flag given later
    // takes the place of these.
    static char default_repetitions[] = "--benchmark_repetitions=10";
    static char default_time_unit[] = "--benchmark_time_unit=ms";
    static char default_display[] = "--benchmark_display_aggregates_only=true";
    std::vector<char*> arguments = {argv[0], default_repetitions, default_time_unit};
    if (simdspeed::display_format_of(given) == "console") {
        arguments.push_back(default_display);
    }
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);

    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    const simdspeed::CacheSizes caches = simdspeed::reported_cache_sizes();
    // The clock before anything is measured.
    const double core_hz = simdspeed::estimate_core_hz();
    add_context(caches, core_hz);
    simdspeed::register_row_benchmarks(simdspeed::detect_cpu_features(), caches, core_hz, simdspeed::measure_row,
                                       phases);

    const simdspeed::OutputFile out = simdspeed::output_file_of(given);
    const simdspeed::CheckedFileReporter file(out.format);
    if (!out.path.empty() && file.reporter() != nullptr) {
        benchmark::RunSpecifiedBenchmarks(nullptr, file.reporter());
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();

    bool written = true;
    if (!simdspeed::standard_output_written()) {
        std::fputs("simdspeed-stats: the results could not be written to standard output\n", stderr);
        written = false;
    }
    if (!out.path.empty() && file.reporter() != nullptr && !file.written()) {
        std::fprintf(stderr, "simdspeed-stats: the results could not be written to %s\n", out.path.c_str());
        written = false;
    }
    return written ? 0 : 1;
}
