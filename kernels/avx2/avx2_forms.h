#pragma once

// The 256-bit forms of the integer rows, AVX2.
// Each is a form of a row of the report: its buffers and data, its instruction
// at 256 bits (harness/kernel_skeleton.h's FormShape), in the one minimal loop
// of kernels/packed_loop.h, which ends with VZEROUPPER.

#include <immintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"
#include "kernels/sse/sum_of_absolute_differences.h"
#include "kernels/sse2/byte_shifts.h"
#include "kernels/sse2/integer_arithmetic.h"

namespace simdspeed {
namespace {

struct Vpsadbw256 : FormShape<Psadbw, Ymm, Extension::avx2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vpsadbw, _mm256_sad_epu8)
};

struct Vpaddq256 : FormShape<Paddq, Ymm, Extension::avx2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vpaddq, _mm256_add_epi64)
};

struct Vpsubq256 : FormShape<Psubq, Ymm, Extension::avx2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vpsubq, _mm256_sub_epi64)
};

struct Vpmuludq256 : FormShape<Pmuludq, Ymm, Extension::avx2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vpmuludq, _mm256_mul_epu32)
};

struct Vpslldq256 : FormShape<Pslldq, Ymm, Extension::avx2> {
    SIMDSPEED_PACKED_IMMEDIATE(vpslldq, _mm256_bslli_epi128, SHIFT_BYTES)
};

struct Vpsrldq256 : FormShape<Psrldq, Ymm, Extension::avx2> {
    SIMDSPEED_PACKED_IMMEDIATE(vpsrldq, _mm256_bsrli_epi128, SHIFT_BYTES)
};

}  // namespace
}  // namespace simdspeed
