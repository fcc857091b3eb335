#pragma once

// Packed double-precision arithmetic: A[k] op= B[k], two elements per packed step,
// one element per scalar step.

#include <emmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/aligned_block.h"

namespace simdspeed {
namespace {

struct Addpd : RowShape<double, 2> {
    static void packed_step(double* a, const double* b) {
        store_block(a, _mm_add_pd(load_block(a), source_block(b)));
    }
    static void scalar_step(double* a, const double* b) { *a = *a + *b; }
};

struct Subpd : RowShape<double, 2> {
    static void packed_step(double* a, const double* b) {
        store_block(a, _mm_sub_pd(load_block(a), source_block(b)));
    }
    static void scalar_step(double* a, const double* b) { *a = *a - *b; }
};

struct Mulpd : RowShape<double, 2> {
    static void packed_step(double* a, const double* b) {
        store_block(a, _mm_mul_pd(load_block(a), source_block(b)));
    }
    static void scalar_step(double* a, const double* b) { *a = *a * *b; }
};

struct Divpd : RowShape<double, 2> {
    static void packed_step(double* a, const double* b) {
        store_block(a, _mm_div_pd(load_block(a), source_block(b)));
    }
    static void scalar_step(double* a, const double* b) { *a = *a / *b; }
};

}  // namespace
}  // namespace simdspeed
