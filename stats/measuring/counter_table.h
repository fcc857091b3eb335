#pragma once

// Every counter of simdspeed-stats' benchmarks, one a line: its name in the
// output (catalogue/counter_names.h), the figure it reports, of which phase or
// of the whole measurement, and the kinds of benchmark that carry it. A kind
// carries a counter only where its figure is known (a clock, a reference, a
// hand-written phase beside it); stats/measuring/benchmark_counters.cpp
// figures them.

#include <cstddef>

#include "catalogue/counter_names.h"

namespace simdspeed::counter_table {

// The kinds of benchmark, each a bit (BenchmarkKind::bit).
namespace kinds {
inline constexpr unsigned row = 1u << 0;
inline constexpr unsigned form = 1u << 1;
inline constexpr unsigned threaded = 1u << 2;
inline constexpr unsigned threaded_form = 1u << 3;
inline constexpr unsigned compiled = 1u << 4;
}  // namespace kinds

// What a counter is a figure of.
enum class Of { packed, scalar, measurement };

// What a counter reports.
enum class Figure {
    // Of a phase, packed or scalar:
    rate,                // 10^8 element operations of each thread over its share of the phase's seconds
    bytes_per_second,    // the bytes all threads read and wrote in their buffers per second
    cycles,              // core cycles per packed block or scalar step, where the clock is known
    hz,                  // the clock measured during it (on threads, the threads' median), where known
    hz_lowest,           // on threads, the lowest of the threads' clocks, where known
    cycles_per_element,  // core cycles per element operation, where the clock is known
    over_reference,      // the rate over the reference phase's (Measurement::reference)
    // The reference phase's cycles per element over this phase's (on threads,
    // the threads' median), times the threads, where both clocks are known.
    over_reference_cycles,
    // Of the whole measurement:
    speedup,             // the packed rate over the scalar rate, as the kind's SpeedupFrom figures it
    speedup_cycles,      // the scalar cycles per element over the packed ones, where the clocks are known
    over_beside,         // the packed rate over the rate of the packed phase beside it (Measurement::beside)
    over_beside_cycles,  // the same in cycles per element, where the clocks are known
    hand_written_over,   // the hand-written packed rate beside it over the packed phase's, where there was one
    threads,             // the number of threads
    working_set,         // the total bytes of one thread's buffers
};
inline constexpr std::size_t FIGURE_COUNT = static_cast<std::size_t>(Figure::working_set) + 1;

constexpr bool of_a_phase(Figure figure) { return figure <= Figure::over_reference_cycles; }

struct CounterLine {
    const char* name;
    Of of;
    Figure figure;
    unsigned kinds;
};

inline constexpr CounterLine COUNTERS[] = {
    // The packed phase: a row's, a wider form's, a compiled form's.
    {counter::packed_rate, Of::packed, Figure::rate, kinds::row | kinds::threaded},
    {counter::wide_packed_rate, Of::packed, Figure::rate, kinds::form | kinds::threaded_form},
    {counter::compiled_rate, Of::packed, Figure::rate, kinds::compiled},
    {counter::packed_bytes_per_second, Of::packed, Figure::bytes_per_second, kinds::row | kinds::threaded},
    {counter::wide_packed_bytes_per_second, Of::packed, Figure::bytes_per_second, kinds::form | kinds::threaded_form},
    {counter::packed_cycles_per_block, Of::packed, Figure::cycles, kinds::row},
    {counter::wide_packed_cycles_per_block, Of::packed, Figure::cycles, kinds::form},
    {counter::packed_hz, Of::packed, Figure::hz, kinds::row | kinds::threaded},
    {counter::wide_packed_hz, Of::packed, Figure::hz, kinds::form},
    {counter::compiled_hz, Of::packed, Figure::hz, kinds::compiled},
    {counter::threaded_packed_hz_lowest, Of::packed, Figure::hz_lowest, kinds::threaded},
    {counter::packed_cycles_per_element, Of::packed, Figure::cycles_per_element, kinds::row},
    {counter::wide_packed_cycles_per_element, Of::packed, Figure::cycles_per_element, kinds::form},
    {counter::compiled_cycles_per_element, Of::packed, Figure::cycles_per_element, kinds::compiled},
    {counter::threaded_packed_scaling, Of::packed, Figure::over_reference, kinds::threaded},
    {counter::threaded_wide_packed_scaling, Of::packed, Figure::over_reference, kinds::threaded_form},
    {counter::threaded_packed_scaling_cycles, Of::packed, Figure::over_reference_cycles, kinds::threaded},
    // The scalar phase: a row's.
    {counter::scalar_rate, Of::scalar, Figure::rate, kinds::row | kinds::threaded},
    {counter::scalar_bytes_per_second, Of::scalar, Figure::bytes_per_second, kinds::row | kinds::threaded},
    {counter::scalar_cycles_per_step, Of::scalar, Figure::cycles, kinds::row},
    {counter::scalar_hz, Of::scalar, Figure::hz, kinds::row | kinds::threaded},
    {counter::threaded_scalar_hz_lowest, Of::scalar, Figure::hz_lowest, kinds::threaded},
    {counter::scalar_cycles_per_element, Of::scalar, Figure::cycles_per_element, kinds::row},
    {counter::threaded_scalar_scaling, Of::scalar, Figure::over_reference, kinds::threaded},
    {counter::threaded_scalar_scaling_cycles, Of::scalar, Figure::over_reference_cycles, kinds::threaded},
    // The whole measurement.
    {counter::speedup, Of::measurement, Figure::speedup,
     kinds::row | kinds::form | kinds::threaded | kinds::threaded_form},
    {counter::compiled_speedup, Of::measurement, Figure::speedup, kinds::compiled},
    {counter::speedup_cycles, Of::measurement, Figure::speedup_cycles, kinds::row | kinds::form},
    {counter::over_128, Of::measurement, Figure::over_beside, kinds::form | kinds::threaded_form},
    {counter::wide_over_128_cycles, Of::measurement, Figure::over_beside_cycles, kinds::form},
    {counter::packed_over_compiled, Of::measurement, Figure::hand_written_over, kinds::compiled},
    {counter::threaded_cores, Of::measurement, Figure::threads, kinds::threaded | kinds::threaded_form},
    {counter::working_set, Of::measurement, Figure::working_set,
     kinds::row | kinds::form | kinds::threaded | kinds::threaded_form | kinds::compiled},
};

constexpr bool same_name(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Whether each line's figure is one of what it names (a phase's figure of a
// phase), and no kind carries two counters of one name.
constexpr bool well_formed(const CounterLine* lines, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (of_a_phase(lines[i].figure) != (lines[i].of != Of::measurement)) {
            return false;
        }
        for (std::size_t j = i + 1; j < count; ++j) {
            if ((lines[i].kinds & lines[j].kinds) != 0 && same_name(lines[i].name, lines[j].name)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(well_formed(COUNTERS, sizeof COUNTERS / sizeof COUNTERS[0]),
              "a counter's figure of what it is not a figure of, or a name twice in one kind");

}  // namespace simdspeed::counter_table
