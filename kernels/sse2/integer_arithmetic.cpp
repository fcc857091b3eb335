/*
 * Binds the wrapping add, wrapping subtract and widening multiply rows to plain functions, each
 * handing its arguments unchanged to run_kernel.
 */
#include "kernels/sse2/integer_arithmetic.h"

#include "kernels/kernels.h"

namespace simdspeed {

void bench_paddq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Paddq>(n, simd, scalar); }
void bench_psubq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Psubq>(n, simd, scalar); }
void bench_pmuludq(std::uint64_t n, double& simd, double& scalar) { run_kernel<Pmuludq>(n, simd, scalar); }

}  // namespace simdspeed
