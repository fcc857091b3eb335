#pragma once

// Packed single-precision arithmetic: A[i] op= B[i], four elements per packed
// step, one element per scalar step.

#include <xmmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

struct Addps : RowShape<float, 2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(addps, _mm_add_ps)
    static void scalar_step(float* a, const float* b) { *a = *a + *b; }
};

struct Subps : RowShape<float, 2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(subps, _mm_sub_ps)
    static void scalar_step(float* a, const float* b) { *a = *a - *b; }
};

struct Mulps : RowShape<float, 2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(mulps, _mm_mul_ps)
    static void scalar_step(float* a, const float* b) { *a = *a * *b; }
};

struct Divps : RowShape<float, 2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(divps, _mm_div_ps)
    static void scalar_step(float* a, const float* b) { *a = *a / *b; }
};

}  // namespace
}  // namespace simdspeed
