#pragma once

#include <ostream>

namespace simdspeed {

// Writes a newline character, then flushes.
void end_line(std::wostream& out);

// Writes one row's line: label, speedup, " (SSE=", packed rate, ", NON=",
// scalar rate, ")", in the stream's default number format; then ends the line.
void report_result(std::wostream& out, const wchar_t* label, double simd_seconds,
                   double scalar_seconds);

}  // namespace simdspeed
