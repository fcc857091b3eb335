// simdspeed-stats: every row of simdspeed measured repeatedly, at the report's
// size and at sizes that fit each cache level or exceed them, with Google
// Benchmark's statistics and output formats; and beside each, the row's 256-
// and 512-bit forms that the machine offers.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <benchmark/benchmark.h>

#include "companion/checked_output.h"
#include "companion/companion_rows.h"
#include "companion/core_clock.h"
#include "companion/csv_reporter.h"
#include "driver/cpu_features.h"
#include "companion/interruption.h"
#include "companion/machine.h"
#include "companion/progress.h"
#include "companion/replaced_file.h"
#include "companion/row_benchmarks.h"
#include "companion/stats_options.h"
#include "companion/thread_benchmarks.h"
#include "companion/threads.h"
#include "harness/aligned_buffer.h"

namespace {

// The pages the buffers get. The kernel says whether it granted huge pages
// only once a buffer is touched, and the context is written before anything is
// measured: it says what a probe buffer of two huge pages got then, and the
// output's end (simdspeed_pages_granted) what every buffer got.
simdspeed::AlignedBuffer::HugePageCounts probe_counts;
bool huge_pages_used = false;

std::string pages_context() {
    using simdspeed::AlignedBuffer;
    if (!huge_pages_used) {
        return "4 KiB (--simdspeed_huge_pages=true asks for 2 MiB pages for buffers of 2 MiB and more)";
    }
    const std::size_t bytes = 2 * AlignedBuffer::HUGE_PAGE_BYTES;
    void* probe = AlignedBuffer::obtain(bytes);
    if (probe != nullptr) {
        std::memset(probe, 1, bytes);
        AlignedBuffer::release(probe);
    }
    probe_counts = AlignedBuffer::huge_page_counts();
    const char* const small = "4 KiB";
    if (probe_counts.asked == 0) {
        return std::string(small) + " (huge pages are not asked for on this system)";
    }
    const std::string rule = " for buffers of 2 MiB and more, " + std::string(small) + " below";
    if (probe_counts.unknown != 0) {
        return "2 MiB asked" + rule + " (transparent huge pages; the kernel cannot say whether it grants them)";
    }
    return (probe_counts.granted != 0 ? "2 MiB" : "4 KiB") + rule +
           (probe_counts.granted != 0 ? " (transparent huge pages granted for a probe buffer)"
                                      : " (transparent huge pages asked for, not granted for a probe buffer)");
}

// What every buffer that asked for huge pages got, the probe's aside.
std::string pages_granted() {
    const simdspeed::AlignedBuffer::HugePageCounts counts = simdspeed::AlignedBuffer::huge_page_counts();
    const std::uint64_t asked = counts.asked - probe_counts.asked;
    const std::uint64_t granted = counts.granted - probe_counts.granted;
    const std::uint64_t unknown = counts.unknown - probe_counts.unknown;
    std::string text = "transparent huge pages granted for " + std::to_string(granted) + " of " +
                       std::to_string(asked) + " buffers of 2 MiB and more";
    if (unknown != 0) {
        text += " (" + std::to_string(unknown) + " could not be checked)";
    }
    return text;
}

// What the results were measured on, in the output's context, and what they
// hold of the wider forms.
void add_context(const simdspeed::CacheSizes& caches, const simdspeed::CoreClock& clock,
                 const simdspeed::SupportTable& support) {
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
    std::snprintf(hz, sizeof(hz), "%.0f", clock.median);
    benchmark::AddCustomContext("simdspeed_core_hz", hz);
    // How far the chains behind the estimate disagreed: the clock moving while
    // it was measured, which the cycles figures inherit.
    char spread[160];
    std::snprintf(spread, sizeof(spread), "median %.0f, best %.0f, lowest %.0f of %d chains", clock.median, clock.best,
                  clock.lowest, clock.chains);
    benchmark::AddCustomContext("simdspeed_core_hz_spread", spread);
    benchmark::AddCustomContext("simdspeed_pages", pages_context());
    benchmark::AddCustomContext("simdspeed_widths", simdspeed::widths_offered(support));
    benchmark::AddCustomContext("simdspeed_no_form", simdspeed::forms_absent(caches));
    benchmark::AddCustomContext("simdspeed_form_notes", simdspeed::form_notes());
}

// Every measurement obtains its buffers and releases them. glibc maps a block
// beyond 32 MB (the memory size's buffers) afresh each time and unmaps it on
// release, so that the kernel faults and zeroes each of its pages again: in a
// default run, whose wider forms each add two measurements of those buffers to
// the row's one, some 40 s spent outside every timed phase. Kept in the heap,
// they are reused as the smaller sizes' buffers already are (glibc raises its
// threshold to those), and the timed phases, which start on buffers just
// filled, measure the same: the rows' own benchmarks at the memory size moved
// within their spread from run to run.
// With --simdspeed_huge_pages=true, on Linux, the buffers of 2 MiB and more
// have mappings of their own instead, which AlignedBuffer keeps for reuse in
// the same way.
void keep_large_buffers_in_the_heap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

// A request that cannot be run: one line, and status 2, before anything is measured.
int bad_request(const std::string& reason) {
    std::fprintf(stderr, "simdspeed-stats: %s\n", reason.c_str());
    return 2;
}

// What the hooks around each repetition work on: the run's progress line, and
// what an interrupted run keeps.
struct Run {
    std::unique_ptr<simdspeed::ProgressLine> progress;
    const simdspeed::StatsRequest* request = nullptr;
    simdspeed::ReplacedFile* out = nullptr;
    const simdspeed::CheckedFileReporter* file = nullptr;
};
Run run;

// On SIGINT or SIGTERM, before the next repetition: the benchmarks done so far
// go, as a complete file, beside the output file under a name of their own
// (F.partial), the output file is left as it was, and the process ends with the
// signal's conventional status.
void stop_if_interrupted() {
    const int signal_number = simdspeed::noted_interruption();
    if (signal_number == 0) {
        return;
    }
    run.progress->clear();
    std::fflush(stdout);
    const std::string done = std::to_string(run.progress->benchmarks_done()) + " of " +
                             std::to_string(run.progress->benchmarks()) + " benchmarks";
    const std::string& target = run.request->out_path;
    if (target.empty()) {
        std::fprintf(stderr, "simdspeed-stats: interrupted by %s after %s; no output file was asked for\n",
                     simdspeed::signal_name(signal_number), done.c_str());
    } else {
        run.out->discard();
        benchmark::AddCustomContext("simdspeed_partial", std::string("interrupted by ") +
                                                             simdspeed::signal_name(signal_number) + " after " + done);
        const std::string partial = target + ".partial";
        simdspeed::ReplacedFile kept;
        std::string reason = "the results could not be written";
        bool written = kept.open(partial, reason);
        if (written) {
            std::ofstream stream(kept.path(), std::ios::binary);
            written = run.file->write_so_far(stream);
            stream.close();
            written = written && !stream.fail() && kept.commit(reason);
        }
        if (written) {
            std::fprintf(stderr, "simdspeed-stats: interrupted by %s after %s: kept them in %s; %s is as it was\n",
                         simdspeed::signal_name(signal_number), done.c_str(), partial.c_str(), target.c_str());
        } else {
            kept.discard();  // _Exit runs no destructor: the temporary goes now or never
            std::fprintf(stderr, "simdspeed-stats: interrupted by %s after %s; %s could not be written (%s); %s is as it was\n",
                         simdspeed::signal_name(signal_number), done.c_str(), partial.c_str(), reason.c_str(),
                         target.c_str());
        }
    }
    std::_Exit(simdspeed::interrupted_status(signal_number));
}

void before_repetition(const std::string& benchmark) {
    stop_if_interrupted();
    // The name as registered, without what the library adds to every one.
    const std::string added = simdspeed::library_name_of("");
    run.progress->begin(benchmark.substr(0, benchmark.size() - added.size()));
}

void after_repetition() { run.progress->end(); }

}  // namespace

int main(int argc, char** argv) {
    keep_large_buffers_in_the_heap();
    // With no standard output the first file opened would take its place.
    if (!simdspeed::standard_output_open()) {
        std::fputs("simdspeed-stats: standard output is closed; nothing was measured\n", stderr);
        return 1;
    }
    const simdspeed::StatsRequest request = simdspeed::parse_stats_request({argv + 1, argv + argc});
    if (request.help) {
        std::fputs(simdspeed::stats_help().c_str(), stdout);
        return simdspeed::standard_output_written() ? 0 : 1;
    }
    if (request.version) {
        std::fputs(simdspeed::stats_version().c_str(), stdout);
        return simdspeed::standard_output_written() ? 0 : 1;
    }
    if (!request.error.empty()) {
        return bad_request(request.error);
    }
    // A width asked for that this machine does not offer has no benchmarks
    // here: refused with the reason, rather than run without it, or refused as
    // a filter that matches nothing.
    const simdspeed::SupportTable support = simdspeed::detect_extension_support();
    for (const unsigned bits : simdspeed::form_widths()) {
        const std::string why = simdspeed::why_width_not_offered(bits, support);
        if (!why.empty() && simdspeed::filter_asks_for_width(request.filter, bits)) {
            return bad_request(std::to_string(bits) + "-bit forms are not offered here: " + why);
        }
    }

    // The thread counts, each thread on a core of its own among those this
    // process may use.
    const std::vector<int> cores = simdspeed::allowed_cores();
    std::vector<std::size_t> thread_counts;
    std::string threads_error;
    if (!simdspeed::parse_thread_counts(request.threads, cores.size(), thread_counts, threads_error)) {
        return bad_request(threads_error);
    }

    // The output file is written under a name of its own beside its target, and
    // takes the target's place only once it is complete.
    simdspeed::ReplacedFile out;
    std::vector<std::string> library_arguments = request.library_arguments;
    if (!request.out_path.empty()) {
        std::string reason;
        if (!out.open(request.out_path, reason)) {
            return bad_request("cannot write " + request.out_path + ": " + reason);
        }
        for (std::string& argument : library_arguments) {
            if (argument.rfind("--benchmark_out=", 0) == 0) {
                argument = "--benchmark_out=" + out.path();
            }
        }
    }

    // Ten repetitions, in milliseconds, and a console table that shows their
    // aggregates (a JSON or CSV display, and the output file, keep every
    // repetition), unless the command line asks otherwise: a flag given later
    // takes the place of these.
    std::vector<std::string> given = {argv[0], "--benchmark_repetitions=10", "--benchmark_time_unit=ms"};
    if (request.display_format == "console") {
        given.push_back("--benchmark_display_aggregates_only=true");
    }
    given.insert(given.end(), library_arguments.begin(), library_arguments.end());
    std::vector<char*> arguments;
    for (std::string& argument : given) {
        arguments.push_back(&argument[0]);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 2;  // the library has named the argument
    }

    huge_pages_used = request.huge_pages;
    simdspeed::AlignedBuffer::use_huge_pages(huge_pages_used);
    const simdspeed::CacheSizes caches = simdspeed::reported_cache_sizes();
    // The clock before anything is measured.
    const simdspeed::CoreClock clock = simdspeed::measure_core_clock();
    add_context(caches, clock, support);
    simdspeed::RowBenchmarkOptions options;
    options.core_hz = clock.median;
    options.phases = request.phases;
    options.hooks = {before_repetition, after_repetition};
    options.thread_counts = thread_counts;
    options.cores.assign(cores.begin(), cores.begin() + static_cast<std::ptrdiff_t>(thread_counts.back()));
    if (thread_counts.back() > 1) {
        std::string used;
        for (const int core : options.cores) {
            used += (used.empty() ? "" : ",") + std::to_string(core);
        }
        benchmark::AddCustomContext("simdspeed_cores", used + " (T threads run on the first T)");
    }
    std::size_t selected = 0;
    for (const std::string& name : simdspeed::register_row_benchmarks(simdspeed::features_of(support), caches, options)) {
        selected += simdspeed::filter_selects(request.filter, name) ? 1 : 0;
    }
    if (selected == 0) {
        return bad_request("no benchmark matches --benchmark_filter=" + request.filter);
    }

    simdspeed::CheckedFileReporter file(request.out_format);
    // A benchmark whose repetitions ran in two modes, which the processor
    // chose, is named beside the results, for scripts to read.
    file.set_json_trailer([] {
        const std::string splits = simdspeed::splits_json(simdspeed::splits_of(simdspeed::measured_rates()));
        return huge_pages_used ? splits + ",\n  \"simdspeed_pages_granted\": \"" + pages_granted() + "\"" : splits;
    });
    run.progress = std::make_unique<simdspeed::ProgressLine>(stderr, simdspeed::is_terminal(stderr), selected,
                                                             request.repetitions);
    run.request = &request;
    run.out = &out;
    run.file = &file;
    simdspeed::note_interruptions();
    const std::unique_ptr<benchmark::BenchmarkReporter> console = simdspeed::console_reporter(request.display_format);
    const std::size_t ran = request.out_path.empty() ? benchmark::RunSpecifiedBenchmarks(console.get())
                                                     : benchmark::RunSpecifiedBenchmarks(console.get(), file.reporter());
    run.progress->clear();
    stop_if_interrupted();  // a signal during the last repetition
    benchmark::Shutdown();
    if (ran == 0) {
        return bad_request("no benchmark matches --benchmark_filter=" + request.filter);
    }

    // And on the console, after the results.
    if (simdspeed::AlignedBuffer::huge_page_counts().asked != probe_counts.asked) {
        std::fprintf(stderr, "simdspeed-stats: %s\n", pages_granted().c_str());
    }
    for (const simdspeed::Split& split : simdspeed::splits_of(simdspeed::measured_rates())) {
        std::fprintf(stderr, "simdspeed-stats: %s\n", simdspeed::split_line(split).c_str());
    }

    bool written = true;
    // A row that could not run on its threads leaves the results incomplete:
    // they do not take an earlier file's place.
    const bool complete = simdspeed::threaded_failure().empty();
    if (!complete) {
        std::fprintf(stderr, "simdspeed-stats: %s; the results are incomplete\n", simdspeed::threaded_failure().c_str());
        written = false;
    }
    if (!simdspeed::standard_output_written()) {
        std::fputs("simdspeed-stats: the results could not be written to standard output\n", stderr);
        written = false;
    }
    if (!request.out_path.empty() && !request.list_tests && complete) {
        std::string reason = "the file did not take them all";
        if (!file.written() || !out.commit(reason)) {
            std::fprintf(stderr, "simdspeed-stats: the results could not be written to %s (%s)\n",
                         request.out_path.c_str(), reason.c_str());
            written = false;
        }
    }
    return written ? 0 : 1;
}
