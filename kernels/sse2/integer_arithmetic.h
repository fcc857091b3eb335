#pragma once

// Packed 64-bit integer arithmetic: wrapping addition and subtraction of 64-bit
// elements, and unsigned 32 x 32 -> 64-bit multiplication.

#include <cstdint>

#include <emmintrin.h>

#include "harness/compiler_barrier.h"
#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

struct Paddq : RowShape<std::uint64_t, 2, Extension::sse2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(paddq, _mm_add_epi64)
    static void scalar_step(std::uint64_t* a, const std::uint64_t* b) { *a = *a + *b; }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^add{work64}").work("add").step(operations(1), reads(2), writes(1));
};

struct Psubq : RowShape<std::uint64_t, 2, Extension::sse2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(psubq, _mm_sub_epi64)
    static void scalar_step(std::uint64_t* a, const std::uint64_t* b) { *a = *a - *b; }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^sub{work64}").work("sub").step(operations(1), reads(2), writes(1));
};

// Elements are unsigned 32-bit words. PMULUDQ multiplies elements k and k+2 of a
// block into two 64-bit products that overwrite the whole block. The scalar step
// at k multiplies elements k and k+2 too, keeping the low 32 bits of each product,
// so from index 2 on every element is multiplied twice per pass.
struct Pmuludq : RowShape<std::uint32_t, 2, Extension::sse2> {
    // The last two steps would reach elements element_count and element_count + 1,
    // which lie outside both buffers: there the second multiplication is left out.
    static constexpr std::uint64_t bounded_scalar_steps = 2;

    SIMDSPEED_PACKED_TWO_BUFFERS(pmuludq, _mm_mul_epu32)

    // Each product is formed at 64-bit width from the elements widened without
    // sign; only its low 32 bits are stored.
    static std::uint64_t product(std::uint32_t x, std::uint32_t y) {
        std::uint64_t wide = static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y);
        hide_value(wide);
        return wide;
    }
    // A's element is loaded before B's, as in scalar_step: left to themselves, g++
    // and clang++ loaded them in opposite orders.
    static void multiply(std::uint32_t* a, const std::uint32_t* b) {
        const std::uint32_t x = *a;
        compiler_barrier();
        const std::uint32_t y = *b;
        compiler_barrier();
        *a = static_cast<std::uint32_t>(product(x, y));
    }

    // Both products are formed before either is stored (A[k+2] is not A[k]). The
    // barriers keep every compiler to this one order: with the last one alone,
    // g++ and clang++ each loaded the four elements in an order of its own.
    static void scalar_step(std::uint32_t* a, const std::uint32_t* b) {
        const std::uint32_t a0 = a[0];
        compiler_barrier();
        const std::uint32_t b0 = b[0];
        compiler_barrier();
        const std::uint64_t first = product(a0, b0);
        const std::uint32_t a2 = a[2];
        compiler_barrier();
        const std::uint32_t b2 = b[2];
        compiler_barrier();
        const std::uint64_t second = product(a2, b2);
        compiler_barrier();
        a[0] = static_cast<std::uint32_t>(first);
        a[2] = static_cast<std::uint32_t>(second);
    }
    static void bounded_scalar_step(std::uint32_t* a, const std::uint32_t* b) { multiply(a, b); }
    // The compiled form (kernels/compiled/): the same two products, each the
    // low 32 bits of the unsigned 64-bit product, without the barriers. Its
    // steps overlap as the scalar ones do (the step at k+2 multiplies A[k+2]
    // again), so the loop it makes carries a dependence two elements long; its
    // results are still the scalar phase's.
    static void compiled_step(std::uint32_t* a, const std::uint32_t* b) {
        const std::uint32_t first = static_cast<std::uint32_t>(std::uint64_t{a[0]} * b[0]);
        const std::uint32_t second = static_cast<std::uint32_t>(std::uint64_t{a[2]} * b[2]);
        a[0] = first;
        a[2] = second;
    }
    static void compiled_bounded_step(std::uint32_t* a, const std::uint32_t* b) {
        a[0] = static_cast<std::uint32_t>(std::uint64_t{a[0]} * b[0]);
    }
    static constexpr ScalarCode scalar_code = ScalarCode{}
                                                  .shows("^imul{work64}")
                                                  .work("imul")
                                                  .step(operations(2), reads(4), writes(2))
                                                  .bounded_step(operations(1), reads(2), writes(1));
};

}  // namespace
}  // namespace simdspeed
