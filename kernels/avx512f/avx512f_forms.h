#pragma once

// The 512-bit forms of the rows that AVX-512F has, the floating-point arithmetic, the
// reciprocal and square root, and the 64-bit integer arithmetic.
// Each is a form of a row of the report: its buffers and data, its instruction
// at 512 bits (harness/kernel_skeleton.h's FormShape), in the one minimal loop
// of kernels/packed_loop.h, which ends with VZEROUPPER.
//
// RCPPS and RSQRTPS have no 512-bit form of their own: VRCP14PS and VRSQRT14PS
// stand in, whose approximations (a relative error below 2^-14) are not the
// 128-bit ones (below 1.5 x 2^-12), so their figures are of another result.

#include <immintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"
#include "kernels/sse/arithmetic.h"
#include "kernels/sse/reciprocal_sqrt.h"
#include "kernels/sse2/double_arithmetic.h"
#include "kernels/sse2/integer_arithmetic.h"

namespace simdspeed {
namespace {

struct Vaddps512 : FormShape<Addps, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vaddps, _mm512_add_ps)
};

struct Vsubps512 : FormShape<Subps, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vsubps, _mm512_sub_ps)
};

struct Vmulps512 : FormShape<Mulps, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vmulps, _mm512_mul_ps)
};

struct Vdivps512 : FormShape<Divps, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vdivps, _mm512_div_ps)
};

struct Vrcp14ps512 : FormShape<Rcpps, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_FROM_MEMORY(vrcp14ps, _mm512_rcp14_ps)
};

struct Vrsqrt14ps512 : FormShape<Rsqrtps, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_FROM_MEMORY(vrsqrt14ps, _mm512_rsqrt14_ps)
};

struct Vsqrtps512 : FormShape<Sqrtps, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_FROM_MEMORY(vsqrtps, _mm512_sqrt_ps)
};

struct Vaddpd512 : FormShape<Addpd, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vaddpd, _mm512_add_pd)
};

struct Vsubpd512 : FormShape<Subpd, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vsubpd, _mm512_sub_pd)
};

struct Vmulpd512 : FormShape<Mulpd, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vmulpd, _mm512_mul_pd)
};

struct Vdivpd512 : FormShape<Divpd, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vdivpd, _mm512_div_pd)
};

struct Vpaddq512 : FormShape<Paddq, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vpaddq, _mm512_add_epi64)
};

struct Vpsubq512 : FormShape<Psubq, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vpsubq, _mm512_sub_epi64)
};

struct Vpmuludq512 : FormShape<Pmuludq, Zmm, Extension::avx512f> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vpmuludq, _mm512_mul_epu32)
};

}  // namespace
}  // namespace simdspeed
