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

// The same shifts by the rows' byte count in plain code, which the compiler
// may order and vectorise as it likes: the compiled forms' steps
// (kernels/compiled/). Each word is read before any is stored.
inline void shift_words_left_bytes_plain(std::uint32_t* block) {
    constexpr std::uint32_t left = (8u * SHIFT_BYTES) % 32u;
    constexpr std::uint32_t right = (32u - left) % 32u;
    const std::uint32_t w0 = block[0];
    const std::uint32_t w1 = block[1];
    const std::uint32_t w2 = block[2];
    const std::uint32_t w3 = block[3];
    block[0] = (w0 << left) | (w1 >> right);
    block[1] = (w1 << left) | (w2 >> right);
    block[2] = (w2 << left) | (w3 >> right);
    block[3] = w3 << left;
}

inline void shift_words_right_bytes_plain(std::uint32_t* block) {
    constexpr std::uint32_t right = (8u * SHIFT_BYTES) % 32u;
    constexpr std::uint32_t left = (32u - right) % 32u;
    const std::uint32_t w0 = block[0];
    const std::uint32_t w1 = block[1];
    const std::uint32_t w2 = block[2];
    const std::uint32_t w3 = block[3];
    block[3] = (w3 >> right) | (w2 << left);
    block[2] = (w2 >> right) | (w1 << left);
    block[1] = (w1 >> right) | (w0 << left);
    block[0] = w0 >> right;
}

#if defined(__GNUC__)

// The two routines with the rows' byte count, as the scalar steps run them: the
// same loads, shifts, ORs and stores in the same order, written out in assembly
// because the compilers, left to themselves, order and address them each their
// own way, and that moved the scalar rate by a quarter between g++ and clang++.
// Each word is read once, through the block's address with a displacement, and
// each store is made before the next word is read. The words are held in eax,
// ecx and edx, named here so that every compiler builds the same bytes: their
// encodings need no prefix, and none of them is one a function must preserve,
// so the pass saves and restores no register.
//
// Each word is shifted toward the shift's direction as soon as it is loaded,
// and its copy the other way right after the copy is made, so that every shift
// is issued as early as its word allows. On a Zen 5 a step that shifted each
// word only just before its OR ran 1.04 to 1.11 times slower than a compiler's
// loop of the same shifts and ORs, and this one runs as fast. Seven of the
// step's operations are shifts, and that core runs about three shifts a cycle
// against five ORs or additions, which is probably why a shift issued late
// costs time there.
//
// One word of either routine, `first` already shifted toward the shift's
// direction: loads the next word into `second`, shifts a copy of it the other
// way (`away`) and `second` itself toward the shift's direction (`toward`, shll
// or shrl), ORs the copy into `first` and stores `first` over its word.
#define SIMDSPEED_SHIFT_WORD(toward, away, first, second, next_offset, store_offset)  \
    "movl " #next_offset "(%[block]), %[" #second "]\n\t"                            \
    "movl %[" #second "], %[spill]\n\t"                                              \
    away " %[away], %[spill]\n\t"                                                    \
    toward " %[toward], %[" #second "]\n\t"                                          \
    "orl %[spill], %[" #first "]\n\t"                                                \
    "movl %[" #first "], " #store_offset "(%[block])\n\t"

inline void shift_block_left(std::uint32_t* block) {
    constexpr int toward = (8 * SHIFT_BYTES) % 32;  // the shifts of shift_words_left_bytes
    constexpr int away = (32 - toward) % 32;
    std::uint32_t w0;
    std::uint32_t w1;
    std::uint32_t spill;
    asm volatile("movl (%[block]), %[w0]\n\t"                          // w0
                 "shll %[toward], %[w0]\n\t"                          // w0 <<
                 SIMDSPEED_SHIFT_WORD("shll", "shrl", w0, w1, 4, 0)   // w1; w0 = w0 << | w1 >>; w1 <<
                 SIMDSPEED_SHIFT_WORD("shll", "shrl", w1, w0, 8, 4)   // w2; w1 = w1 << | w2 >>; w2 <<
                 SIMDSPEED_SHIFT_WORD("shll", "shrl", w0, w1, 12, 8)  // w3; w2 = w2 << | w3 >>; w3 <<
                 "movl %[w1], 12(%[block])"                           // w3 = w3 <<
                 : [w0] "=&a"(w0), [w1] "=&c"(w1), [spill] "=&d"(spill)
                 : [block] "r"(block), [toward] "i"(toward), [away] "i"(away)
                 : "cc", "memory");
}

inline void shift_block_right(std::uint32_t* block) {
    constexpr int toward = (8 * SHIFT_BYTES) % 32;  // the shifts of shift_words_right_bytes
    constexpr int away = (32 - toward) % 32;
    std::uint32_t w3;
    std::uint32_t w2;
    std::uint32_t spill;
    asm volatile("movl 12(%[block]), %[w3]\n\t"
                 "shrl %[toward], %[w3]\n\t"
                 SIMDSPEED_SHIFT_WORD("shrl", "shll", w3, w2, 8, 12)  // w2; w3 = w3 >> | w2 <<; w2 >>
                 SIMDSPEED_SHIFT_WORD("shrl", "shll", w2, w3, 4, 8)   // w1; w2 = w2 >> | w1 <<; w1 >>
                 SIMDSPEED_SHIFT_WORD("shrl", "shll", w3, w2, 0, 4)   // w0; w1 = w1 >> | w0 <<; w0 >>
                 "movl %[w2], (%[block])"
                 : [w3] "=&a"(w3), [w2] "=&c"(w2), [spill] "=&d"(spill)
                 : [block] "r"(block), [toward] "i"(toward), [away] "i"(away)
                 : "cc", "memory");
}

#else

inline void shift_block_left(std::uint32_t* block) { shift_words_left_bytes(block, SHIFT_BYTES); }
inline void shift_block_right(std::uint32_t* block) { shift_words_right_bytes(block, SHIFT_BYTES); }

#endif

// One block per step in both phases. The scalar routines shift 32-bit words
// one at a time: no shift of a 64-bit register and no double-precision shift.
struct ByteShiftRow : RowShape<std::uint32_t, 1, Extension::sse2> {
    static constexpr std::uint64_t scalar_stride = 4;
    static constexpr ScalarCode shifts_words(const char* toward, const char* away, const char* work) {
        return ScalarCode{}
            .shows(toward, away, "^or{work32}")
            .never_shows("^sh[lr]\\w* .*{gp64}", "^sh[lr]d")
            .work(work)
            .step(operations(10), reads(4), writes(4));
    }
};

struct Pslldq : ByteShiftRow {
    SIMDSPEED_PACKED_IMMEDIATE(pslldq, _mm_slli_si128, SHIFT_BYTES)
    static void scalar_step(std::uint32_t* a) { shift_block_left(a); }
    // The compiled form (kernels/compiled/): the same shifts and ORs of the
    // block's words, in plain code.
    static void compiled_step(std::uint32_t* a) { shift_words_left_bytes_plain(a); }
    static constexpr ScalarCode scalar_code =
        shifts_words("^shl \\$0x18,{gp32}$", "^shr \\$0x8,{gp32}$", "shl shr or");
};

struct Psrldq : ByteShiftRow {
    SIMDSPEED_PACKED_IMMEDIATE(psrldq, _mm_srli_si128, SHIFT_BYTES)
    static void scalar_step(std::uint32_t* a) { shift_block_right(a); }
    static void compiled_step(std::uint32_t* a) { shift_words_right_bytes_plain(a); }
    static constexpr ScalarCode scalar_code =
        shifts_words("^shr \\$0x18,{gp32}$", "^shl \\$0x8,{gp32}$", "shr shl or");
};

}  // namespace
}  // namespace simdspeed
