#pragma once

// The 512-bit forms of the byte rows, AVX-512BW.
// Each is a form of a row of the report: its buffers and data, its instruction
// at 512 bits (harness/kernel_skeleton.h's FormShape), in the one minimal loop
// of kernels/packed_loop.h, which ends with VZEROUPPER.

#include <immintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"
#include "kernels/sse/sum_of_absolute_differences.h"
#include "kernels/sse2/byte_shifts.h"

namespace simdspeed {
namespace {

struct Vpsadbw512 : FormShape<Psadbw, Zmm, Extension::avx512bw> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vpsadbw, _mm512_sad_epu8)
};

struct Vpslldq512 : FormShape<Pslldq, Zmm, Extension::avx512bw> {
    SIMDSPEED_PACKED_IMMEDIATE(vpslldq, _mm512_bslli_epi128, SHIFT_BYTES)
};

struct Vpsrldq512 : FormShape<Psrldq, Zmm, Extension::avx512bw> {
    SIMDSPEED_PACKED_IMMEDIATE(vpsrldq, _mm512_bsrli_epi128, SHIFT_BYTES)
};

}  // namespace
}  // namespace simdspeed
