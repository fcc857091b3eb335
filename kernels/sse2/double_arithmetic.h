/*
 * Describes four rows, each pairing an SSE2 packed intrinsic with the one-element update that does
 * the same arithmetic, plus the instruction that update's machine code must show. The unnamed
 * namespace gives every unit that includes the rows its own types.
 */
#pragma once

// Packed double-precision arithmetic: A[k] op= B[k], two elements per packed step,
// one element per scalar step.

#include <emmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

struct Addpd : RowShape<double, 2, Extension::sse2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(addpd, _mm_add_pd)
    static void scalar_step(double* a, const double* b) { *a = *a + *b; }
    // The two reads are A's and B's elements, the write is A's.
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^addsd ").work("addsd").step(operations(1), reads(2), writes(1));
};

struct Subpd : RowShape<double, 2, Extension::sse2> {
    // Operand order counts: A is on the left, so 6 and 2 leave 4, not -4.
    SIMDSPEED_PACKED_TWO_BUFFERS(subpd, _mm_sub_pd)
    static void scalar_step(double* a, const double* b) { *a = *a - *b; }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^subsd ").work("subsd").step(operations(1), reads(2), writes(1));
};

struct Mulpd : RowShape<double, 2, Extension::sse2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(mulpd, _mm_mul_pd)
    static void scalar_step(double* a, const double* b) { *a = *a * *b; }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^mulsd ").work("mulsd").step(operations(1), reads(2), writes(1));
};

struct Divpd : RowShape<double, 2, Extension::sse2> {
    // As with subtraction, A is the left operand: the dividend.
    SIMDSPEED_PACKED_TWO_BUFFERS(divpd, _mm_div_pd)
    static void scalar_step(double* a, const double* b) { *a = *a / *b; }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^divsd ").work("divsd").step(operations(1), reads(2), writes(1));
};

}  // namespace
}  // namespace simdspeed
