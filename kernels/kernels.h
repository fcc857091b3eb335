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

// SSE2: packed double-precision arithmetic.
BenchmarkKernel bench_addpd;
BenchmarkKernel bench_subpd;
BenchmarkKernel bench_mulpd;
BenchmarkKernel bench_divpd;

// SSE2: packed 64-bit integer arithmetic.
BenchmarkKernel bench_paddq;
BenchmarkKernel bench_psubq;
BenchmarkKernel bench_pmuludq;

// SSE2: whole-register byte shifts.
BenchmarkKernel bench_pslldq;
BenchmarkKernel bench_psrldq;

// SSE3: horizontal add and subtract.
BenchmarkKernel bench_haddps;
BenchmarkKernel bench_hsubps;
BenchmarkKernel bench_haddpd;
BenchmarkKernel bench_hsubpd;

}  // namespace simdspeed
