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

struct Paddq : RowShape<std::uint64_t, 2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(paddq, _mm_add_epi64)
    static void scalar_step(std::uint64_t* a, const std::uint64_t* b) { *a = *a + *b; }
};

struct Psubq : RowShape<std::uint64_t, 2> {
    SIMDSPEED_PACKED_TWO_BUFFERS(psubq, _mm_sub_epi64)
    static void scalar_step(std::uint64_t* a, const std::uint64_t* b) { *a = *a - *b; }
};

// Elements are unsigned 32-bit words. PMULUDQ multiplies elements k and k+2 of a
// block into two 64-bit products that overwrite the whole block. The scalar step
// at k multiplies elements k and k+2 too, keeping the low 32 bits of each product,
// so from index 2 on every element is multiplied twice per pass.
struct Pmuludq : RowShape<std::uint32_t, 2> {
    // The last two steps would reach elements element_count and element_count + 1,
    // which lie outside both buffers: there the second multiplication is left out.
    static constexpr std::uint64_t bounded_scalar_steps = 2;

    SIMDSPEED_PACKED_TWO_BUFFERS(pmuludq, _mm_mul_epu32)

    // Each product is formed at 64-bit width from the elements widened without
    // sign; only its low 32 bits are stored.
    static void multiply(std::uint32_t* a, const std::uint32_t* b) {
        std::uint64_t product = static_cast<std::uint64_t>(*a) * static_cast<std::uint64_t>(*b);
        hide_value(product);
        *a = static_cast<std::uint32_t>(product);
    }

    // The first product is stored before the second multiplication reads A[k+2]:
    // the barrier keeps every compiler to this order.
    static void scalar_step(std::uint32_t* a, const std::uint32_t* b) {
        multiply(a, b);
        compiler_barrier();
        multiply(a + 2, b + 2);
    }
    static void bounded_scalar_step(std::uint32_t* a, const std::uint32_t* b) { multiply(a, b); }
};

}  // namespace
}  // namespace simdspeed
