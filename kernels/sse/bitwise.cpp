/*
 * Binds each bitwise row to a callable kernel through run_kernel, so a row's packed pass and
 * scalar step are selected by the template argument alone.
 */
#include "kernels/sse/bitwise.h"

#include "kernels/kernels.h"

namespace simdspeed {

void bench_andnps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Andnps>(n, simd, scalar); }
void bench_andps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Andps>(n, simd, scalar); }
void bench_orps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Orps>(n, simd, scalar); }
void bench_xorps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Xorps>(n, simd, scalar); }

}  // namespace simdspeed
