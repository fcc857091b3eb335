#pragma once

// Packed single-precision arithmetic: A[i] op= B[i], four elements per packed
// step, one element per scalar step.

#include <xmmintrin.h>

#include "harness/kernel_skeleton.h"

namespace simdspeed {

struct Addps : RowShape<float, 2> {
    static void packed_step(float* a, const float* b) {
        _mm_store_ps(a, _mm_add_ps(_mm_load_ps(a), _mm_load_ps(b)));
    }
    static void scalar_step(float* a, const float* b) { *a = *a + *b; }
};

struct Subps : RowShape<float, 2> {
    static void packed_step(float* a, const float* b) {
        _mm_store_ps(a, _mm_sub_ps(_mm_load_ps(a), _mm_load_ps(b)));
    }
    static void scalar_step(float* a, const float* b) { *a = *a - *b; }
};

struct Mulps : RowShape<float, 2> {
    static void packed_step(float* a, const float* b) {
        _mm_store_ps(a, _mm_mul_ps(_mm_load_ps(a), _mm_load_ps(b)));
    }
    static void scalar_step(float* a, const float* b) { *a = *a * *b; }
};

struct Divps : RowShape<float, 2> {
    static void packed_step(float* a, const float* b) {
        _mm_store_ps(a, _mm_div_ps(_mm_load_ps(a), _mm_load_ps(b)));
    }
    static void scalar_step(float* a, const float* b) { *a = *a / *b; }
};

}  // namespace simdspeed
