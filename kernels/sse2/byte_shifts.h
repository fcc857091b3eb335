#pragma once

// Whole-register byte shifts by 7 bytes, on one buffer of unsigned 32-bit words.

#include <cstdint>

#include <emmintrin.h>

#include "harness/compiler_barrier.h"
#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

constexpr int SHIFT_BYTES = 7;

// A word the optimiser may not see into. Without it, it would turn a shift by 24
// into a byte load, or two shifts and their OR into one double-precision shift
// (shld/shrd): with it, the routines below make exactly their shifts and ORs on
// whole 32-bit words, whichever compiler builds them.
inline std::uint32_t opaque(std::uint32_t word) {
    hide_value(word);
    return word;
}

// Shifts the 128-bit value whose most significant word is w0 and least
// significant word is w3 (the block's words in address order) left by
// (8 * byte_count) mod 32 bits, one word at a time, each combined with the next
// one before that one changes. No shift is by 32 bits or more. Each word is read
// once, and each store is made before the next word is read: the barriers keep
// every compiler to this one order of loads and stores.
inline void shift_words_left_bytes(std::uint32_t* block, std::int32_t byte_count) {
    const std::uint32_t left = (8u * static_cast<std::uint32_t>(byte_count)) % 32u;
    const std::uint32_t right = (32u - left) % 32u;
    const std::uint32_t w0 = opaque(block[0]);
    const std::uint32_t w1 = opaque(block[1]);
    block[0] = opaque(w0 << left) | opaque(w1 >> right);
    compiler_barrier();
    const std::uint32_t w2 = opaque(block[2]);
    block[1] = opaque(w1 << left) | opaque(w2 >> right);
    compiler_barrier();
    const std::uint32_t w3 = opaque(block[3]);
    block[2] = opaque(w2 << left) | opaque(w3 >> right);
    compiler_barrier();
    block[3] = w3 << left;
}

// The mirror image: the same value shifted right, bits moving towards w3. It
// works from w3 back to w0, so each word is combined with its neighbour before
// that neighbour changes.
inline void shift_words_right_bytes(std::uint32_t* block, std::int32_t byte_count) {
    const std::uint32_t right = (8u * static_cast<std::uint32_t>(byte_count)) % 32u;
    const std::uint32_t left = (32u - right) % 32u;
    const std::uint32_t w3 = opaque(block[3]);
    const std::uint32_t w2 = opaque(block[2]);
    block[3] = opaque(w3 >> right) | opaque(w2 << left);
    compiler_barrier();
    const std::uint32_t w1 = opaque(block[1]);
    block[2] = opaque(w2 >> right) | opaque(w1 << left);
    compiler_barrier();
    const std::uint32_t w0 = opaque(block[0]);
    block[1] = opaque(w1 >> right) | opaque(w0 << left);
    compiler_barrier();
    block[0] = w0 >> right;
}

// One block per step in both phases.
struct ByteShiftRow : RowShape<std::uint32_t, 1> {
    static constexpr std::uint64_t scalar_stride = 4;
};

struct Pslldq : ByteShiftRow {
    SIMDSPEED_PACKED_IMMEDIATE(pslldq, _mm_slli_si128, SHIFT_BYTES)
    static void scalar_step(std::uint32_t* a) { shift_words_left_bytes(a, SHIFT_BYTES); }
};

struct Psrldq : ByteShiftRow {
    SIMDSPEED_PACKED_IMMEDIATE(psrldq, _mm_srli_si128, SHIFT_BYTES)
    static void scalar_step(std::uint32_t* a) { shift_words_right_bytes(a, SHIFT_BYTES); }
};

}  // namespace
}  // namespace simdspeed
