#include "stats/measuring/row_benchmarks.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "stats/measuring/benchmark_counters.h"
#include "stats/measuring/compiled_rows.h"
#include "stats/measuring/json_text.h"
#include "stats/measuring/settled_runs.h"
#include "statistics/interval.h"
#include "statistics/median.h"
#include "stats/measuring/thread_benchmarks.h"
#include "stats/machine/threads.h"

namespace simdspeed {

CacheSizes reported_cache_sizes() {
    CacheSizes sizes;
    for (const auto& cache : benchmark::CPUInfo::Get().caches) {
        const bool data = cache.type == "Data" || cache.type == "Unified";
        const auto bytes = static_cast<std::uint64_t>(cache.size);
        if (data && cache.level == 1) {
            sizes.l1d = bytes;
        } else if (data && cache.level == 2) {
            sizes.l2 = bytes;
        } else if (data && cache.level == 3) {
            sizes.l3 = bytes;
        }
    }
    return sizes;
}

PhaseDurations measure_form_packed(const FormEntry& form, const Workload& workload) {
    return form.measure.clocked(workload);
}

PhaseDurations measure_compiled(const CompiledEntry& form, const Workload& workload) {
    return form.measure.clocked(workload);
}

PhaseDurations measure_row_packed(const RowEntry& row, const Workload& workload) {
    return row.measure_packed_clocked(row, workload);
}

std::string library_name_of(const std::string& name) { return name + "/iterations:1/manual_time"; }

namespace {

Workload workload_of(const WorkingSet& set, const PhaseControl& control) {
    Workload workload;
    workload.element_count = set.element_count;
    workload.pass_count = set.pass_count;
    workload.control = control;
    return workload;
}

// What a repetition's timed iteration measured, or why it could not measure.
// Its manual time is every phase it timed.
struct Timed {
    Timed() = default;
    explicit Timed(const PhaseDurations& timed, const PhaseDurations& beside_phases = {})
        : phases(timed), beside(beside_phases) {}
    double manual_seconds() const {
        return phases.simd_seconds + phases.scalar_seconds + beside.simd_seconds + hand_written.simd_seconds;
    }

    // Every clock measured during one of its phases.
    std::vector<double> measured_hz() const {
        std::vector<double> hz;
        const auto add = [&hz](const PhaseDurations& measured) {
            hz.push_back(clock_hz(measured.simd_clock, measured.simd_seconds));
            hz.push_back(clock_hz(measured.scalar_clock, measured.scalar_seconds));
        };
        add(phases);
        add(beside);
        add(hand_written);
        for (const PhaseDurations& thread : each_thread) {
            add(thread);
        }
        return hz;
    }

    PhaseDurations phases;
    PhaseDurations beside;  // a wider form's: the row's 128-bit packed phase, timed beside the form's
    // A compiled form's: the hand-written packed phase at its width above 128
    // bits, timed beside it (none where there is none at that size).
    PhaseDurations hand_written;
    std::vector<PhaseDurations> each_thread;  // a row on threads: each thread's phases (phases: the aggregate)
    bool measured = true;
    std::string failure;
    std::size_t index = 0;  // a phase alone's: which of its benchmark's repetitions
};

// What the benchmarks of a run are registered with.
struct Registration {
    const RowBenchmarkOptions& options;
    RunRecord& record;
    std::vector<std::string>& registered;
};

// Registers a benchmark of a kind under `name`. A repetition: the hook before
// it; `timed()` in the library's one timed iteration; `kept(timed)`, what the
// run keeps of it for the benchmarks anchored to it; then its counters, from
// the measurement that `measured(timed)` makes of it, which may read its
// anchors or measure a reference outside the timed iteration, and the rates
// the run keeps; then the hook after it. Its counters are made as it ends, or,
// where the run settles them (RowBenchmarkOptions::settled), once the run's
// repetitions are all in.
template <class TimedPart, class KeptPart, class MeasuredPart>
void register_benchmark(const std::string& name, const BenchmarkKind& kind, TimedPart timed, KeptPart kept,
                        MeasuredPart measured, Registration& registration) {
    registration.registered.push_back(library_name_of(name));
    const BenchmarkKind* const counted_as = &kind;
    RunRecord* const record = &registration.record;
    const RepetitionHooks hooks = registration.options.hooks;
    SettledRuns* const settled = registration.options.settled;
    benchmark::internal::Benchmark* const benchmark = benchmark::RegisterBenchmark(
        name.c_str(), [counted_as, timed, kept, measured, record, hooks, name, settled,
                       full_name = registration.registered.back()](benchmark::State& state) {
        if (hooks.before) {
            hooks.before(full_name);
        }
        Timed repetition;
        for (auto _ : state) {
            repetition = timed();
            if (!repetition.measured) {
                record->note_failure(repetition.failure);
                state.SkipWithError(repetition.failure.c_str());
                break;
            }
            state.SetIterationTime(repetition.manual_seconds());
        }
        SettledRuns::Settle settle;
        if (repetition.measured) {
            kept(repetition);
            for (const double hz : repetition.measured_hz()) {
                record->keep_clock(hz);
            }
            settle = [counted_as, measured, record, name, repetition] {
                const Measurement measurement = measured(repetition);
                const Counted counted = count(*counted_as, measurement);
                for (const PhaseRate& phase : counted.rates) {
                    record->keep_rate(name, phase.phase, phase.rate, phase.hz);
                }
                for (const auto& [counter, value] : counted.counters) {
                    record->keep_figure(name, counter, value.value);
                }
                return SettledRepetition{counted.counters, measurement.settled_seconds};
            };
        }
        if (settled != nullptr) {
            settled->hold(full_name, settle);
        } else if (settle) {
            state.counters = settle().counters;
        }
        if (hooks.after) {
            hooks.after();
        }
    });
    benchmark->UseManualTime()->Iterations(1);
    // Every figure's interval for the next run's median, as aggregates of the
    // library's own (NAME_interval_low, NAME_interval_high), where the run's
    // repetitions are enough to make one.
    if (registration.options.intervals) {
        benchmark->ComputeStatistics("interval_low", intervals::interval_low)
            ->ComputeStatistics("interval_high", intervals::interval_high);
    }
}

// What a kind keeps of its repetitions for none.
constexpr auto keeps_nothing = [](const Timed&) {};

// A row at a size, and what the benchmarks beside its own read of it.
struct RowAtSize {
    const RowEntry* row;
    WorkingSet set;
    std::string name;           // its own benchmark's, ROW/elements:N
    RowMeasurements* measured;  // its own benchmark's repetitions
    PhaseControl control;       // of every timed phase (stats/machine/subnormals.h)
};

// A wider form's benchmark at the row's size, ROW/bits:W[/subnormals:flush]/elements:N:
// the row's name at that size with the form's width after the row.
std::string form_name_at(const RowAtSize& at, const FormEntry& form) {
    return form_name(form) + at.name.substr(at.name.find('/'));
}

Workload workload_of(const RowAtSize& at) { return workload_of(at.set, at.control); }

// The row's reference (RowMeasurements::reference), measured where its own
// benchmark did not run.
PhaseDurations reference_of(const RowAtSize& at, RowMeasure* measure) {
    return at.measured->reference([&] { return measure(*at.row, workload_of(at)); });
}

// The row's own speedups at its size: the medians of its repetitions' (or of
// the measurement made where its own benchmark did not run), each of its two
// phases side by side.
Speedups row_speedups_of(const RowAtSize& at, RowMeasure* measure, double core_hz) {
    return median_speedups(at.measured->measured([&] { return measure(*at.row, workload_of(at)); }), core_hz);
}

// The row's own benchmark: both phases of one measurement.
void register_row(const RowAtSize& at, Registration& registration) {
    RowMeasure* const measure = registration.options.measure;
    const double core_hz = registration.options.core_hz;
    register_benchmark(
        at.name, ROW_KIND, [at, measure] { return Timed(measure(*at.row, workload_of(at))); },
        [at](const Timed& timed) { at.measured->keep(timed.phases); },
        [at, core_hz](const Timed& timed) {
            return Measurement{at.row, nullptr, at.set, 1, timed.phases, {}, core_hz, {}, {}};
        },
        registration);
}

// Its phases alone: the next phase of the row's own repetitions, or, where none
// is left (a filter that leaves the row's own benchmark out), a measurement of
// its own. Where the run settles its figures and the row's benchmark runs, its
// repetition k measures nothing and takes, settled, the phase of the row's
// repetition k, which may run after it.
void register_phases(const RowAtSize& at, Registration& registration) {
    RowMeasure* const measure = registration.options.measure;
    const bool settled = registration.options.settled != nullptr &&
                         (!registration.options.selected || registration.options.selected(library_name_of(at.name)));
    for (const bool packed : {true, false}) {
        const auto made = std::make_shared<std::size_t>(0);  // its repetitions so far
        register_benchmark(
            at.name + (packed ? "/phase:packed" : "/phase:scalar"), PHASE_KIND,
            [at, measure, packed, settled, made] {
                Timed repetition({0.0, 0.0});
                repetition.index = (*made)++;
                double seconds = 0.0;
                if (settled) {
                    return repetition;
                }
                if (!at.measured->take_phase(packed, seconds)) {
                    const PhaseDurations own = measure(*at.row, workload_of(at));
                    seconds = packed ? own.simd_seconds : own.scalar_seconds;
                }
                repetition.phases.simd_seconds = seconds;
                return repetition;
            },
            keeps_nothing,
            [at, measure, packed, settled](const Timed& timed) {
                Measurement measurement{at.row, nullptr, at.set, 1, {}, {}, 0.0, {}, {}};
                if (settled) {
                    double seconds = 0.0;
                    if (!at.measured->phase_of(timed.index, packed, seconds)) {
                        // The row's repetition did not run (an interruption, a failure).
                        const PhaseDurations own = measure(*at.row, workload_of(at));
                        seconds = packed ? own.simd_seconds : own.scalar_seconds;
                    }
                    measurement.settled_seconds = seconds;
                }
                return measurement;
            },
            registration);
    }
}

// The row on each count of threads above one, on the first cores.
void register_threaded(const RowAtSize& at, Registration& registration) {
    const RowBenchmarkOptions& options = registration.options;
    for (const std::size_t threads : options.thread_counts) {
        if (threads < 2) {
            continue;
        }
        const ThreadedRow threaded{at.row, at.set, cores_for(threads, options.cores), options.measure, at.control};
        RowMeasure* const measure = options.measure;
        const double core_hz = options.core_hz;
        const std::string name = at.name + "/threads:" + std::to_string(threads);
        RowMeasurements* const kept = &registration.record.row(name);
        register_benchmark(
            name, THREADED_KIND,
            [threaded] {
                Timed repetition;
                ThreadedMeasurement measured;
                repetition.measured = measure_threaded(threaded, measured, repetition.failure);
                repetition.phases = measured.aggregate;
                repetition.each_thread = measured.each_thread;
                return repetition;
            },
            [kept](const Timed& timed) { kept->keep(timed.phases); },
            [at, threads, measure, core_hz](const Timed& timed) {
                // The aggregate spans the threads' chains: so does one thread's
                // phase it is compared with.
                return Measurement{at.row, nullptr, at.set, threads, timed.phases,
                                   phase_spans(reference_of(at, measure)), core_hz, timed.each_thread, {}};
            },
            registration);
    }
}

// A wider form at the row's size. The form's packed phase is compared with the
// row's 128-bit packed phase, timed beside it on the same data, and through it
// with the row's scalar phase: its speedups are its own over the 128-bit
// phase's times the row's own at that size (docs/widths.md), so that each is a
// product of ratios of phases measured side by side. A wide benchmark does not
// time a scalar phase of its own: the scalar phase takes 3 to 10 times as long
// as the packed one, and would make each wide repetition several times longer
// for a figure the row's benchmark has just measured; and the forms'
// translation units are built with AVX's flags, so that a scalar phase of
// theirs would be VEX-encoded code, not the row's baseline scalar code that the
// speedup is a quotient by.
void register_form(const RowAtSize& at, const FormEntry* form, Registration& registration) {
    const RowBenchmarkOptions& options = registration.options;
    FormPackedMeasure* const form_packed = options.form_packed;
    RowMeasure* const row_packed = options.row_packed;
    RowMeasure* const measure = options.measure;
    const double core_hz = options.core_hz;
    const std::string name = form_name_at(at, *form);
    RowMeasurements* const kept = &registration.record.row(name);
    register_benchmark(
        name, FORM_KIND,
        [at, form, form_packed, row_packed] {
            // Each fills its buffers from the generator's seed: the same data.
            const PhaseDurations wide = form_packed(*form, workload_of(at));
            const PhaseDurations narrow = row_packed(*at.row, workload_of(at));
            return Timed({wide.simd_seconds, 0.0, wide.simd_clock}, {narrow.simd_seconds, 0.0, narrow.simd_clock});
        },
        [kept](const Timed& timed) { kept->keep({timed.phases.simd_seconds, timed.beside.simd_seconds}); },
        [at, form, measure, core_hz](const Timed& timed) {
            // The form's packed phase and the 128-bit one, each with its clock.
            return Measurement{at.row, form, at.set, 1, timed.phases, {}, core_hz, {},
                               row_speedups_of(at, measure, core_hz), timed.beside};
        },
        registration);
}

// A wider form on each count of threads above one, on the first cores. Its
// scaling is over the form's one-thread packed phase (the median of its own
// benchmark's, or one measurement of it), its speedup its over_128 times the
// row's median speedup on as many threads (of the row's benchmark on them, or
// of one measurement of the row there).
void register_threaded_form(const RowAtSize& at, const FormEntry* form, Registration& registration) {
    const RowBenchmarkOptions& options = registration.options;
    const std::string one_thread = form_name_at(at, *form);
    RowMeasurements* const form_kept = &registration.record.row(one_thread);
    for (const std::size_t threads : options.thread_counts) {
        if (threads < 2) {
            continue;
        }
        const std::vector<int> cores = cores_for(threads, options.cores);
        const ThreadedForm threaded{at.row, form, at.set, cores, options.form_packed, options.row_packed, at.control};
        const ThreadedRow row_threaded{at.row, at.set, cores, options.measure, at.control};
        RowMeasurements* const row_kept = &registration.record.row(at.name + "/threads:" + std::to_string(threads));
        RunRecord* const record = &registration.record;
        const double core_hz = options.core_hz;
        register_benchmark(
            one_thread + "/threads:" + std::to_string(threads), THREADED_FORM_KIND,
            [threaded] {
                Timed repetition;
                ThreadedMeasurement measured;
                repetition.measured = measure_threaded(threaded, measured, repetition.failure);
                // The wide packed phase, and the 128-bit one beside it on the same threads.
                repetition.phases = {measured.aggregate.simd_seconds, 0.0};
                repetition.beside = {measured.aggregate.scalar_seconds, 0.0};
                return repetition;
            },
            keeps_nothing,
            [at, form, threads, threaded, row_threaded, form_kept, row_kept, record, core_hz](const Timed& timed) {
                // The aggregate spans the threads' chains: so does the one-thread phase.
                const double form_alone = phase_spans(form_kept->reference([&] {
                                                          return threaded.form_packed(*form, workload_of(at));
                                                      })).simd_seconds;
                // The row's speedups on as many threads, each repetition's two phases side by side.
                const Speedups row_speedups = median_speedups(row_kept->measured([&] {
                    ThreadedMeasurement measured;
                    std::string failure;
                    if (!measure_threaded(row_threaded, measured, failure)) {
                        record->note_failure(failure);
                    }
                    return measured.aggregate;
                }), core_hz);
                return Measurement{at.row, form,           at.set, threads,      timed.phases, {form_alone, 0.0},
                                   core_hz, {},            row_speedups, timed.beside};
            },
            registration);
    }
}

// The repetitions of a wider form's benchmark at the row's size, each its
// packed seconds and those of the 128-bit packed phase beside it, or, where a
// filter left that benchmark out, one such measurement made for the purpose.
const std::vector<PhaseDurations>& form_repetitions(const RowAtSize& at, const FormEntry& form,
                                                    FormPackedMeasure* form_packed, RowMeasure* row_packed,
                                                    RunRecord& record) {
    return record.row(form_name_at(at, form)).measured([&] {
        const PhaseDurations wide = form_packed(form, workload_of(at));
        const PhaseDurations narrow = row_packed(*at.row, workload_of(at));
        return PhaseDurations{wide.simd_seconds, narrow.simd_seconds};
    });
}

// A compiled form at the row's size, timed beside the row's 128-bit packed
// phase and, at 256 and 512 bits, the hand-written form at its width (`wide`,
// null where there is none at that size). Its speedup over scalar code is
// anchored to the hand-written speedup at its width that the run reports (the
// row's own median at 128 bits, the wider form's median above) by the
// hand-written phase's rate over its own, timed side by side: so that its
// speedup times packed_over_compiled is that speedup in every repetition, and
// every quotient it reports is of phases measured side by side. Without a
// hand-written form at its width, its speedup is its rate over the 128-bit
// packed rate beside it times the row's own speedup.
void register_compiled(const RowAtSize& at, const CompiledEntry* form, const FormEntry* wide,
                       Registration& registration) {
    const RowBenchmarkOptions& options = registration.options;
    FormPackedMeasure* const form_packed = options.form_packed;
    RowMeasure* const row_packed = options.row_packed;
    RowMeasure* const measure = options.measure;
    CompiledMeasure* const compiled_packed = options.compiled_packed;
    const double core_hz = options.core_hz;
    const std::string tail = at.name.substr(at.name.find('/'));
    register_benchmark(
        compiled_name(*form) + tail, COMPILED_KIND,
        [at, wide, form, form_packed, row_packed, compiled_packed] {
            // Each fills its buffers from the generator's seed: the same data.
            const PhaseDurations compiled = compiled_packed(*form, workload_of(at));
            const PhaseDurations narrow = row_packed(*at.row, workload_of(at));
            Timed repetition({compiled.simd_seconds, 0.0, compiled.simd_clock},
                             {narrow.simd_seconds, 0.0, narrow.simd_clock});
            if (wide != nullptr) {
                const PhaseDurations hand_written = form_packed(*wide, workload_of(at));
                repetition.hand_written = {hand_written.simd_seconds, 0.0, hand_written.simd_clock};
            }
            return repetition;
        },
        keeps_nothing,
        [at, form, wide, measure, form_packed, row_packed, core_hz,
         record = &registration.record](const Timed& timed) {
            Measurement measurement{at.row, nullptr, at.set, 1, timed.phases, {}, core_hz, {},
                                    row_speedups_of(at, measure, core_hz), timed.beside};
            measurement.hand_written_seconds =
                form->bits == 128 ? timed.beside.simd_seconds : timed.hand_written.simd_seconds;
            measurement.hand_written_speedup =
                form->bits == 128 ? measurement.row_speedups.time
                : wide != nullptr ? median_form_speedup(form_repetitions(at, *wide, form_packed, row_packed, *record),
                                                        measurement.row_speedups.time)
                                  : 0.0;
            return measurement;
        },
        registration);
}

// The hand-written form of the row at a width that fits the size, or null.
const FormEntry* hand_written_at(unsigned bits, const std::vector<const FormEntry*>& forms, std::uint64_t elements) {
    for (const FormEntry* form : forms) {
        if (form->width.bytes * 8 == bits && form_fits(*form, elements)) {
            return form;
        }
    }
    return nullptr;
}

// Whether a size is the report's (it may be a level's too).
bool report_size(const WorkingSet& set) {
    return std::find(set.levels.begin(), set.levels.end(), "report") != set.levels.end() || set.level == "report";
}

}  // namespace

std::vector<Split> splits_of(const PhaseSamples& kept) {
    std::vector<Split> splits;
    for (const auto& [benchmark, phases] : kept) {
        for (const auto& [phase, repetitions] : phases) {
            const bool clocked = std::all_of(repetitions.begin(), repetitions.end(),
                                             [](const PhaseRepetition& r) { return r.core_hz > 0.0; });
            std::vector<double> cycles_per_element;
            for (const PhaseRepetition& r : repetitions) {
                cycles_per_element.push_back((clocked ? r.core_hz : 1.0) / r.rate);
            }
            const Modes modes = two_modes(cycles_per_element);
            if (!modes.split()) {
                continue;
            }
            std::vector<double> slower;
            std::vector<double> faster;
            for (std::size_t i = 0; i < repetitions.size(); ++i) {
                (modes.in_high[i] ? slower : faster).push_back(repetitions[i].rate);
            }
            splits.push_back({benchmark, phase, modes, median_of(slower), median_of(faster)});
        }
    }
    return splits;
}

std::string split_list_json(const std::vector<Split>& splits, const std::string& indent) {
    std::string text = "[";
    for (std::size_t i = 0; i < splits.size(); ++i) {
        const Split& split = splits[i];
        char rates[256];
        std::snprintf(rates, sizeof(rates),
                      "\"low_rate\": %.6e, \"low_repetitions\": %zu, \"high_rate\": %.6e, \"high_repetitions\": %zu, "
                      "\"changes\": %zu}",
                      split.low_rate, split.modes.high_count, split.high_rate, split.modes.low_count,
                      split.modes.changes);
        text += std::string(i == 0 ? "" : ",") + "\n" + indent + "  {\"benchmark\": " + json_string(split.benchmark) +
                ", \"phase\": " + json_string(split.phase) + ", " + rates;
    }
    return text + (splits.empty() ? "]" : "\n" + indent + "]");
}

std::string splits_json(const std::vector<Split>& splits) {
    return "\"simdspeed_split\": " + split_list_json(splits, "  ");
}

std::string split_line(const Split& split) {
    char line[512];
    std::snprintf(line, sizeof(line),
                  "%s: its %s phase ran in two modes, %.4g element operations per second in %zu repetitions and "
                  "%.4g in %zu: quote both, not their median",
                  split.benchmark.c_str(), split.phase.c_str(), split.low_rate, split.modes.high_count, split.high_rate,
                  split.modes.low_count);
    return line;
}

std::string unjudged_line(const PhaseSamples& kept) {
    std::size_t unjudged = 0;
    std::size_t fewest = modes_rule::LEAST_JUDGED_REPETITIONS;
    std::size_t most = 0;
    for (const auto& [benchmark, phases] : kept) {
        for (const auto& [phase, repetitions] : phases) {
            if (repetitions.size() >= 2 && repetitions.size() < modes_rule::LEAST_JUDGED_REPETITIONS) {
                ++unjudged;
                fewest = std::min(fewest, repetitions.size());
                most = std::max(most, repetitions.size());
            }
        }
    }
    if (unjudged == 0) {
        return "";
    }
    const std::string counted =
        fewest == most ? std::to_string(fewest) : std::to_string(fewest) + " to " + std::to_string(most);
    char line[256];
    std::snprintf(line, sizeof(line),
                  "%s repetitions are too few to judge whether a phase ran in two modes (%zu phases not judged): "
                  "that takes at least %zu",
                  counted.c_str(), unjudged, modes_rule::LEAST_JUDGED_REPETITIONS);
    return line;
}

std::vector<std::string> register_row_benchmarks(const CpuFeatures& features, const CacheSizes& caches,
                                                 const RowBenchmarkOptions& options, RunRecord& record) {
    std::vector<std::string> registered;
    Registration registration{options, record, registered};
    const auto& counts = options.thread_counts;
    const bool one_thread = std::find(counts.begin(), counts.end(), std::size_t{1}) != counts.end();
    const Choices& chosen = options.choices;
    const bool rows_own = chosen.chooses_width(128);
    for_each_offered_group(companion_groups(), features, [&](const Group& group) {
        for (const RowEntry& row : group) {
            const std::vector<const FormEntry*> forms = offered_forms_of(row.name, features);
            const std::vector<const CompiledEntry*> compiled = options.compiled != CompiledSizes::none
                                                                   ? offered_compiled_forms_of(row.name, features)
                                                                   : std::vector<const CompiledEntry*>{};
            for (const WorkingSet& set : working_sets(row, caches)) {
                if (!chosen.chooses(set)) {
                    continue;
                }
                const std::string name = mnemonic_of(row) + subnormals_segment(options.subnormals) + "/elements:" +
                                         std::to_string(set.element_count);
                const RowAtSize at{&row, set, name, &record.row(name), phase_control_of(options.subnormals)};
                if (one_thread && rows_own) {
                    register_row(at, registration);
                    if (options.phases) {
                        register_phases(at, registration);
                    }
                }
                if (rows_own) {
                    register_threaded(at, registration);
                }
                for (const FormEntry* form : forms) {
                    if (!form_fits(*form, set.element_count) ||
                        !chosen.chooses_width(static_cast<unsigned>(form->width.bytes * 8))) {
                        continue;
                    }
                    if (one_thread) {
                        register_form(at, form, registration);
                    }
                    register_threaded_form(at, form, registration);
                }
                // The compiled forms, at one thread, at the chosen widths, at the
                // report's size among the chosen sizes (or at each of them).
                const bool compiled_here = one_thread && (options.compiled == CompiledSizes::all || report_size(set));
                for (const CompiledEntry* form : compiled_here ? compiled : std::vector<const CompiledEntry*>{}) {
                    if (chosen.chooses_width(form->bits)) {
                        register_compiled(at, form, hand_written_at(form->bits, forms, set.element_count),
                                          registration);
                    }
                }
            }
        }
    });
    return registered;
}

}  // namespace simdspeed
