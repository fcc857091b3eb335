#pragma once

// The counters that simdspeed-stats reports for each row and size, by the names
// its JSON and console table carry them. simdspeed-inspect reads them by these
// names and tools/simdspeed-chart.py by its own copies of them, which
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
// The total size in bytes of the row's buffers at that size.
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

}  // namespace simdspeed::counter
