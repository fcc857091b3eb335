#pragma once

// The kernels of every row, each with the BenchmarkKernel contract.

#include "harness/benchmark_kernel.h"

namespace simdspeed {

// SSE: packed single-precision arithmetic.
BenchmarkKernel bench_addps;
BenchmarkKernel bench_subps;
BenchmarkKernel bench_mulps;
BenchmarkKernel bench_divps;

}  // namespace simdspeed
