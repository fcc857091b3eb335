#pragma once

#include <ostream>

namespace simdspeed {

// A row's two rates, in element operations per second, and their quotient.
struct RowRates {
    double simd_rate;
    double scalar_rate;
    double speedup;
};

RowRates rates_of(double simd_seconds, double scalar_seconds);

// Writes a newline character, then flushes.
void end_line(std::wostream& out);

// Writes one row's line: label, speedup, " (SSE=", packed rate, ", NON=",
// scalar rate, ")", in the stream's default number format; then ends the line.
void report_result(std::wostream& out, const wchar_t* label, double simd_seconds,
                   double scalar_seconds);

}  // namespace simdspeed
