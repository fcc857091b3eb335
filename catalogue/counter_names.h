#pragma once

// The counters that simdspeed-stats reports for each row and size, by the names
// its JSON and console table carry them: one table, SIMDSPEED_COUNTERS, from
// which come the constants below (counter::packed_rate is "SSE") and the list
// that its JSON object writes ("simdspeed": "counters", docs/output.md), each
// counter by its identifier here and its name. simdspeed-inspect reads them by
// these constants, simdspeed-chart by the object's list. Renaming one leaves the
// files of earlier runs without it.
//
// COUNTER(identifier, "name"), for each counter, in the order the list has them.
#define SIMDSPEED_COUNTERS(COUNTER)                                                                              \
    /* The report line's SSE=: 10^8 over the packed phase's seconds. */                                          \
    COUNTER(packed_rate, "SSE")                                                                                  \
    /* The report line's NON=: 10^8 over the scalar phase's seconds. */                                          \
    COUNTER(scalar_rate, "NON")                                                                                  \
    /* The packed rate over the scalar rate, the report line's first figure. */                                  \
    COUNTER(speedup, "speedup")                                                                                  \
    /* Bytes of the row's buffers read and written per second in the packed phase. */                            \
    COUNTER(packed_bytes_per_second, "SSE_bytes_per_second")                                                     \
    /* Bytes of the row's buffers read and written per second in the scalar phase. */                            \
    COUNTER(scalar_bytes_per_second, "NON_bytes_per_second")                                                     \
    /* Core cycles per packed block, where the core's clock is known. */                                         \
    COUNTER(packed_cycles_per_block, "SSE_cycles_per_block")                                                     \
    /* Core cycles per scalar step, where the core's clock is known. */                                          \
    COUNTER(scalar_cycles_per_step, "NON_cycles_per_step")                                                       \
    /* The core clock measured during each phase, cycles per second (the run's                                   \
       estimate for a phase that carries none; docs/clock.md). */                                                \
    COUNTER(packed_hz, "SSE_hz")                                                                                 \
    COUNTER(scalar_hz, "NON_hz")                                                                                 \
    /* Core cycles per element operation of each phase, where the clock is known. */                             \
    COUNTER(packed_cycles_per_element, "SSE_cycles_per_element")                                                 \
    COUNTER(scalar_cycles_per_element, "NON_cycles_per_element")                                                 \
    /* The scalar phase's cycles per element over the packed phase's: the speedup                                \
       in cycles, beside the speedup in time. A wider form's is its over_128_cycles                              \
       times the row's own median speedup_cycles at that size (docs/widths.md). */                               \
    COUNTER(speedup_cycles, "speedup_cycles")                                                                    \
    /* A row on several threads at once (ROW/elements:N/threads:T) carries the                                   \
       rates above as aggregates (threads x 10^8 over the phase's time from the                                  \
       threads' common start to the last end), and these: each phase's aggregate                                 \
       rate over one thread's in the same run, and the number of threads (each on a                              \
       core of its own; "threads" is the library's own field, always 1). */                                      \
    COUNTER(threaded_packed_scaling, "SSE_scaling")                                                              \
    COUNTER(threaded_scalar_scaling, "NON_scaling")                                                              \
    COUNTER(threaded_cores, "cores")                                                                             \
    /* On threads, SSE_hz and NON_hz are the median of the clocks the threads                                    \
       measured beside their phases; these their lowest, and each phase's scaling                                \
       in cycles: one thread's cycles per element over the threads' median, times                                \
       the threads. */                                                                                           \
    COUNTER(threaded_packed_hz_lowest, "SSE_hz_lowest")                                                          \
    COUNTER(threaded_scalar_hz_lowest, "NON_hz_lowest")                                                          \
    COUNTER(threaded_packed_scaling_cycles, "SSE_scaling_cycles")                                                \
    COUNTER(threaded_scalar_scaling_cycles, "NON_scaling_cycles")                                                \
    /* The total size in bytes of the row's buffers at that size (one thread's). */                              \
    COUNTER(working_set, "working_set")                                                                          \
                                                                                                                 \
    /* A wider form's benchmark (ROW/bits:256/elements:N) carries speedup (its                                   \
       over_128 times the row's own median speedup at that size), speedup_cycles                                 \
       (the same in cycles), working_set, and these, none of the above.                                          \
                                                                                                                 \
       10^8 over the wide packed phase's seconds. */                                                             \
    COUNTER(wide_packed_rate, "packed")                                                                          \
    /* The wide packed rate over the 128-bit packed rate measured beside it. */                                  \
    COUNTER(over_128, "over_128")                                                                                \
    /* Bytes of the row's buffers read and written per second in the wide packed phase. */                       \
    COUNTER(wide_packed_bytes_per_second, "packed_bytes_per_second")                                             \
    /* Core cycles per wide block, where the core's clock is known. */                                           \
    COUNTER(wide_packed_cycles_per_block, "packed_cycles_per_block")                                             \
    /* A wider form on several threads at once (ROW/bits:512/elements:N/threads:T)                               \
       carries packed, over_128 (over the 128-bit packed phase on the same threads),                             \
       speedup (over the row's scalar phase on as many threads), packed_bytes_per_second                         \
       as aggregates, working_set, cores, and the aggregate packed rate over the                                 \
       form's one-thread rate in the same run. */                                                                \
    COUNTER(threaded_wide_packed_scaling, "packed_scaling")                                                      \
    /* The clock measured during the wide packed phase, and its cycles per element. */                           \
    COUNTER(wide_packed_hz, "packed_hz")                                                                         \
    COUNTER(wide_packed_cycles_per_element, "packed_cycles_per_element")                                         \
    /* The 128-bit packed phase's cycles per element over the wide phase's, both of                              \
       the same repetition: over_128 in cycles. */                                                               \
    COUNTER(wide_over_128_cycles, "over_128_cycles")                                                             \
                                                                                                                 \
    /* A compiled form's benchmark (ROW/compiled/bits:W/elements:N: the row's                                    \
       scalar loop as the compiler vectorises it at that width) carries                                          \
       working_set and these, none of the above.                                                                 \
                                                                                                                 \
       10^8 over the compiled phase's seconds. */                                                                \
    COUNTER(compiled_rate, "compiled")                                                                           \
    /* What the compiler gives over scalar code: the hand-written speedup at that                                \
       width and size in the run (the row's median speedup at 128 bits, the wider                                \
       form's median speedup above) over packed_over_compiled, so that the two                                   \
       multiply to it in every repetition; where no hand-written form of that width                              \
       runs at that size, the compiled rate over the 128-bit packed rate measured                                \
       beside it, times the row's median speedup. */                                                             \
    COUNTER(compiled_speedup, "compiled_speedup")                                                                \
    /* The hand-written packed rate at that width, measured beside it, over the                                  \
       compiled rate: what writing the loop by hand adds. */                                                     \
    COUNTER(packed_over_compiled, "packed_over_compiled")                                                        \
    /* The core's clock during the compiled phase, and its cycles per element. */                                \
    COUNTER(compiled_hz, "compiled_hz")                                                                          \
    COUNTER(compiled_cycles_per_element, "compiled_cycles_per_element")

namespace simdspeed::counter {

#define SIMDSPEED_COUNTER_CONSTANT(identifier, name) inline constexpr const char* identifier = name;
SIMDSPEED_COUNTERS(SIMDSPEED_COUNTER_CONSTANT)
#undef SIMDSPEED_COUNTER_CONSTANT

// A counter of the table: its identifier ("packed_rate") and its name ("SSE").
struct Named {
    const char* identifier;
    const char* name;
};

// Every counter of the table, in its order.
#define SIMDSPEED_COUNTER_NAMED(identifier, name) Named{#identifier, name},
inline constexpr Named ALL[] = {SIMDSPEED_COUNTERS(SIMDSPEED_COUNTER_NAMED)};
#undef SIMDSPEED_COUNTER_NAMED

}  // namespace simdspeed::counter
