/*
 * Each row type pairs a packed pass, generated by a macro, with a scalar_step that applies the
 * same operation to one element; both write their result over A and leave B unchanged.
 */
#pragma once

// Packed single-precision arithmetic: A[i] op= B[i], four elements per packed
// step, one element per scalar step.

#include <xmmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

struct Addps : RowShape<float, 2, Extension::sse> {
    SIMDSPEED_PACKED_TWO_BUFFERS(addps, _mm_add_ps)
    static void scalar_step(float* a, const float* b) { *a = *a + *b; }
    // One step makes one addition, reads *a and *b and writes *a, hence the counts 1, 2 and 1;
    // they must follow any change to scalar_step.
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^addss ").work("addss").step(operations(1), reads(2), writes(1));
};

// Operand order matters, unlike in Addps: B is subtracted from A in both phases.
struct Subps : RowShape<float, 2, Extension::sse> {
    SIMDSPEED_PACKED_TWO_BUFFERS(subps, _mm_sub_ps)
    static void scalar_step(float* a, const float* b) { *a = *a - *b; }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^subss ").work("subss").step(operations(1), reads(2), writes(1));
};

struct Mulps : RowShape<float, 2, Extension::sse> {
    SIMDSPEED_PACKED_TWO_BUFFERS(mulps, _mm_mul_ps)
    static void scalar_step(float* a, const float* b) { *a = *a * *b; }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^mulss ").work("mulss").step(operations(1), reads(2), writes(1));
};

// A is the dividend and B the divisor in both phases.
struct Divps : RowShape<float, 2, Extension::sse> {
    SIMDSPEED_PACKED_TWO_BUFFERS(divps, _mm_div_ps)
    static void scalar_step(float* a, const float* b) { *a = *a / *b; }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^divss ").work("divss").step(operations(1), reads(2), writes(1));
};

}  // namespace
}  // namespace simdspeed
