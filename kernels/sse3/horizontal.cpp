/*
 * Binds the four horizontal rows to plain functions: the template argument fixes the element type
 * and operation, and the arguments pass through to run_kernel unchanged.
 */
#include "kernels/sse3/horizontal.h"

#include "kernels/kernels.h"

namespace simdspeed {

void bench_haddps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Haddps>(n, simd, scalar); }
void bench_hsubps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Hsubps>(n, simd, scalar); }
void bench_haddpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Haddpd>(n, simd, scalar); }
void bench_hsubpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Hsubpd>(n, simd, scalar); }

}  // namespace simdspeed
