#pragma once

// The 512-bit forms of the bitwise rows, AVX-512DQ.
// Each is a form of a row of the report: its buffers and data, its instruction
// at 512 bits (harness/kernel_skeleton.h's FormShape), in the one minimal loop
// of kernels/packed_loop.h, which ends with VZEROUPPER.

#include <immintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"
#include "kernels/sse/bitwise.h"

namespace simdspeed {
namespace {

struct Vandnps512 : FormShape<Andnps, Zmm, Extension::avx512dq> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vandnps, _mm512_andnot_ps)
};

struct Vandps512 : FormShape<Andps, Zmm, Extension::avx512dq> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vandps, _mm512_and_ps)
};

struct Vorps512 : FormShape<Orps, Zmm, Extension::avx512dq> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vorps, _mm512_or_ps)
};

struct Vxorps512 : FormShape<Xorps, Zmm, Extension::avx512dq> {
    SIMDSPEED_PACKED_TWO_BUFFERS(vxorps, _mm512_xor_ps)
};

}  // namespace
}  // namespace simdspeed
