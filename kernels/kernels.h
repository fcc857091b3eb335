#pragma once

// The kernels of every row, each with the BenchmarkKernel contract.

#include "harness/benchmark_kernel.h"

namespace simdspeed {

// SSE: packed single-precision arithmetic.
BenchmarkKernel bench_addps;
BenchmarkKernel bench_subps;
BenchmarkKernel bench_mulps;
BenchmarkKernel bench_divps;

// SSE: packed single-precision reciprocal and square root; sum of absolute differences.
BenchmarkKernel bench_rcpps;
BenchmarkKernel bench_rsqrtps;
BenchmarkKernel bench_sqrtps;
BenchmarkKernel bench_psadbw;

// SSE: packed bitwise logic.
BenchmarkKernel bench_andnps;
BenchmarkKernel bench_andps;
BenchmarkKernel bench_orps;
BenchmarkKernel bench_xorps;

}  // namespace simdspeed
