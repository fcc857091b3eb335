#pragma once

// Packed bitwise logic: A = A op B over 16-byte blocks in the packed phase and
// over 64-bit words (two elements) in the scalar phase.

#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

struct BitwiseRow : RowShape<float, 2, Extension::sse> {
    static constexpr std::uint64_t scalar_stride = 2;  // one 64-bit word

    static std::uint64_t load_word(const float* p) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        return word;
    }
    static void store_word(float* p, std::uint64_t word) { std::memcpy(p, &word, sizeof(word)); }
};

// The complement falls on A, the buffer that receives the result, in both phases.
struct Andnps : BitwiseRow {
    SIMDSPEED_PACKED_TWO_BUFFERS(andnps, _mm_andnot_ps)
    static void scalar_step(float* a, const float* b) { store_word(a, ~load_word(a) & load_word(b)); }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^not{work64}", "^and{work64}").work("not and").step(operations(2), reads(2), writes(1));
};

struct Andps : BitwiseRow {
    SIMDSPEED_PACKED_TWO_BUFFERS(andps, _mm_and_ps)
    static void scalar_step(float* a, const float* b) { store_word(a, load_word(a) & load_word(b)); }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^and{work64}").work("and").step(operations(1), reads(2), writes(1));
};

struct Orps : BitwiseRow {
    SIMDSPEED_PACKED_TWO_BUFFERS(orps, _mm_or_ps)
    static void scalar_step(float* a, const float* b) { store_word(a, load_word(a) | load_word(b)); }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^or{work64}").work("or").step(operations(1), reads(2), writes(1));
};

struct Xorps : BitwiseRow {
    SIMDSPEED_PACKED_TWO_BUFFERS(xorps, _mm_xor_ps)
    static void scalar_step(float* a, const float* b) { store_word(a, load_word(a) ^ load_word(b)); }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^xor{work64}").work("xor").step(operations(1), reads(2), writes(1));
};

}  // namespace
}  // namespace simdspeed
