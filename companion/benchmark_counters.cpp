/*
 * Turns the seconds, sizes and clocks of one repetition into named counters. The kinds are tables
 * of counter names, and a null name switches its counter off. The count function describes the
 * packed and the scalar phase in the same form, runs both through one loop, then adds the figures
 * that need both phases or a compiled form. The unit and byte helpers supply the work that cycles
 * are divided by and throughput is made from.
 */
#include "companion/benchmark_counters.h"

#include "companion/counter_names.h"
#include "harness/benchmark_kernel.h"

namespace simdspeed {

// Initialisers are positional, in PhaseCounterNames' order: rate, bytes, cycles, reference
// quotient. All are plain strings, so two swapped names would still compile and publish figures
// under the wrong names.
const BenchmarkKind ROW_KIND = {
    {counter::packed_rate, counter::packed_bytes_per_second, counter::packed_cycles_per_block, nullptr},
    {counter::scalar_rate, counter::scalar_bytes_per_second, counter::scalar_cycles_per_step, nullptr},
    counter::speedup,
    nullptr,
    counter::working_set,
};

// With every name null, a measurement whose durations are all zero still gives no counters and no
// rates.
const BenchmarkKind PHASE_KIND = {};

// The null scalar names suppress that phase's own figures, but speedup still divides by its rate,
// so the caller must fill in the scalar seconds.
const BenchmarkKind FORM_KIND = {
    {counter::wide_packed_rate, counter::wide_packed_bytes_per_second, counter::wide_packed_cycles_per_block,
     counter::over_128},
    {nullptr, nullptr, nullptr, nullptr},
    counter::speedup,
    nullptr,
    counter::working_set,
};

const BenchmarkKind THREADED_KIND = {
    {counter::packed_rate, counter::packed_bytes_per_second, nullptr, counter::threaded_packed_scaling},
    {counter::scalar_rate, counter::scalar_bytes_per_second, nullptr, counter::threaded_scalar_scaling},
    counter::speedup,
    counter::threaded_cores,
    counter::working_set,
};

namespace {

const CompiledCounterNames COMPILED_COUNTERS = {counter::compiled_speedup, counter::packed_over_compiled,
                                                counter::compiled_hz};

}  // namespace

// The general speedup stays null because a compiled form's measurement has zero scalar seconds;
// the names in COMPILED_COUNTERS select the quotients that replace it.
const BenchmarkKind COMPILED_KIND = {
    {counter::compiled_rate, nullptr, counter::compiled_cycles_per_element, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    nullptr,
    nullptr,
    counter::working_set,
    &COMPILED_COUNTERS,
};

namespace {

double per_pass(std::uint64_t element_count, std::uint64_t elements_per_unit, int pass_count) {
    // Integer division rounds up before the cast, so a partial last unit counts as a whole one:
    // 1000 elements at 16 per block over 10 passes give 63 * 10 = 630. The divisor must not be
    // zero.
    return static_cast<double>((element_count + elements_per_unit - 1) / elements_per_unit) * pass_count;
}

// 10^8 element operations of each thread over its share of the phase's seconds.
double rate_of(double seconds, double threads) { return OPERATIONS_PER_PHASE / (seconds / threads); }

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
    // Two 4-byte buffers, one of them written, over 1000 elements and 10 passes: 1000 * 4 * 3 * 10
    // = 120000 bytes.
    return static_cast<double>(element_count) * static_cast<double>(row.element_bytes) *
           static_cast<double>(row.buffer_count + buffers_written) * pass_count;
}

Counted count(const BenchmarkKind& kind, const Measurement& measurement) {
    // The row must be set for every kind; the form may be null.
    const RowEntry& row = *measurement.row;
    const std::uint64_t elements = measurement.set.element_count;
    const int passes = measurement.set.pass_count;
    const double threads = static_cast<double>(measurement.threads);
    // Each phase's figures: its seconds, its reference's, one thread's bytes and
    // blocks or steps. A phase stores into A, the scalar phase of some rows into
    // B too; a form's packed phase moves the row's buffers as the row's does.
    struct Phase {
        const char* label;
        const PhaseCounterNames& names;
        double seconds;
        double reference_seconds;
        double bytes;
        double units;
        const MeasuredClock& clock;  // the clock measured during it, where it was
    };
    // Packed must stay first and scalar second, since the quotients below index them. A compiled
    // kind is tested before a form, so its unit is one element.
    const Phase phases[] = {
        {"packed", kind.packed, measurement.phases.simd_seconds, measurement.reference.simd_seconds,
         phase_bytes(row, elements, passes, 1),
         kind.compiled != nullptr     ? per_pass(elements, 1, passes)
         : measurement.form != nullptr ? phase_blocks(*measurement.form, elements, passes)
                                       : phase_blocks(row, elements, passes),
         measurement.phases.simd_clock},
        {"scalar", kind.scalar, measurement.phases.scalar_seconds, measurement.reference.scalar_seconds,
         phase_bytes(row, elements, passes, row.scalar_buffers_written), phase_steps(row, elements, passes),
         measurement.phases.scalar_clock},
    };
    Counted counted;
    benchmark::UserCounters& counters = counted.counters;
    for (const Phase& phase : phases) {
        if (phase.names.rate != nullptr) {
            const double rate = rate_of(phase.seconds, threads);
            counters[phase.names.rate] = rate;
            // The labels are string literals, so the stored pointers outlive this call.
            counted.rates.emplace_back(phase.label, rate);
        }
        if (phase.names.bytes_per_second != nullptr) {
            counters[phase.names.bytes_per_second] = threads * phase.bytes / phase.seconds;
        }
        // Its cycles by the clock measured during it, or else by the run's estimate.
        const double cycles = phase_cycles(phase.seconds, phase.clock, measurement.core_hz);
        // An unknown clock leaves the counter out instead of reporting zero cycles.
        if (phase.names.cycles != nullptr && cycles > 0.0) {
            counters[phase.names.cycles] = cycles / phase.units;
        }
        if (phase.names.over_reference != nullptr) {
            // The reference counts as one thread: four threads taking 1.25 s against 1 s scale by
            // 4 / 1.25 = 3.2.
            counters[phase.names.over_reference] = rate_of(phase.seconds, threads) / rate_of(phase.reference_seconds, 1.0);
        }
    }
    if (kind.speedup != nullptr) {
        counters[kind.speedup] = rate_of(phases[0].seconds, threads) / rate_of(phases[1].seconds, threads);
    }
    if (kind.compiled != nullptr) {
        const double rate = rate_of(phases[0].seconds, 1.0);
        // With 0.5 s compiled, 0.25 s for the reference and a row speedup of 4, this gives 0.5 * 4
        // = 2.
        counters[kind.compiled->speedup] = rate / rate_of(phases[0].reference_seconds, 1.0) * measurement.row_speedup;
        // Zero seconds mean no hand-written form, and would make the quotient infinite.
        if (measurement.hand_written_seconds > 0.0) {
            counters[kind.compiled->packed_over_compiled] = rate_of(measurement.hand_written_seconds, 1.0) / rate;
        }
        const double hz = clock_hz(phases[0].clock, phases[0].seconds);
        if (hz > 0.0) {
            counters[kind.compiled->hz] = hz;
        }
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
