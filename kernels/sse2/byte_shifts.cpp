/*
 * Makes the two byte-shift rows callable; their shift count is fixed in the row types, not passed.
 */
#include "kernels/sse2/byte_shifts.h"

#include "kernels/kernels.h"

namespace simdspeed {

void bench_pslldq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Pslldq>(n, simd, scalar); }
void bench_psrldq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Psrldq>(n, simd, scalar); }

}  // namespace simdspeed
