#include "stats/measuring/benchmark_counters.h"

#include <algorithm>

#include "catalogue/counter_names.h"
#include "statistics/median.h"
#include "harness/benchmark_kernel.h"

namespace simdspeed {

const BenchmarkKind ROW_KIND = {
    {counter::packed_rate, counter::packed_bytes_per_second, counter::packed_cycles_per_block, nullptr,
     counter::packed_hz, nullptr, counter::packed_cycles_per_element, nullptr},
    {counter::scalar_rate, counter::scalar_bytes_per_second, counter::scalar_cycles_per_step, nullptr,
     counter::scalar_hz, nullptr, counter::scalar_cycles_per_element, nullptr},
    counter::speedup,
    counter::speedup_cycles,
    SpeedupFrom::phases,
    nullptr,
    counter::working_set,
};

const BenchmarkKind PHASE_KIND = {};

const BenchmarkKind FORM_KIND = {
    {counter::wide_packed_rate, counter::wide_packed_bytes_per_second, counter::wide_packed_cycles_per_block, nullptr,
     counter::wide_packed_hz, nullptr, counter::wide_packed_cycles_per_element, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    counter::speedup,
    counter::speedup_cycles,
    SpeedupFrom::row_at_128,
    nullptr,
    counter::working_set,
    counter::over_128,
    counter::wide_over_128_cycles,
};

const BenchmarkKind THREADED_KIND = {
    {counter::packed_rate, counter::packed_bytes_per_second, nullptr, counter::threaded_packed_scaling,
     counter::packed_hz, counter::threaded_packed_hz_lowest, nullptr, counter::threaded_packed_scaling_cycles},
    {counter::scalar_rate, counter::scalar_bytes_per_second, nullptr, counter::threaded_scalar_scaling,
     counter::scalar_hz, counter::threaded_scalar_hz_lowest, nullptr, counter::threaded_scalar_scaling_cycles},
    counter::speedup,
    nullptr,
    SpeedupFrom::phases,
    counter::threaded_cores,
    counter::working_set,
};

const BenchmarkKind THREADED_FORM_KIND = {
    {counter::wide_packed_rate, counter::wide_packed_bytes_per_second, nullptr, counter::threaded_wide_packed_scaling,
     nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    counter::speedup,
    nullptr,
    SpeedupFrom::row_at_128,
    counter::threaded_cores,
    counter::working_set,
    counter::over_128,
    nullptr,
};

const BenchmarkKind COMPILED_KIND = {
    {counter::compiled_rate, nullptr, nullptr, nullptr, counter::compiled_hz, nullptr,
     counter::compiled_cycles_per_element, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    counter::compiled_speedup,
    nullptr,
    SpeedupFrom::row_at_128,
    nullptr,
    counter::working_set,
    nullptr,
    nullptr,
    counter::packed_over_compiled,
};

namespace {

double per_pass(std::uint64_t element_count, std::uint64_t elements_per_unit, int pass_count) {
    return static_cast<double>((element_count + elements_per_unit - 1) / elements_per_unit) * pass_count;
}

// 10^8 element operations of each thread over its share of the phase's seconds.
double rate_of(double seconds, double threads) { return OPERATIONS_PER_PHASE / (seconds / threads); }

// A phase's clock and its cycles per element operation, by the clock measured
// during it, or else by the estimate; zeros where neither is known.
struct PhaseClock {
    double hz = 0.0;
    double cycles_per_element = 0.0;
};

PhaseClock clock_of(double seconds, const MeasuredClock& clock, double estimated_hz, double operations) {
    const double cycles = phase_cycles(seconds, clock, estimated_hz);
    if (cycles <= 0.0 || seconds <= 0.0) {
        return {};
    }
    return {cycles / seconds, cycles / operations};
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

double phase_bytes(const RowEntry& row, std::uint64_t element_count, int pass_count, std::size_t buffers_written) {
    return static_cast<double>(element_count) * static_cast<double>(row.element_bytes) *
           static_cast<double>(row.buffer_count + buffers_written) * pass_count;
}

Speedups speedups_of(const PhaseDurations& phases, double estimated_hz) {
    Speedups speedups;
    if (phases.simd_seconds <= 0.0) {
        return speedups;
    }
    speedups.time = phases.scalar_seconds / phases.simd_seconds;
    // Both phases make the same element operations: their cycles per element
    // are in the ratio of their cycles.
    const double packed = phase_cycles(phases.simd_seconds, phases.simd_clock, estimated_hz);
    const double scalar = phase_cycles(phases.scalar_seconds, phases.scalar_clock, estimated_hz);
    if (packed > 0.0 && scalar > 0.0) {
        speedups.cycles = scalar / packed;
    }
    return speedups;
}

Speedups median_speedups(const std::vector<PhaseDurations>& measurements, double estimated_hz) {
    std::vector<double> time;
    std::vector<double> cycles;
    for (const PhaseDurations& measurement : measurements) {
        const Speedups speedups = speedups_of(measurement, estimated_hz);
        time.push_back(speedups.time);
        cycles.push_back(speedups.cycles);
    }
    const bool clocked = std::all_of(cycles.begin(), cycles.end(), [](double c) { return c > 0.0; });
    return {median_of(time), clocked ? median_of(cycles) : 0.0};
}

Counted count(const BenchmarkKind& kind, const Measurement& measurement) {
    const RowEntry& row = *measurement.row;
    const std::uint64_t elements = measurement.set.element_count;
    const int passes = measurement.set.pass_count;
    const double threads = static_cast<double>(measurement.threads);
    const double operations = static_cast<double>(elements) * passes;  // of each thread, in each phase
    const double estimated_hz = measurement.core_hz;
    // Each phase: where its seconds and clock are in a measurement, one
    // thread's bytes and blocks or steps. A phase stores into A, the scalar
    // phase of some rows into B too; a form's packed phase moves the row's
    // buffers as the row's does.
    struct Phase {
        const char* label;
        const PhaseCounterNames& names;
        double PhaseDurations::*seconds;
        MeasuredClock PhaseDurations::*clock;
        double bytes;
        double units;
    };
    const Phase phases[] = {
        {"packed", kind.packed, &PhaseDurations::simd_seconds, &PhaseDurations::simd_clock,
         phase_bytes(row, elements, passes, 1),
         measurement.form != nullptr ? phase_blocks(*measurement.form, elements, passes)
                                     : phase_blocks(row, elements, passes)},
        {"scalar", kind.scalar, &PhaseDurations::scalar_seconds, &PhaseDurations::scalar_clock,
         phase_bytes(row, elements, passes, row.scalar_buffers_written), phase_steps(row, elements, passes)},
    };
    Counted counted;
    benchmark::UserCounters& counters = counted.counters;
    for (const Phase& phase : phases) {
        const double seconds = measurement.phases.*phase.seconds;
        const MeasuredClock& clock = measurement.phases.*phase.clock;
        // Its clock: its own, or on threads each thread's, of which the median
        // and the lowest; known only where every thread's is.
        std::vector<double> hz;
        std::vector<double> cycles_per_element;
        if (measurement.each_thread.empty()) {
            const PhaseClock own = clock_of(seconds, clock, estimated_hz, operations);
            hz.push_back(own.hz);
            cycles_per_element.push_back(own.cycles_per_element);
        }
        for (const PhaseDurations& thread : measurement.each_thread) {
            const PhaseClock own = clock_of(thread.*phase.seconds, thread.*phase.clock, estimated_hz, operations);
            hz.push_back(own.hz);
            cycles_per_element.push_back(own.cycles_per_element);
        }
        const bool clocked = std::all_of(hz.begin(), hz.end(), [](double h) { return h > 0.0; });
        const double phase_hz = clocked ? median_of(hz) : 0.0;
        const double phase_cycles_per_element = clocked ? median_of(cycles_per_element) : 0.0;

        if (phase.names.rate != nullptr) {
            const double rate = rate_of(seconds, threads);
            counters[phase.names.rate] = rate;
            counted.rates.push_back({phase.label, rate, phase_hz});
        }
        if (phase.names.bytes_per_second != nullptr) {
            counters[phase.names.bytes_per_second] = threads * phase.bytes / seconds;
        }
        // The cycles counters, where the clock is known.
        const std::pair<const char*, double> clocked_counters[] = {
            {phase.names.cycles, clocked ? phase_cycles(seconds, clock, estimated_hz) / phase.units : 0.0},
            {phase.names.hz, phase_hz},
            {phase.names.hz_lowest, clocked ? *std::min_element(hz.begin(), hz.end()) : 0.0},
            {phase.names.cycles_per_element, phase_cycles_per_element},
        };
        for (const auto& [name, value] : clocked_counters) {
            if (name != nullptr && clocked) {
                counters[name] = value;
            }
        }
        // Against its reference, where its kind has one: in rates, and in
        // cycles where both clocks are known.
        const double reference_seconds = measurement.reference.*phase.seconds;
        const PhaseClock reference =
            clock_of(reference_seconds, measurement.reference.*phase.clock, estimated_hz, operations);
        const double over = reference_seconds > 0.0 ? rate_of(seconds, threads) / rate_of(reference_seconds, 1.0) : 0.0;
        const double over_cycles = clocked && reference.cycles_per_element > 0.0
                                       ? threads * reference.cycles_per_element / phase_cycles_per_element
                                       : 0.0;
        if (phase.names.over_reference != nullptr) {
            counters[phase.names.over_reference] = over;
        }
        if (phase.names.over_reference_cycles != nullptr && over_cycles > 0.0) {
            counters[phase.names.over_reference_cycles] = over_cycles;
        }
    }
    // Against the 128-bit packed phase beside it, in rates and in cycles.
    double over_beside = 0.0;
    double over_beside_cycles = 0.0;
    if (measurement.beside.simd_seconds > 0.0) {
        const double seconds = measurement.phases.simd_seconds;
        over_beside = measurement.beside.simd_seconds / seconds;  // the same threads and operations
        const PhaseClock packed = clock_of(seconds, measurement.phases.simd_clock, estimated_hz, operations);
        const PhaseClock beside =
            clock_of(measurement.beside.simd_seconds, measurement.beside.simd_clock, estimated_hz, operations);
        if (packed.cycles_per_element > 0.0 && beside.cycles_per_element > 0.0) {
            over_beside_cycles = beside.cycles_per_element / packed.cycles_per_element;
        }
    }
    if (kind.over_beside != nullptr) {
        counters[kind.over_beside] = over_beside;
    }
    if (kind.over_beside_cycles != nullptr && over_beside_cycles > 0.0) {
        counters[kind.over_beside_cycles] = over_beside_cycles;
    }
    // The speedups, each a product of ratios of phases measured side by side.
    Speedups speedups;
    if (kind.speedup_from == SpeedupFrom::phases) {
        speedups = speedups_of(measurement.phases, estimated_hz);
    } else {
        speedups.time = over_beside * measurement.row_speedups.time;
        speedups.cycles = over_beside_cycles * measurement.row_speedups.cycles;
    }
    if (kind.speedup != nullptr) {
        counters[kind.speedup] = speedups.time;
    }
    if (kind.speedup_cycles != nullptr && speedups.cycles > 0.0) {
        counters[kind.speedup_cycles] = speedups.cycles;
    }
    if (kind.hand_written_over != nullptr && measurement.hand_written_seconds > 0.0) {
        counters[kind.hand_written_over] = measurement.phases.simd_seconds / measurement.hand_written_seconds;
    }
    if (kind.threads != nullptr) {
        counters[kind.threads] = threads;
    }
    if (kind.working_set != nullptr) {
        counters[kind.working_set] = benchmark::Counter(static_cast<double>(working_set_bytes(row, elements)),
                                                        benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    }
    return counted;
}

}  // namespace simdspeed
