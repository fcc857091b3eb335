/*
 * Defines the 256-bit AVX forms of the floating-point rows as types without code of their own
 * beyond one macro line. The base names the row, the register width and the extension; the macro
 * takes the instruction and the intrinsic for the same operation, and the two have to agree.
 * avx_group.cpp lists these types by name to make kernels of them, so a new form needs a line
 * there too.
 */
#pragma once

// The 256-bit forms of the floating-point rows, AVX.
// Each is a form of a row of the report: its buffers and data, its instruction
// at 256 bits (harness/kernel_skeleton.h's FormShape), in the one minimal loop
// of kernels/packed_loop.h, which ends with VZEROUPPER.

#include <immintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"
#include "kernels/sse/arithmetic.h"
#include "kernels/sse/bitwise.h"
#include "kernels/sse/reciprocal_sqrt.h"
#include "kernels/sse2/double_arithmetic.h"
#include "kernels/sse3/horizontal.h"

namespace simdspeed {
namespace {

struct Vaddps256 : FormShape<Addps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vaddps, _mm256_add_ps)
};

struct Vsubps256 : FormShape<Subps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vsubps, _mm256_sub_ps)
};

struct Vmulps256 : FormShape<Mulps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vmulps, _mm256_mul_ps)
};

struct Vdivps256 : FormShape<Divps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vdivps, _mm256_div_ps)
};

// An approximation, like the row's own RCPPS, not a division; this and the two roots below take a
// single operand, hence the other macro.
struct Vrcpps256 : FormShape<Rcpps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_FROM_MEMORY(vrcpps, _mm256_rcp_ps)
};

struct Vrsqrtps256 : FormShape<Rsqrtps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_FROM_MEMORY(vrsqrtps, _mm256_rsqrt_ps)
};

struct Vsqrtps256 : FormShape<Sqrtps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_FROM_MEMORY(vsqrtps, _mm256_sqrt_ps)
};

// Operand order matters here: the intrinsic inverts its first argument and ANDs the result with
// the second.
struct Vandnps256 : FormShape<Andnps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vandnps, _mm256_andnot_ps)
};

struct Vandps256 : FormShape<Andps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vandps, _mm256_and_ps)
};

struct Vorps256 : FormShape<Orps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vorps, _mm256_or_ps)
};

struct Vxorps256 : FormShape<Xorps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vxorps, _mm256_xor_ps)
};

struct Vaddpd256 : FormShape<Addpd, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vaddpd, _mm256_add_pd)
};

struct Vsubpd256 : FormShape<Subpd, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vsubpd, _mm256_sub_pd)
};

struct Vmulpd256 : FormShape<Mulpd, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vmulpd, _mm256_mul_pd)
};

struct Vdivpd256 : FormShape<Divpd, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vdivpd, _mm256_div_pd)
};

// The horizontal forms work within each 128-bit half. From a0..a7 and b0..b7 this gives a0+a1,
// a2+a3, b0+b1, b2+b3, then a4+a5, a6+a7, b4+b5, b6+b7: the same values, in the same order, as two
// HADDPS on successive blocks.
struct Vhaddps256 : FormShape<Haddps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vhaddps, _mm256_hadd_ps)
};

struct Vhsubps256 : FormShape<Hsubps, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vhsubps, _mm256_hsub_ps)
};

struct Vhaddpd256 : FormShape<Haddpd, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vhaddpd, _mm256_hadd_pd)
};

struct Vhsubpd256 : FormShape<Hsubpd, Ymm, Extension::avx> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vhsubpd, _mm256_hsub_pd)
};

}  // namespace
}  // namespace simdspeed
