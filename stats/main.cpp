// simdspeed-stats: every row of simdspeed measured repeatedly, at the report's
// size and at sizes that fit each cache level or exceed them, with Google
// Benchmark's statistics and output formats; and beside each, the row's 256-
// and 512-bit forms that the machine offers.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <benchmark/benchmark.h>

#include "stats/measuring/best_aggregate.h"
#include "stats/output/checked_output.h"
#include "stats/measuring/compiled_rows.h"
#include "catalogue/rows.h"
#include "stats/machine/core_clock.h"
#include "catalogue/cpu_features.h"
#include "stats/output/interruption.h"
#include "stats/machine/machine.h"
#include "stats/output/output_document.h"
#include "stats/output/progress.h"
#include "stats/output/replaced_file.h"
#include "stats/output/wide_figures.h"
#include "stats/measuring/row_benchmarks.h"
#include "stats/measuring/run_record.h"
#include "stats/measuring/settled_runs.h"
#include "stats/measuring/stats_options.h"
#include "stats/machine/threads.h"
#include "statistics/interval.h"
#include "harness/aligned_buffer.h"

namespace {

// The pages the buffers get. The kernel says whether it granted huge pages
// only once a buffer is touched, and the context is written before anything is
// measured: it says what a probe buffer of two huge pages got then, and the
// output's end (simdspeed_pages_granted) what every buffer got.
struct Pages {
    bool huge = false;  // --simdspeed_huge_pages=true
    simdspeed::AlignedBuffer::HugePageCounts probe;  // the counts once the probe was made
};

std::string pages_context(Pages& pages) {
    using simdspeed::AlignedBuffer;
    if (!pages.huge) {
        return "4 KiB (--simdspeed_huge_pages=true asks for 2 MiB pages for buffers of 2 MiB and more)";
    }
    const std::size_t bytes = 2 * AlignedBuffer::HUGE_PAGE_BYTES;
    void* probe = AlignedBuffer::obtain(bytes);
    if (probe != nullptr) {
        std::memset(probe, 1, bytes);
        AlignedBuffer::release(probe);
    }
    pages.probe = AlignedBuffer::huge_page_counts();
    const AlignedBuffer::HugePageCounts& probe_counts = pages.probe;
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
std::string pages_granted(const Pages& pages) {
    const simdspeed::AlignedBuffer::HugePageCounts counts = simdspeed::AlignedBuffer::huge_page_counts();
    const std::uint64_t asked = counts.asked - pages.probe.asked;
    const std::uint64_t granted = counts.granted - pages.probe.granted;
    const std::uint64_t unknown = counts.unknown - pages.probe.unknown;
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
                 const simdspeed::SupportTable& support, Pages& pages) {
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
    benchmark::AddCustomContext("simdspeed_pages", pages_context(pages));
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

// A run: what it was asked, what it keeps while it measures, and where its
// results go. main owns the one run and hands it to each step.
struct Run {
    simdspeed::StatsRequest request;
    simdspeed::SupportTable support{};
    std::vector<int> cores;  // those this process may use
    std::vector<std::size_t> thread_counts;
    // The library's command line, which it reads its name from for as long as it runs.
    std::vector<std::string> library_command;
    simdspeed::AggregatesOnly aggregates_only;  // as the library's flags asked
    simdspeed::ReplacedFile out;
    std::unique_ptr<simdspeed::CheckedFileReporter> file;
    std::unique_ptr<simdspeed::CheckedFileReporter> console;
    std::unique_ptr<simdspeed::ProgressLine> progress;
    std::size_t selected = 0;  // the benchmarks the filter selects
    Pages pages;
    simdspeed::CacheSizes caches;  // as the machine reported them (0: not reported)
    simdspeed::CoreClock clock;    // the estimate before anything was measured
    simdspeed::RunRecord record;
    // With the repetitions interleaved over the benchmarks (the default with
    // more than one), the figures anchored to other benchmarks are settled once
    // the repetitions are all in, and the reporters hold each benchmark back
    // until then (stats/measuring/settled_runs.h).
    bool interleaved = false;
    simdspeed::SettledRuns settled;
    std::unique_ptr<simdspeed::HeldReporter> held_console;
    std::unique_ptr<simdspeed::HeldReporter> held_file;
};

// The library's flag, as it parsed it; its header does not declare it.
}  // namespace
namespace benchmark {
extern bool FLAGS_benchmark_enable_random_interleaving;
extern double FLAGS_benchmark_min_warmup_time;
}  // namespace benchmark
namespace {

// What the reporters hold back goes to them now: the benchmarks completed.
void release_held(Run& run) {
    for (simdspeed::HeldReporter* held : {run.held_console.get(), run.held_file.get()}) {
        if (held != nullptr) {
            held->release();
        }
    }
}

// On SIGINT or SIGTERM, before the next repetition: the benchmarks done so far
// go, as a complete file, beside the output file under a name of their own
// (F.partial), the output file is left as it was (or not made, where there was
// none), and the process ends with the signal's conventional status.
// Before any benchmark has completed there is nothing to keep: no partial file
// is written, and the output file's temporary goes.
void stop_if_interrupted(Run& run) {
    const int signal_number = simdspeed::noted_interruption();
    if (signal_number == 0) {
        return;
    }
    if (run.progress) {
        run.progress->clear();
    }
    release_held(run);
    std::fflush(stdout);
    const std::size_t completed = run.progress ? run.progress->benchmarks_done() : 0;
    const std::string done = std::to_string(completed) + " of " +
                             std::to_string(run.progress ? run.progress->benchmarks() : run.selected) + " benchmarks";
    const std::string& target = run.request.out_path;
    // What became of the output file: "as it was" only for one that was there.
    const std::string left = target + (run.out.existed() ? " is as it was" : " was not made");
    if (completed == 0) {
        run.out.discard();  // _Exit runs no destructor
        const std::string where = target.empty() ? "no output file was asked for"
                                                 : "no " + target + ".partial was written; " + left;
        std::fprintf(stderr, "simdspeed-stats: interrupted by %s before any benchmark completed: nothing was kept, %s\n",
                     simdspeed::signal_name(signal_number), where.c_str());
    } else if (target.empty()) {
        std::fprintf(stderr, "simdspeed-stats: interrupted by %s after %s; no output file was asked for\n",
                     simdspeed::signal_name(signal_number), done.c_str());
    } else {
        run.out.discard();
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
            std::fprintf(stderr, "simdspeed-stats: interrupted by %s after %s: kept them in %s; %s\n",
                         simdspeed::signal_name(signal_number), done.c_str(), partial.c_str(), left.c_str());
        } else {
            kept.discard();  // _Exit runs no destructor: the temporary goes now or never
            std::fprintf(stderr, "simdspeed-stats: interrupted by %s after %s; %s could not be written (%s); %s\n",
                         simdspeed::signal_name(signal_number), done.c_str(), partial.c_str(), reason.c_str(),
                         left.c_str());
        }
    }
    std::_Exit(simdspeed::interrupted_status(signal_number));
}

void before_repetition(Run& run, const std::string& benchmark) {
    stop_if_interrupted(run);
    // The name as registered, without what the library adds to every one.
    const std::string added = simdspeed::library_name_of("");
    run.progress->begin(benchmark.substr(0, benchmark.size() - added.size()));
}

void after_repetition(Run& run) { run.progress->end(); }

// A width asked for that this machine does not offer has no benchmarks here:
// refused with the reason, rather than run without it, or refused as a filter
// that matches nothing. Empty where every width asked for is offered.
std::string width_refused(const Run& run) {
    const std::vector<unsigned>& named = run.request.choices.widths;
    for (const unsigned bits : simdspeed::form_widths()) {
        const std::string why = simdspeed::why_width_not_offered(bits, run.support);
        const bool chosen = std::find(named.begin(), named.end(), bits) != named.end();
        if (!why.empty() && (chosen || simdspeed::filter_asks_for_width(run.request.filter, bits))) {
            return (chosen ? "--simdspeed_widths: " : "") + std::to_string(bits) +
                   "-bit forms are not offered here: " + why;
        }
    }
    return "";
}

// The output file is written under a name of its own beside its target, and
// takes the target's place only once it is complete; the library writes it
// there. Ten repetitions (the quick run's three), in milliseconds, and a console table that shows their
// aggregates (a JSON or CSV display, and the output file, keep every
// repetition), unless the command line asks otherwise: a flag given later takes
// the place of these. False, with the reason, where the file cannot be made.
bool prepare_library_command(const char* program, Run& run, std::string& reason) {
    const simdspeed::StatsRequest& request = run.request;
    std::vector<std::string> library_arguments = request.library_arguments;
    if (!request.out_path.empty()) {
        std::string why;
        if (!run.out.open(request.out_path, why)) {
            reason = "cannot write " + request.out_path + ": " + why;
            return false;
        }
        for (std::string& argument : library_arguments) {
            if (argument.rfind("--benchmark_out=", 0) == 0) {
                argument = "--benchmark_out=" + run.out.path();
            }
        }
    }
    run.library_command = {program, "--benchmark_repetitions=" + std::to_string(request.repetitions),
                           "--benchmark_time_unit=ms"};
    // Each benchmark's repetitions spread over the whole run, in the library's
    // shuffled order of every selected benchmark's repetitions, so that a slow
    // minute of the machine falls on many benchmarks' single repetitions rather
    // than on one benchmark's all; --benchmark_enable_random_interleaving=false
    // runs them back to back.
    if (request.repetitions > 1) {
        run.library_command.push_back("--benchmark_enable_random_interleaving=true");
    }
    if (request.display_format == "console") {
        run.library_command.push_back("--benchmark_display_aggregates_only=true");
    }
    run.library_command.insert(run.library_command.end(), library_arguments.begin(), library_arguments.end());
    return true;
}

// Hands the library its command line; false where it finds an argument it does
// not know, which it has named.
bool initialize_library(Run& run) {
    std::vector<char*> arguments;
    for (std::string& argument : run.library_command) {
        arguments.push_back(&argument[0]);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

// Registers the benchmarks, after the context that says what they run on: the
// number of them that the filter selects.
std::size_t register_benchmarks(Run& run) {
    simdspeed::AlignedBuffer::use_huge_pages(run.pages.huge);
    run.caches = simdspeed::reported_cache_sizes();
    const simdspeed::CacheSizes& caches = run.caches;
    // The clock before anything is measured.
    run.clock = simdspeed::measure_core_clock();
    add_context(caches, run.clock, run.support, run.pages);
    simdspeed::RowBenchmarkOptions options;
    options.core_hz = run.clock.median;
    options.phases = run.request.phases;
    options.intervals = run.request.repetitions >= static_cast<int>(simdspeed::intervals::LEAST_REPETITIONS);
    options.compiled = run.request.compiled == "all"      ? simdspeed::CompiledSizes::all
                       : run.request.compiled == "false" ? simdspeed::CompiledSizes::none
                                                         : simdspeed::CompiledSizes::report;
    options.hooks = {[&run](const std::string& benchmark) { before_repetition(run, benchmark); },
                     [&run] { after_repetition(run); }};
    options.thread_counts = run.thread_counts;
    options.cores = run.cores;
    options.choices = run.request.choices;
    options.subnormals = run.request.subnormals;
    options.settled = run.interleaved ? &run.settled : nullptr;
    const std::string filter = run.request.filter;
    options.selected = [filter](const std::string& name) { return simdspeed::filter_selects(filter, name); };
    if (run.thread_counts.back() > 1) {
        std::string used;
        for (const int core : simdspeed::cores_for(run.thread_counts.back(), run.cores)) {
            used += (used.empty() ? "" : ",") + std::to_string(core);
        }
        benchmark::AddCustomContext("simdspeed_cores", used + " (T threads run on the first T)");
    }
    std::size_t selected = 0;
    for (const std::string& name :
         simdspeed::register_row_benchmarks(simdspeed::features_of(run.support), caches, options, run.record)) {
        selected += simdspeed::filter_selects(run.request.filter, name) ? 1 : 0;
    }
    return selected;
}

// A request whose filter, among the sizes and widths chosen, selects nothing.
std::string nothing_matches(const simdspeed::StatsRequest& request) {
    const simdspeed::Choices& chosen = request.choices;
    std::string among;
    if (chosen.levels != simdspeed::size_levels()) {
        std::string levels;
        for (const std::string& level : chosen.levels) {
            levels += (levels.empty() ? "" : ",") + level;
        }
        among += " --simdspeed_sizes=" + levels;
    }
    if (!chosen.widths.empty()) {
        std::string widths;
        for (const unsigned bits : chosen.widths) {
            widths += (widths.empty() ? "" : ",") + std::to_string(bits);
        }
        among += " --simdspeed_widths=" + widths;
    }
    return "no benchmark matches --benchmark_filter=" + request.filter + (among.empty() ? "" : " among" + among);
}

// Step one: reads the request and plans its benchmarks, or ends the run with
// the status it is to end with (help, the version, a request that cannot be
// run).
std::optional<int> plan(int argc, char** argv, Run& run) {
    // Noted from the start, so that an interruption before anything is
    // measured leaves no temporary file either.
    simdspeed::note_interruptions();
    keep_large_buffers_in_the_heap();
    // With no standard output the first file opened would take its place.
    if (!simdspeed::standard_output_open()) {
        std::fputs("simdspeed-stats: standard output is closed; nothing was measured\n", stderr);
        return 1;
    }
    run.request = simdspeed::parse_stats_request({argv + 1, argv + argc});
    const simdspeed::StatsRequest& request = run.request;
    if (request.help || request.version) {
        std::fputs((request.help ? simdspeed::stats_help() : simdspeed::stats_version()).c_str(), stdout);
        return simdspeed::standard_output_written() ? 0 : 1;
    }
    if (!request.error.empty()) {
        return bad_request(request.error);
    }
    run.support = simdspeed::detect_extension_support();
    const std::string refused = width_refused(run);
    if (!refused.empty()) {
        return bad_request(refused);
    }
    // The thread counts, each thread on a core of its own among those this
    // process may use.
    run.cores = simdspeed::allowed_cores();
    std::string reason;
    if (!simdspeed::parse_thread_counts(request.threads, run.cores.size(), run.thread_counts, reason)) {
        return bad_request(reason);
    }
    if (!prepare_library_command(argv[0], run, reason)) {
        return bad_request(reason);
    }
    if (!initialize_library(run)) {
        return 2;  // the library has named the argument
    }
    run.aggregates_only = simdspeed::take_aggregates_only();
    run.interleaved = benchmark::FLAGS_benchmark_enable_random_interleaving && request.repetitions > 1;
    // The library warms a benchmark up with one more call of it before its first
    // repetition, which the run's own record (the rates the split rule judges, the
    // figures an interleaved run holds for the end) would take for a repetition.
    if (benchmark::FLAGS_benchmark_min_warmup_time > 0.0) {
        return bad_request("--benchmark_min_warmup_time: the library's warm-up is one more call of each "
                           "benchmark, which this program would count as a repetition");
    }
    run.pages.huge = request.huge_pages;
    run.selected = register_benchmarks(run);
    if (run.selected == 0) {
        return bad_request(nothing_matches(request));
    }
    return std::nullopt;
}

// Step two: runs the benchmarks, with the progress line and the interruptions
// watched for, or ends the run where none ran.
std::optional<int> run_benchmarks(Run& run) {
    run.file = std::make_unique<simdspeed::CheckedFileReporter>(run.request.out_format, run.aggregates_only.file);
    // The console's JSON carries what the file does, and its CSV is the file's
    // kind, with every counter's column; the console table is the library's own.
    const std::string& display = run.request.display_format;
    run.console = std::make_unique<simdspeed::CheckedFileReporter>(display == "json" || display == "csv" ? display : "",
                                                                   run.aggregates_only.display);
    // A benchmark whose repetitions ran in two modes, which the processor
    // chose, is named beside the results, for scripts to read; and what the
    // run knows of itself, as one object (stats/output/output_document.h).
    const auto trailer = [&run] {
        const std::vector<simdspeed::Split> found = simdspeed::splits_of(run.record.rates());
        const std::vector<simdspeed::WideFigure> wide =
            simdspeed::wide_figures(run.record.figures(), found, simdspeed::size_facts(run.caches));
        const std::string splits = simdspeed::splits_json(found);
        const simdspeed::RunFacts facts = {run.support,       run.caches,     run.clock,       run.cores,
                                           run.thread_counts, run.pages.huge, run.pages.probe, run.request.choices,
                                           run.request.subnormals};
        return (run.pages.huge ? splits + ",\n  \"simdspeed_pages_granted\": \"" + pages_granted(run.pages) + "\""
                               : splits) +
               ",\n  " +
               simdspeed::output_document(facts, found, run.record.clocks(),
                                          simdspeed::AlignedBuffer::huge_page_counts(), simdspeed::noted_interruption(),
                                          wide);
    };
    run.file->set_json_trailer(trailer);
    run.console->set_json_trailer(trailer);
    if (run.request.subnormals == simdspeed::Subnormals::flush) {
        std::fputs("simdspeed-stats: subnormals flushed: every timed phase runs with flush-to-zero and "
                   "denormals-are-zero set, unlike the report's (benchmarks named .../subnormals:flush/...)\n",
                   stderr);
    }
    run.progress = std::make_unique<simdspeed::ProgressLine>(stderr, simdspeed::is_terminal(stderr), run.selected,
                                                             run.request.repetitions);
    benchmark::BenchmarkReporter* console = run.console->reporter();
    benchmark::BenchmarkReporter* file = run.request.out_path.empty() ? nullptr : run.file->reporter();
    if (run.interleaved) {
        if (console != nullptr) {
            run.held_console = std::make_unique<simdspeed::HeldReporter>(*console, run.settled);
            console = run.held_console.get();
        }
        if (file != nullptr) {
            run.held_file = std::make_unique<simdspeed::HeldReporter>(*file, run.settled);
            file = run.held_file.get();
        }
    }
    stop_if_interrupted(run);  // a signal before the first repetition
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(console, file);
    run.progress->clear();
    stop_if_interrupted(run);  // a signal during the last repetition
    benchmark::Shutdown();
    if (ran == 0) {
        return bad_request(nothing_matches(run.request));
    }
    return std::nullopt;
}

// Step three: the console's last lines, after the results, and the output file
// in its target's place where the results are complete; the run's status.
int finish(Run& run) {
    if (simdspeed::AlignedBuffer::huge_page_counts().asked != run.pages.probe.asked) {
        std::fprintf(stderr, "simdspeed-stats: %s\n", pages_granted(run.pages).c_str());
    }
    for (const simdspeed::Split& split : simdspeed::splits_of(run.record.rates())) {
        std::fprintf(stderr, "simdspeed-stats: %s\n", simdspeed::split_line(split).c_str());
    }
    if (run.request.compiled != "false") {
        // The compiled forms this run measured, each row at its widths.
        std::set<std::string> compiled_forms;
        for (const auto& measured : run.record.rates()) {
            const std::string compiled = simdspeed::compiled_form_measured(measured.first);
            if (!compiled.empty()) {
                compiled_forms.insert(compiled);
            }
        }
        for (const std::string& line :
             simdspeed::not_vectorised_lines(simdspeed::features_of(run.support), compiled_forms)) {
            std::fprintf(stderr, "simdspeed-stats: %s\n", line.c_str());
        }
    }
    const std::string unjudged = simdspeed::unjudged_line(run.record.rates());
    if (!unjudged.empty()) {
        std::fprintf(stderr, "simdspeed-stats: %s\n", unjudged.c_str());
    }
    // The figures that cannot be quoted, or, once, that the run has too few
    // repetitions to tell.
    const std::string too_few = simdspeed::too_few_for_intervals_line(run.request.repetitions);
    if (!too_few.empty() && !run.record.figures().empty()) {
        std::fprintf(stderr, "simdspeed-stats: %s\n", too_few.c_str());
    }
    for (const std::string& line :
         simdspeed::wide_lines(simdspeed::wide_figures(run.record.figures(), simdspeed::splits_of(run.record.rates()),
                                                       simdspeed::size_facts(run.caches)))) {
        std::fprintf(stderr, "simdspeed-stats: %s\n", line.c_str());
    }

    bool written = true;
    // A row that could not run on its threads leaves the results incomplete:
    // they do not take an earlier file's place.
    const bool complete = run.record.failure().empty();
    if (!complete) {
        std::fprintf(stderr, "simdspeed-stats: %s; the results are incomplete\n", run.record.failure().c_str());
        written = false;
    }
    if (!simdspeed::standard_output_written()) {
        std::fputs("simdspeed-stats: the results could not be written to standard output\n", stderr);
        written = false;
    }
    const simdspeed::StatsRequest& request = run.request;
    if (!request.out_path.empty() && !request.list_tests && complete) {
        std::string reason = "the file did not take them all";
        if (!run.file->written() || !run.out.commit(reason)) {
            std::fprintf(stderr, "simdspeed-stats: the results could not be written to %s (%s)\n",
                         request.out_path.c_str(), reason.c_str());
            written = false;
        }
    }
    return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    if (const std::optional<int> ended = plan(argc, argv, run)) {
        return *ended;
    }
    if (const std::optional<int> ended = run_benchmarks(run)) {
        return *ended;
    }
    return finish(run);
}
