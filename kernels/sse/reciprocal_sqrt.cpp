/*
 * One run_kernel template serves both the one-buffer rows and the two-buffer row behind
 * bench_psadbw, because the buffer count is part of the row's type.
 */
#include "kernels/sse/reciprocal_sqrt.h"

#include "kernels/kernels.h"

namespace simdspeed {

void bench_rcpps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Rcpps>(n, simd, scalar); }
void bench_rsqrtps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Rsqrtps>(n, simd, scalar); }
void bench_sqrtps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Sqrtps>(n, simd, scalar); }
void bench_psadbw(std::uint64_t n, double& simd, double& scalar) { run_kernel<Psadbw>(n, simd, scalar); }

}  // namespace simdspeed
