#include "companion/row_benchmarks.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "companion/benchmark_counters.h"
#include "companion/compiled_rows.h"
#include "companion/json_text.h"
#include "companion/median.h"
#include "companion/thread_benchmarks.h"
#include "companion/threads.h"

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

Workload workload_of(const WorkingSet& set) {
    Workload workload;
    workload.element_count = set.element_count;
    workload.pass_count = set.pass_count;
    return workload;
}

// What a repetition's timed iteration measured, or why it could not measure.
// Its manual time is every phase it timed.
struct Timed {
    Timed() = default;
    explicit Timed(const PhaseDurations& timed, double beside_seconds = 0.0)
        : phases(timed), beside(beside_seconds) {}
    double manual_seconds() const { return phases.simd_seconds + phases.scalar_seconds + beside; }

    PhaseDurations phases;
    double beside = 0.0;  // a wider form's: the row's 128-bit packed phase, timed beside the form's
    bool measured = true;
    std::string failure;
};

// What the benchmarks of a run are registered with.
struct Registration {
    const RowBenchmarkOptions& options;
    RunRecord& record;
    std::vector<std::string>& registered;
};

// Registers a benchmark of a kind under `name`. A repetition: the hook before
// it; `timed()` in the library's one timed iteration; then the measurement that
// `measured(timed)` makes of it, which may measure a reference outside the
// timed iteration, its counters, and the rates the run keeps; then the hook
// after it.
template <class TimedPart, class MeasuredPart>
void register_benchmark(const std::string& name, const BenchmarkKind& kind, TimedPart timed, MeasuredPart measured,
                        Registration& registration) {
    registration.registered.push_back(library_name_of(name));
    const BenchmarkKind* const counted_as = &kind;
    RunRecord* const record = &registration.record;
    const RepetitionHooks hooks = registration.options.hooks;
    benchmark::RegisterBenchmark(name.c_str(), [counted_as, timed, measured, record, hooks, name,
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
        if (repetition.measured) {
            const Measurement measurement = measured(repetition);
            const Counted counted = count(*counted_as, measurement);
            state.counters = counted.counters;
            for (const auto& [phase, rate] : counted.rates) {
                record->keep_rate(name, phase, rate, measurement.core_hz);
            }
        }
        if (hooks.after) {
            hooks.after();
        }
    })->UseManualTime()->Iterations(1);
}

// A row at a size, and what the benchmarks beside its own read of it.
struct RowAtSize {
    const RowEntry* row;
    WorkingSet set;
    std::string name;           // its own benchmark's, ROW/elements:N
    RowMeasurements* measured;  // its own benchmark's repetitions
};

// The row's reference (RowMeasurements::reference), measured where its own
// benchmark did not run.
PhaseDurations reference_of(const RowAtSize& at, RowMeasure* measure) {
    return at.measured->reference([&] { return measure(*at.row, workload_of(at.set)); });
}

// The row's own benchmark: both phases of one measurement.
void register_row(const RowAtSize& at, Registration& registration) {
    RowMeasure* const measure = registration.options.measure;
    const double core_hz = registration.options.core_hz;
    register_benchmark(
        at.name, ROW_KIND, [at, measure] { return Timed(measure(*at.row, workload_of(at.set))); },
        [at, core_hz](const Timed& timed) {
            at.measured->keep(timed.phases);
            return Measurement{at.row, nullptr, at.set, 1, timed.phases, {}, core_hz};
        },
        registration);
}

// Its phases alone: the next phase of the row's own repetitions, or, where none
// is left (a shuffled order, a filter that leaves the row's own benchmark out),
// a measurement of its own.
void register_phases(const RowAtSize& at, Registration& registration) {
    RowMeasure* const measure = registration.options.measure;
    for (const bool packed : {true, false}) {
        register_benchmark(
            at.name + (packed ? "/phase:packed" : "/phase:scalar"), PHASE_KIND,
            [at, measure, packed] {
                double seconds = 0.0;
                if (!at.measured->take_phase(packed, seconds)) {
                    const PhaseDurations own = measure(*at.row, workload_of(at.set));
                    seconds = packed ? own.simd_seconds : own.scalar_seconds;
                }
                return Timed({seconds, 0.0});
            },
            [at](const Timed&) { return Measurement{at.row, nullptr, at.set, 1, {}, {}, 0.0}; }, registration);
    }
}

// The row on each count of threads above one, on the first cores.
void register_threaded(const RowAtSize& at, Registration& registration) {
    const RowBenchmarkOptions& options = registration.options;
    for (const std::size_t threads : options.thread_counts) {
        if (threads < 2) {
            continue;
        }
        const ThreadedRow threaded{at.row, at.set, cores_for(threads, options.cores), options.measure};
        RowMeasure* const measure = options.measure;
        const double core_hz = options.core_hz;
        register_benchmark(
            at.name + "/threads:" + std::to_string(threads), THREADED_KIND,
            [threaded] {
                Timed repetition;
                repetition.measured = measure_threaded(threaded, repetition.phases, repetition.failure);
                return repetition;
            },
            [at, threads, measure, core_hz](const Timed& timed) {
                return Measurement{at.row, nullptr, at.set, threads, timed.phases, reference_of(at, measure), core_hz};
            },
            registration);
    }
}

// A wider form at the row's size. The form's packed phase is compared with the
// row's 128-bit packed phase, timed beside it on the same data, and with the
// row's scalar phase, its reference's. A wide benchmark does not time a scalar
// phase of its own: the scalar phase takes 3 to 10 times as long as the packed
// one, and would make each wide repetition several times longer for a figure
// the row's benchmark has just measured; and the forms' translation units are
// built with AVX's flags, so that a scalar phase of theirs would be
// VEX-encoded code, not the row's baseline scalar code that the speedup is a
// quotient by.
void register_form(const RowAtSize& at, const FormEntry* form, Registration& registration) {
    const RowBenchmarkOptions& options = registration.options;
    FormPackedMeasure* const form_packed = options.form_packed;
    RowMeasure* const row_packed = options.row_packed;
    RowMeasure* const measure = options.measure;
    const double core_hz = options.core_hz;
    register_benchmark(
        form_name(*form) + "/elements:" + std::to_string(at.set.element_count), FORM_KIND,
        [at, form, form_packed, row_packed] {
            // Each fills its buffers from the generator's seed: the same data.
            const PhaseDurations wide = form_packed(*form, workload_of(at.set));
            const double narrow = row_packed(*at.row, workload_of(at.set)).simd_seconds;
            return Timed({wide.simd_seconds, 0.0, wide.simd_clock}, narrow);
        },
        [at, form, measure, core_hz](const Timed& timed) {
            PhaseDurations phases = timed.phases;  // the form's packed phase, with its clock
            phases.scalar_seconds = reference_of(at, measure).scalar_seconds;
            return Measurement{at.row, form, at.set, 1, phases, {timed.beside, 0.0}, core_hz};
        },
        registration);
}

// A compiled form at the row's size, timed beside the row's 128-bit packed
// phase and, at 256 and 512 bits, the hand-written form at its width (`wide`,
// null where there is none at that size): its speedup over scalar code is its
// rate over the 128-bit packed rate beside it times the row's 128-bit speedup,
// so that every quotient it reports is of phases measured side by side.
void register_compiled(const RowAtSize& at, const CompiledEntry* form, const FormEntry* wide,
                       Registration& registration) {
    const RowBenchmarkOptions& options = registration.options;
    FormPackedMeasure* const form_packed = options.form_packed;
    RowMeasure* const row_packed = options.row_packed;
    RowMeasure* const measure = options.measure;
    CompiledMeasure* const compiled_packed = options.compiled_packed;
    const double core_hz = options.core_hz;
    struct Beside {
        double narrow = 0.0;
        double wide = 0.0;
    };
    auto beside = std::make_shared<Beside>();
    register_benchmark(
        compiled_name(*form) + "/elements:" + std::to_string(at.set.element_count), COMPILED_KIND,
        [at, form, wide, form_packed, row_packed, compiled_packed, beside] {
            // Each fills its buffers from the generator's seed: the same data.
            const PhaseDurations compiled = compiled_packed(*form, workload_of(at.set));
            beside->narrow = row_packed(*at.row, workload_of(at.set)).simd_seconds;
            beside->wide = wide != nullptr ? form_packed(*wide, workload_of(at.set)).simd_seconds : 0.0;
            return Timed({compiled.simd_seconds, 0.0, compiled.simd_clock}, beside->narrow + beside->wide);
        },
        [at, form, measure, core_hz, beside](const Timed& timed) {
            const PhaseDurations row = reference_of(at, measure);
            Measurement measurement{at.row, nullptr, at.set, 1, timed.phases, {beside->narrow, 0.0}, core_hz};
            measurement.hand_written_seconds = form->bits == 128 ? beside->narrow : beside->wide;
            measurement.row_speedup = row.scalar_seconds / row.simd_seconds;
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
    for_each_offered_group(companion_groups(), features, [&](const Group& group) {
        for (const RowEntry& row : group) {
            const std::vector<const FormEntry*> forms = offered_forms_of(row.name, features);
            const std::vector<const CompiledEntry*> compiled = options.compiled != CompiledSizes::none
                                                                   ? offered_compiled_forms_of(row.name, features)
                                                                   : std::vector<const CompiledEntry*>{};
            for (const WorkingSet& set : working_sets(row, caches)) {
                const std::string name = mnemonic_of(row) + "/elements:" + std::to_string(set.element_count);
                const RowAtSize at{&row, set, name, &record.row(name)};
                if (one_thread) {
                    register_row(at, registration);
                    if (options.phases) {
                        register_phases(at, registration);
                    }
                }
                register_threaded(at, registration);
                if (!one_thread) {
                    continue;
                }
                for (const FormEntry* form : forms) {
                    if (form_fits(*form, set.element_count)) {
                        register_form(at, form, registration);
                    }
                }
                const bool compiled_here = options.compiled == CompiledSizes::all || set.level == "report";
                for (const CompiledEntry* form : compiled_here ? compiled : std::vector<const CompiledEntry*>{}) {
                    register_compiled(at, form, hand_written_at(form->bits, forms, set.element_count), registration);
                }
            }
        }
    });
    return registered;
}

}  // namespace simdspeed
