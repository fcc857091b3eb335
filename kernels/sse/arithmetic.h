#pragma once

// Packed single-precision arithmetic: A[i] op= B[i], four elements per packed
// step, one element per scalar step.

#include <xmmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/aligned_block.h"

namespace simdspeed {
namespace {

struct Addps : RowShape<float, 2> {
    static void packed_step(float* a, const float* b) {
        store_block(a, _mm_add_ps(load_block(a), source_block(b)));
    }
    static void scalar_step(float* a, const float* b) { *a = *a + *b; }
};

struct Subps : RowShape<float, 2> {
    static void packed_step(float* a, const float* b) {
        store_block(a, _mm_sub_ps(load_block(a), source_block(b)));
    }
    static void scalar_step(float* a, const float* b) { *a = *a - *b; }
};

struct Mulps : RowShape<float, 2> {
    static void packed_step(float* a, const float* b) {
        store_block(a, _mm_mul_ps(load_block(a), source_block(b)));
    }
    static void scalar_step(float* a, const float* b) { *a = *a * *b; }
};

struct Divps : RowShape<float, 2> {
    static void packed_step(float* a, const float* b) {
        store_block(a, _mm_div_ps(load_block(a), source_block(b)));
    }
    static void scalar_step(float* a, const float* b) { *a = *a / *b; }
};

}  // namespace
}  // namespace simdspeed
