/*
 * Turns the seconds of a row's two phases into rates and writes them as one report line, with the
 * arithmetic in rates_of kept apart from the output.
 */
#include "driver/report.h"

#include "harness/benchmark_kernel.h"

namespace simdspeed {

void end_line(std::wostream& out) { out << L'\n' << std::flush; }

RowRates rates_of(double simd_seconds, double scalar_seconds) {
    RowRates rates{};
    // With 10^8 operations, 0.05 s against 0.2 s gives rates of 2e9 and 5e8, a speedup of 4.
    rates.simd_rate = OPERATIONS_PER_PHASE / simd_seconds;
    rates.scalar_rate = OPERATIONS_PER_PHASE / scalar_seconds;
    rates.speedup = rates.simd_rate / rates.scalar_rate;  // the quotient of the rates
    return rates;
}

void report_result(std::wostream& out, const wchar_t* label, double simd_seconds,
                   double scalar_seconds) {
    const RowRates rates = rates_of(simd_seconds, scalar_seconds);
    out << label << rates.speedup << L" (SSE=" << rates.simd_rate << L", NON=" << rates.scalar_rate << L")";
    end_line(out);
}

}  // namespace simdspeed
