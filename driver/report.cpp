#include "driver/report.h"

#include "harness/benchmark_kernel.h"

namespace simdspeed {

void end_line(std::wostream& out) { out << L'\n' << std::flush; }

void report_result(std::wostream& out, const wchar_t* label, double simd_seconds,
                   double scalar_seconds) {
    const double simd_rate = OPERATIONS_PER_PHASE / simd_seconds;
    const double scalar_rate = OPERATIONS_PER_PHASE / scalar_seconds;
    const double speedup = simd_rate / scalar_rate;
    out << label << speedup << L" (SSE=" << simd_rate << L", NON=" << scalar_rate << L")";
    end_line(out);
}

}  // namespace simdspeed
