/*
 * Gives each packed float arithmetic row an ordinary function that instantiates the shared
 * run_kernel template with the row's type and passes its arguments straight through.
 */
#include "kernels/sse/arithmetic.h"

#include "kernels/kernels.h"

namespace simdspeed {

void bench_addps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Addps>(n, simd, scalar); }
void bench_subps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Subps>(n, simd, scalar); }
void bench_mulps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Mulps>(n, simd, scalar); }
void bench_divps(std::uint64_t n, double& simd, double& scalar) { run_kernel<Divps>(n, simd, scalar); }

}  // namespace simdspeed
