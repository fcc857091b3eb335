#include "stats/measuring/benchmark_counters.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "harness/benchmark_kernel.h"
#include "statistics/median.h"
#include "stats/measuring/counter_table.h"

namespace simdspeed {

using counter_table::COUNTERS;
using counter_table::CounterLine;
using counter_table::Figure;
using counter_table::Of;
namespace kinds = counter_table::kinds;

const BenchmarkKind ROW_KIND = {kinds::row, SpeedupFrom::phases};
const BenchmarkKind PHASE_KIND = {0, SpeedupFrom::phases};
const BenchmarkKind FORM_KIND = {kinds::form, SpeedupFrom::row_at_128};
const BenchmarkKind THREADED_KIND = {kinds::threaded, SpeedupFrom::phases};
const BenchmarkKind THREADED_FORM_KIND = {kinds::threaded_form, SpeedupFrom::row_at_128};
const BenchmarkKind COMPILED_KIND = {kinds::compiled, SpeedupFrom::hand_written};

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

// Whether a kind carries a counter of that figure.
bool carries(const BenchmarkKind& kind, Of of, Figure figure) {
    return std::any_of(std::begin(COUNTERS), std::end(COUNTERS), [&](const CounterLine& line) {
        return (line.kinds & kind.bit) != 0 && line.of == of && line.figure == figure;
    });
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

double form_speedup(double wide_seconds, double narrow_seconds, double row_speedup) {
    return narrow_seconds / wide_seconds * row_speedup;
}

double median_form_speedup(const std::vector<PhaseDurations>& repetitions, double row_speedup) {
    std::vector<double> speedups;
    for (const PhaseDurations& repetition : repetitions) {
        speedups.push_back(form_speedup(repetition.simd_seconds, repetition.scalar_seconds, row_speedup));
    }
    return median_of(speedups);
}

namespace {

// Each figure of a phase or of the whole measurement; empty where it is not
// known.
using Figures = std::array<std::optional<double>, counter_table::FIGURE_COUNT>;

std::size_t index_of(Figure figure) { return static_cast<std::size_t>(figure); }
std::size_t index_of(Of of) { return static_cast<std::size_t>(of); }

// A phase: where its seconds and clock are in a measurement, one thread's
// bytes and blocks or steps.
struct MeasuredPhase {
    const char* label;
    double PhaseDurations::*seconds;
    MeasuredClock PhaseDurations::*clock;
    double bytes;
    double units;
};

// A measurement's figures of one of its phases; `operations` each thread's in it.
Figures phase_figures(const MeasuredPhase& phase, const Measurement& measurement, double operations) {
    const double threads = static_cast<double>(measurement.threads);
    const double estimated_hz = measurement.core_hz;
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

    Figures figures;
    figures[index_of(Figure::rate)] = rate_of(seconds, threads);
    figures[index_of(Figure::bytes_per_second)] = threads * phase.bytes / seconds;
    if (clocked) {
        figures[index_of(Figure::cycles)] = phase_cycles(seconds, clock, estimated_hz) / phase.units;
        figures[index_of(Figure::hz)] = median_of(hz);
        figures[index_of(Figure::hz_lowest)] = *std::min_element(hz.begin(), hz.end());
        figures[index_of(Figure::cycles_per_element)] = median_of(cycles_per_element);
    }
    // Against its reference, where its kind has one: in rates, and in cycles
    // where both clocks are known.
    const double reference_seconds = measurement.reference.*phase.seconds;
    const PhaseClock reference =
        clock_of(reference_seconds, measurement.reference.*phase.clock, estimated_hz, operations);
    figures[index_of(Figure::over_reference)] =
        reference_seconds > 0.0 ? rate_of(seconds, threads) / rate_of(reference_seconds, 1.0) : 0.0;
    const double over_cycles = clocked && reference.cycles_per_element > 0.0
                                   ? threads * reference.cycles_per_element / median_of(cycles_per_element)
                                   : 0.0;
    if (over_cycles > 0.0) {
        figures[index_of(Figure::over_reference_cycles)] = over_cycles;
    }
    return figures;
}

// A measurement's figures of the whole of it, its speedups as its kind
// figures them; `operations` each thread's in each phase.
Figures measurement_figures(const BenchmarkKind& kind, const Measurement& measurement, double operations) {
    const double estimated_hz = measurement.core_hz;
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
    // The hand-written packed rate beside it over its own, where there was one.
    const double hand_written_over = measurement.hand_written_seconds > 0.0
                                         ? measurement.phases.simd_seconds / measurement.hand_written_seconds
                                         : 0.0;
    // The speedups, each a product of ratios of phases measured side by side.
    Speedups speedups;
    if (kind.speedup_from == SpeedupFrom::phases) {
        speedups = speedups_of(measurement.phases, estimated_hz);
    } else {
        speedups.time = measurement.beside.simd_seconds > 0.0
                            ? form_speedup(measurement.phases.simd_seconds, measurement.beside.simd_seconds,
                                           measurement.row_speedups.time)
                            : 0.0;
        speedups.cycles = over_beside_cycles * measurement.row_speedups.cycles;
    }
    // Anchored to the hand-written speedup by the ratio beside it, so that the
    // product of the two is that speedup, repetition by repetition.
    if (kind.speedup_from == SpeedupFrom::hand_written && hand_written_over > 0.0 &&
        measurement.hand_written_speedup > 0.0) {
        speedups.time = measurement.hand_written_speedup / hand_written_over;
    }

    Figures figures;
    figures[index_of(Figure::speedup)] = speedups.time;
    if (speedups.cycles > 0.0) {
        figures[index_of(Figure::speedup_cycles)] = speedups.cycles;
    }
    figures[index_of(Figure::over_beside)] = over_beside;
    if (over_beside_cycles > 0.0) {
        figures[index_of(Figure::over_beside_cycles)] = over_beside_cycles;
    }
    if (hand_written_over > 0.0) {
        figures[index_of(Figure::hand_written_over)] = hand_written_over;
    }
    figures[index_of(Figure::threads)] = static_cast<double>(measurement.threads);
    figures[index_of(Figure::working_set)] =
        static_cast<double>(working_set_bytes(*measurement.row, measurement.set.element_count));
    return figures;
}

}  // namespace

Counted count(const BenchmarkKind& kind, const Measurement& measurement) {
    const RowEntry& row = *measurement.row;
    const std::uint64_t elements = measurement.set.element_count;
    const int passes = measurement.set.pass_count;
    const double operations = static_cast<double>(elements) * passes;  // of each thread, in each phase
    // A phase stores into A, the scalar phase of some rows into B too; a
    // form's packed phase moves the row's buffers as the row's does. In the
    // order of Of.
    const MeasuredPhase phases[] = {
        {"packed", &PhaseDurations::simd_seconds, &PhaseDurations::simd_clock, phase_bytes(row, elements, passes, 1),
         measurement.form != nullptr ? phase_blocks(*measurement.form, elements, passes)
                                     : phase_blocks(row, elements, passes)},
        {"scalar", &PhaseDurations::scalar_seconds, &PhaseDurations::scalar_clock,
         phase_bytes(row, elements, passes, row.scalar_buffers_written), phase_steps(row, elements, passes)},
    };
    const Figures figures[] = {
        phase_figures(phases[index_of(Of::packed)], measurement, operations),
        phase_figures(phases[index_of(Of::scalar)], measurement, operations),
        measurement_figures(kind, measurement, operations),
    };
    Counted counted;
    for (const CounterLine& line : COUNTERS) {
        const std::optional<double>& value = figures[index_of(line.of)][index_of(line.figure)];
        if ((line.kinds & kind.bit) != 0 && value.has_value()) {
            counted.counters[line.name] =
                benchmark::Counter(*value, benchmark::Counter::kDefaults,
                                   line.figure == Figure::working_set ? benchmark::Counter::kIs1024
                                                                      : benchmark::Counter::kIs1000);
        }
    }
    // The rates the run keeps: of each phase whose rate its kind reports, with
    // the clock it reports (0: unknown).
    for (const Of of : {Of::packed, Of::scalar}) {
        if (carries(kind, of, Figure::rate)) {
            const Figures& phase = figures[index_of(of)];
            counted.rates.push_back({phases[index_of(of)].label, *phase[index_of(Figure::rate)],
                                     phase[index_of(Figure::hz)].value_or(0.0)});
        }
    }
    return counted;
}

}  // namespace simdspeed
