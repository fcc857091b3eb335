#include "companion/row_benchmarks.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "companion/counter_names.h"
#include "driver/report.h"
#include "companion/thread_benchmarks.h"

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

double phase_bytes(const RowEntry& row, std::uint64_t element_count, int pass_count, std::size_t buffers_written) {
    return static_cast<double>(element_count) * static_cast<double>(row.element_bytes) *
           static_cast<double>(row.buffer_count + buffers_written) * pass_count;
}

namespace {

PhaseSamples& samples() {
    static PhaseSamples kept;
    return kept;
}

void keep_rate(const std::string& benchmark, const char* phase, double rate) { samples()[benchmark][phase].push_back(rate); }

Workload workload_of(const WorkingSet& set) {
    Workload workload;
    workload.element_count = set.element_count;
    workload.pass_count = set.pass_count;
    return workload;
}

double per_pass(std::uint64_t element_count, std::uint64_t elements_per_unit, int pass_count) {
    return static_cast<double>((element_count + elements_per_unit - 1) / elements_per_unit) * pass_count;
}

}  // namespace

double phase_blocks(const RowEntry& row, std::uint64_t element_count, int pass_count) {
    return per_pass(element_count, row.elements_per_block, pass_count);
}

double phase_blocks(const FormEntry& form, std::uint64_t element_count, int pass_count) {
    return per_pass(element_count, form.elements_per_block, pass_count);
}

double phase_steps(const RowEntry& row, std::uint64_t element_count, int pass_count) {
    return per_pass(element_count, row.scalar_stride, pass_count);
}

PhaseDurations measure_form_packed(const FormEntry& form, const Workload& workload) {
    return form.measure.clocked(workload);
}

PhaseDurations measure_row_packed(const RowEntry& row, const Workload& workload) {
    return row.measure_packed_clocked(row, workload);
}

namespace {

// The phases of a row's measurements at one size, kept for the phase benchmarks
// that report them, one queue each, in the order they were measured.
struct PhaseTimes {
    std::deque<double> packed;
    std::deque<double> scalar;
};

// A phase benchmark's time: the next phase the row's own benchmark measured, or,
// where none is left (a shuffled order, a filter that leaves the row's own
// benchmark out), a measurement of its own.
double next_phase(std::deque<double>& kept, bool packed, const RowEntry& row, const WorkingSet& set,
                  RowMeasure* measure) {
    if (!kept.empty()) {
        const double seconds = kept.front();
        kept.pop_front();
        return seconds;
    }
    const PhaseDurations durations = measure(row, workload_of(set));
    return packed ? durations.simd_seconds : durations.scalar_seconds;
}

// The scalar phases of a row's own benchmark at one size, one per repetition,
// which the speedups of its wider forms at that size are figured on. A wide
// benchmark does not time a scalar phase of its own: the scalar phase takes 3 to
// 10 times as long as the packed one, and would make each wide repetition
// several times longer for a figure the row's benchmark has just measured; and
// the forms' translation units are built with AVX's flags, so that a scalar
// phase of theirs would be VEX-encoded code, not the row's baseline scalar code
// that the speedup is a quotient by.
struct ScalarTimes {
    std::vector<double> repetitions;
    // A measurement of the row's made for its forms, where the row's benchmark
    // did not run (a filter left it out); 0 until then.
    double measured = 0.0;
};

double median_of(std::vector<double> values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    const double upper = values[middle];
    if (values.size() % 2 != 0) {
        return upper;
    }
    return (*std::max_element(values.begin(), values.begin() + middle) + upper) / 2;
}

// The scalar seconds a form's speedup is figured on: the median of the row's
// own repetitions, or else the scalar phase of one measurement of the row.
double scalar_seconds_of(ScalarTimes& kept, const RowEntry& row, const WorkingSet& set, RowMeasure* measure) {
    if (!kept.repetitions.empty()) {
        return median_of(kept.repetitions);
    }
    if (kept.measured == 0.0) {
        kept.measured = measure(row, workload_of(set)).scalar_seconds;
    }
    return kept.measured;
}

benchmark::Counter working_set_counter(const RowEntry& row, std::uint64_t element_count) {
    return benchmark::Counter(static_cast<double>(working_set_bytes(row, element_count)), benchmark::Counter::kDefaults,
                              benchmark::Counter::kIs1024);
}

// Runs a hook, where there is one.
template <class Hook, class... Arguments>
void run_hook(Hook hook, const Arguments&... arguments) {
    if (hook != nullptr) {
        hook(arguments...);
    }
}

void register_phase_benchmarks(const std::string& name, const RowEntry* row, const WorkingSet& set,
                               const RowBenchmarkOptions& options, const std::shared_ptr<PhaseTimes>& kept,
                               std::vector<std::string>& registered) {
    for (const bool packed : {true, false}) {
        const std::string phase = name + (packed ? "/phase:packed" : "/phase:scalar");
        registered.push_back(library_name_of(phase));
        benchmark::RegisterBenchmark(phase.c_str(), [row, set, options, kept, packed,
                                                     full_name = registered.back()](benchmark::State& state) {
            run_hook(options.hooks.before, full_name);
            for (auto _ : state) {
                state.SetIterationTime(
                    next_phase(packed ? kept->packed : kept->scalar, packed, *row, set, options.measure));
            }
            run_hook(options.hooks.after);
        })->UseManualTime()->Iterations(1);
    }
}

void register_form_benchmark(const RowEntry* row, const FormEntry* form, const WorkingSet& set,
                             const RowBenchmarkOptions& options, const std::shared_ptr<ScalarTimes>& kept,
                             std::vector<std::string>& registered) {
    const std::string name = form_name(*form) + "/elements:" + std::to_string(set.element_count);
    registered.push_back(library_name_of(name));
    benchmark::RegisterBenchmark(name.c_str(), [row, form, set, options, kept, name,
                                                full_name = registered.back()](benchmark::State& state) {
        run_hook(options.hooks.before, full_name);
        const double scalar_seconds = scalar_seconds_of(*kept, *row, set, options.measure);
        double wide_seconds = 0.0;
        double narrow_seconds = 0.0;
        MeasuredClock wide_clock;
        for (auto _ : state) {
            // Each fills its buffers from the generator's seed: the same data.
            const PhaseDurations wide = options.form_packed(*form, workload_of(set));
            wide_seconds = wide.simd_seconds;
            wide_clock = wide.simd_clock;
            narrow_seconds = options.row_packed(*row, workload_of(set)).simd_seconds;
            state.SetIterationTime(wide_seconds + narrow_seconds);
        }
        run_hook(options.hooks.after);
        const RowRates rates = rates_of(wide_seconds, scalar_seconds);
        state.counters[counter::wide_packed_rate] = rates.simd_rate;
        keep_rate(name, "packed", rates.simd_rate);
        state.counters[counter::over_128] = rates_of(wide_seconds, narrow_seconds).speedup;
        state.counters[counter::speedup] = rates.speedup;
        // The row's buffers, read and written as its own packed phase does.
        state.counters[counter::wide_packed_bytes_per_second] =
            phase_bytes(*row, set.element_count, set.pass_count, 1) / wide_seconds;
        if (const double cycles = phase_cycles(wide_seconds, wide_clock, options.core_hz); cycles > 0.0) {
            state.counters[counter::wide_packed_cycles_per_block] =
                cycles / phase_blocks(*form, set.element_count, set.pass_count);
        }
        state.counters[counter::working_set] = working_set_counter(*row, set.element_count);
    })->UseManualTime()->Iterations(1);
}

void register_threaded_benchmark(const ThreadedRow& threaded, std::size_t threads, const RepetitionHooks& hooks,
                                 std::vector<std::string>& registered) {
    const std::string name = mnemonic_of(*threaded.row) + "/elements:" + std::to_string(threaded.set.element_count) +
                             "/threads:" + std::to_string(threads);
    registered.push_back(library_name_of(name));
    benchmark::RegisterBenchmark(name.c_str(), [threaded, threads, hooks, name,
                                                full_name = registered.back()](benchmark::State& state) {
        const RowEntry& row = *threaded.row;
        const WorkingSet& set = threaded.set;
        run_hook(hooks.before, full_name);
        PhaseDurations aggregate;
        bool measured = true;
        for (auto _ : state) {
            measured = measure_threaded(threaded, aggregate);
            if (!measured) {
                state.SkipWithError(threaded_failure().c_str());
                break;
            }
            state.SetIterationTime(aggregate.simd_seconds + aggregate.scalar_seconds);
        }
        run_hook(hooks.after);
        if (!measured) {
            return;
        }
        OneThreadReference& reference = *threaded.reference;
        if (reference.empty()) {
            const PhaseDurations alone = threaded.measure(row, workload_of(set));
            reference.keep(alone.simd_seconds, alone.scalar_seconds);
        }
        const ThreadedCounters counters = threaded_counters(row, set, threads, aggregate, reference.median());
        state.counters[counter::packed_rate] = counters.packed_rate;
        keep_rate(name, "packed", counters.packed_rate);
        keep_rate(name, "scalar", counters.scalar_rate);
        state.counters[counter::scalar_rate] = counters.scalar_rate;
        state.counters[counter::speedup] = counters.speedup;
        state.counters[counter::packed_bytes_per_second] = counters.packed_bytes_per_second;
        state.counters[counter::scalar_bytes_per_second] = counters.scalar_bytes_per_second;
        state.counters[counter::threaded_packed_scaling] = counters.packed_scaling;
        state.counters[counter::threaded_scalar_scaling] = counters.scalar_scaling;
        state.counters[counter::threaded_cores] = static_cast<double>(threads);
        state.counters[counter::working_set] = working_set_counter(row, set.element_count);
    })->UseManualTime()->Iterations(1);
}

// The row's benchmarks at every thread count above one.
void register_threaded_row(const RowEntry* row, const WorkingSet& set, const RowBenchmarkOptions& options,
                           const std::shared_ptr<OneThreadReference>& reference, std::vector<std::string>& registered) {
    for (const std::size_t threads : options.thread_counts) {
        if (threads < 2) {
            continue;
        }
        ThreadedRow threaded{row, set, std::vector<int>(options.cores.begin(), options.cores.begin() + threads),
                             options.measure, reference};
        register_threaded_benchmark(threaded, threads, options.hooks, registered);
    }
}

}  // namespace

std::string library_name_of(const std::string& name) { return name + "/iterations:1/manual_time"; }

const PhaseSamples& measured_rates() { return samples(); }

std::vector<Split> splits_of(const PhaseSamples& kept) {
    std::vector<Split> splits;
    for (const auto& [benchmark, phases] : kept) {
        for (const auto& [phase, rates] : phases) {
            const Modes modes = two_modes(rates);
            if (modes.split) {
                splits.push_back({benchmark, phase, modes});
            }
        }
    }
    return splits;
}

std::string splits_json(const std::vector<Split>& splits) {
    std::string text = "\"simdspeed_split\": [";
    for (std::size_t i = 0; i < splits.size(); ++i) {
        const Split& split = splits[i];
        char entry[512];
        std::snprintf(entry, sizeof(entry),
                      "%s\n    {\"benchmark\": \"%s\", \"phase\": \"%s\", \"low_rate\": %.6e, \"low_repetitions\": %zu, "
                      "\"high_rate\": %.6e, \"high_repetitions\": %zu}",
                      i == 0 ? "" : ",", split.benchmark.c_str(), split.phase.c_str(), split.modes.low,
                      split.modes.low_count, split.modes.high, split.modes.high_count);
        text += entry;
    }
    return text + (splits.empty() ? "]" : "\n  ]");
}

std::string split_line(const Split& split) {
    char line[512];
    std::snprintf(line, sizeof(line),
                  "%s: its %s phase ran in two modes, %.4g element operations per second in %zu repetitions and "
                  "%.4g in %zu: quote both, not their median",
                  split.benchmark.c_str(), split.phase.c_str(), split.modes.low, split.modes.low_count,
                  split.modes.high, split.modes.high_count);
    return line;
}

std::vector<std::string> register_row_benchmarks(const CpuFeatures& features, const CacheSizes& caches,
                                                 const RowBenchmarkOptions& options) {
    std::vector<std::string> registered;
    const double core_hz = options.core_hz;
    RowMeasure* const measure = options.measure;
    for_each_offered_group(companion_groups(), features, [&](const Group& group) {
        for (const RowEntry& entry : group) {
            const RowEntry* row = &entry;
            const std::vector<const FormEntry*> forms = offered_forms_of(row->name, features);
            for (const WorkingSet& set : working_sets(entry, caches)) {
                const std::string name = mnemonic_of(*row) + "/elements:" + std::to_string(set.element_count);
                const std::shared_ptr<PhaseTimes> kept = options.phases ? std::make_shared<PhaseTimes>() : nullptr;
                const std::shared_ptr<ScalarTimes> scalar = forms.empty() ? nullptr : std::make_shared<ScalarTimes>();
                const auto reference = std::make_shared<OneThreadReference>();
                const RepetitionHooks hooks = options.hooks;
                const auto& counts = options.thread_counts;
                if (std::find(counts.begin(), counts.end(), std::size_t{1}) == counts.end()) {
                    register_threaded_row(row, set, options, reference, registered);
                    continue;
                }
                registered.push_back(library_name_of(name));
                benchmark::RegisterBenchmark(name.c_str(), [row, set, measure, core_hz, kept, scalar, reference, hooks,
                                                            name, full_name = registered.back()](benchmark::State& state) {
                    double simd_seconds = 0.0;
                    double scalar_seconds = 0.0;
                    PhaseDurations durations;
                    run_hook(hooks.before, full_name);
                    for (auto _ : state) {
                        durations = measure(*row, workload_of(set));
                        simd_seconds = durations.simd_seconds;
                        scalar_seconds = durations.scalar_seconds;
                        state.SetIterationTime(simd_seconds + scalar_seconds);
                    }
                    run_hook(hooks.after);
                    if (kept) {
                        kept->packed.push_back(simd_seconds);
                        kept->scalar.push_back(scalar_seconds);
                    }
                    if (scalar) {
                        scalar->repetitions.push_back(scalar_seconds);
                    }
                    reference->keep(simd_seconds, scalar_seconds);
                    // One iteration: its figures are the repetition's.
                    const RowRates rates = rates_of(simd_seconds, scalar_seconds);
                    keep_rate(name, "packed", rates.simd_rate);
                    keep_rate(name, "scalar", rates.scalar_rate);
                    state.counters[counter::packed_rate] = rates.simd_rate;
                    state.counters[counter::scalar_rate] = rates.scalar_rate;
                    state.counters[counter::speedup] = rates.speedup;
                    state.counters[counter::packed_bytes_per_second] =
                        phase_bytes(*row, set.element_count, set.pass_count, 1) / simd_seconds;
                    state.counters[counter::scalar_bytes_per_second] =
                        phase_bytes(*row, set.element_count, set.pass_count, row->scalar_buffers_written) /
                        scalar_seconds;
                    const double packed_cycles = phase_cycles(simd_seconds, durations.simd_clock, core_hz);
                    const double scalar_cycles = phase_cycles(scalar_seconds, durations.scalar_clock, core_hz);
                    if (packed_cycles > 0.0 && scalar_cycles > 0.0) {
                        state.counters[counter::packed_cycles_per_block] =
                            packed_cycles / phase_blocks(*row, set.element_count, set.pass_count);
                        state.counters[counter::scalar_cycles_per_step] =
                            scalar_cycles / phase_steps(*row, set.element_count, set.pass_count);
                    }
                    state.counters[counter::working_set] = working_set_counter(*row, set.element_count);
                })->UseManualTime()->Iterations(1);
                if (options.phases) {
                    register_phase_benchmarks(name, row, set, options, kept, registered);
                }
                register_threaded_row(row, set, options, reference, registered);
                for (const FormEntry* form : forms) {
                    if (form_fits(*form, set.element_count)) {
                        register_form_benchmark(row, form, set, options, scalar, registered);
                    }
                }
            }
        }
    });
    return registered;
}

}  // namespace simdspeed
