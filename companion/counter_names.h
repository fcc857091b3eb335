#pragma once

// The counters that simdspeed-stats reports for each row and size, by the names
// its JSON and console table carry them. simdspeed-inspect reads them by these
// names and chart/simdspeed-chart.py by its own copies of them, which
// tests/chart_test.py checks against this file. Renaming one leaves the files of
// earlier runs without it.

namespace simdspeed::counter {

// The report line's SSE=: 10^8 over the packed phase's seconds.
inline constexpr const char* packed_rate = "SSE";
// The report line's NON=: 10^8 over the scalar phase's seconds.
inline constexpr const char* scalar_rate = "NON";
// The packed rate over the scalar rate, the report line's first figure.
inline constexpr const char* speedup = "speedup";
// Bytes of the row's buffers read and written per second in the packed phase.
inline constexpr const char* packed_bytes_per_second = "SSE_bytes_per_second";
// Bytes of the row's buffers read and written per second in the scalar phase.
inline constexpr const char* scalar_bytes_per_second = "NON_bytes_per_second";
// Core cycles per packed block, where the core's clock is known.
inline constexpr const char* packed_cycles_per_block = "SSE_cycles_per_block";
// Core cycles per scalar step, where the core's clock is known.
inline constexpr const char* scalar_cycles_per_step = "NON_cycles_per_step";
// A row on several threads at once (ROW/elements:N/threads:T) carries the
// rates above as aggregates (threads x 10^8 over the phase's time from the
// threads' common start to the last end), and these: each phase's aggregate
// rate over one thread's in the same run, and the number of threads (each on a
// core of its own; "threads" is the library's own field, always 1).
inline constexpr const char* threaded_packed_scaling = "SSE_scaling";
inline constexpr const char* threaded_scalar_scaling = "NON_scaling";
inline constexpr const char* threaded_cores = "cores";
// The total size in bytes of the row's buffers at that size (one thread's).
inline constexpr const char* working_set = "working_set";

// A wider form's benchmark (ROW/bits:256/elements:N) carries speedup, its packed
// rate over the row's scalar rate, working_set, and these, none of the above.
//
// 10^8 over the wide packed phase's seconds.
inline constexpr const char* wide_packed_rate = "packed";
// The wide packed rate over the 128-bit packed rate measured beside it.
inline constexpr const char* over_128 = "over_128";
// Bytes of the row's buffers read and written per second in the wide packed phase.
inline constexpr const char* wide_packed_bytes_per_second = "packed_bytes_per_second";
// Core cycles per wide block, where the core's clock is known.
inline constexpr const char* wide_packed_cycles_per_block = "packed_cycles_per_block";

// A compiled form's benchmark (ROW/compiled/bits:W/elements:N: the row's
// scalar loop as the compiler vectorises it at that width) carries
// working_set and these, none of the above.
//
// 10^8 over the compiled phase's seconds.
inline constexpr const char* compiled_rate = "compiled";
// What the compiler gives over scalar code: the compiled rate over the 128-bit
// packed rate measured beside it, times the row's 128-bit speedup at that size.
inline constexpr const char* compiled_speedup = "compiled_speedup";
// The hand-written packed rate at that width, measured beside it, over the
// compiled rate: what writing the loop by hand adds.
inline constexpr const char* packed_over_compiled = "packed_over_compiled";
// The core's clock during the compiled phase, and its cycles per element.
inline constexpr const char* compiled_hz = "compiled_hz";
inline constexpr const char* compiled_cycles_per_element = "compiled_cycles_per_element";

}  // namespace simdspeed::counter
