/*
 * Instantiates run_kernel once for each packed-double row; the functions only select the row type
 * and pass the count and both result references through.
 */
#include "kernels/sse2/double_arithmetic.h"

#include "kernels/kernels.h"

namespace simdspeed {

void bench_addpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Addpd>(n, simd, scalar); }
void bench_subpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Subpd>(n, simd, scalar); }
void bench_mulpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Mulpd>(n, simd, scalar); }
void bench_divpd(std::uint64_t n, double& simd, double& scalar) { run_kernel<Divpd>(n, simd, scalar); }

}  // namespace simdspeed
