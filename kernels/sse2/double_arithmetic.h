#pragma once

// Packed double-precision arithmetic: A[k] op= B[k], two elements per packed step,
// one element per scalar step.

#include <emmintrin.h>

#include "harness/kernel_skeleton.h"

namespace simdspeed {

struct Addpd : RowShape<double, 2> {
    static void packed_step(double* a, const double* b) {
        _mm_store_pd(a, _mm_add_pd(_mm_load_pd(a), _mm_load_pd(b)));
    }
    static void scalar_step(double* a, const double* b) { *a = *a + *b; }
};

struct Subpd : RowShape<double, 2> {
    static void packed_step(double* a, const double* b) {
        _mm_store_pd(a, _mm_sub_pd(_mm_load_pd(a), _mm_load_pd(b)));
    }
    static void scalar_step(double* a, const double* b) { *a = *a - *b; }
};

struct Mulpd : RowShape<double, 2> {
    static void packed_step(double* a, const double* b) {
        _mm_store_pd(a, _mm_mul_pd(_mm_load_pd(a), _mm_load_pd(b)));
    }
    static void scalar_step(double* a, const double* b) { *a = *a * *b; }
};

struct Divpd : RowShape<double, 2> {
    static void packed_step(double* a, const double* b) {
        _mm_store_pd(a, _mm_div_pd(_mm_load_pd(a), _mm_load_pd(b)));
    }
    static void scalar_step(double* a, const double* b) { *a = *a / *b; }
};

}  // namespace simdspeed
