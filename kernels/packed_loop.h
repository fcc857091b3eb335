#pragma once

// The packed phase's one loop, written once for every row. A row names its
// instruction in one of three operand forms:
//
//   SIMDSPEED_PACKED_TWO_BUFFERS(addps, _mm_add_ps)    A = A op B
//   SIMDSPEED_PACKED_FROM_MEMORY(rcpps, _mm_rcp_ps)    A = op A, A read by the instruction
//   SIMDSPEED_PACKED_IMMEDIATE(pslldq, _mm_slli_si128, 7)  A = op(A, 7)
//
// which defines the row's packed_instruction (its mnemonic) and packed_blocks,
// the pass over the buffers' blocks. In g++, clang++ and MinGW-w64 the pass is
// this loop in assembly, the same machine code from every compiler but for the
// registers it chooses: one index register i counting bytes from minus the
// buffers' size up to zero against pointers to their ends,
//
//   1: movaps  (A,i),%xmm0          the aligned load of A's block (movapd, movdqa)
//      addps   (B,i),%xmm0          the row's instruction, B's block its operand
//      movaps  %xmm0,(A,i)          the aligned store over A's block
//      add     $16,i                the index update, which sets the flags
//      jne     1b
//
// starting on a 64-byte boundary. Left to itself a compiler picks a second
// pointer, a lea or another order, and each row's loop, and each compiler's,
// differs: how much that moves a figure depends on the processor. The assembly
// statement reads and writes memory, as far as the compiler knows, so no pass
// is merged with the next one or dropped.
//
// MSVC has no inline assembly for x86-64: there the pass is a loop of the
// intrinsics, whose instructions and addressing the compiler chooses.

#include <cstdint>
#include <type_traits>

#if defined(__GNUC__)

#if defined(SIMDSPEED_ALIGN_LOOPS)
#define SIMDSPEED_LOOP_LINE ".p2align 6\n"
#else
#define SIMDSPEED_LOOP_LINE ""
#endif

// The loop's bodies, with the move of the row's element type.
#define SIMDSPEED_TWO_BUFFERS_BODY(move, op) \
    move " (%[a],%[i]), %%xmm0\n\t" op " (%[b],%[i]), %%xmm0\n\t" move " %%xmm0, (%[a],%[i])\n\t"
#define SIMDSPEED_FROM_MEMORY_BODY(move, op) op " (%[a],%[i]), %%xmm0\n\t" move " %%xmm0, (%[a],%[i])\n\t"
#define SIMDSPEED_IMMEDIATE_BODY(move, op) \
    move " (%[a],%[i]), %%xmm0\n\t" op " %[imm], %%xmm0\n\t" move " %%xmm0, (%[a],%[i])\n\t"

#define SIMDSPEED_MINIMAL_LOOP(body, move, op, ...)                                                       \
    asm volatile(SIMDSPEED_LOOP_LINE "1:\n\t" body(move, op) "add $16, %[i]\n\t"                          \
                                     "jnz 1b"                                                             \
                 : [i] "+r"(index)                                                                        \
                 : __VA_ARGS__                                                                            \
                 : "xmm0", "cc", "memory")

// The loop for the row's element type: single precision, double precision or
// integers (the moves of block_move).
#define SIMDSPEED_PACKED_LOOP(body, op, ...)                                              \
    std::intptr_t index = -static_cast<std::intptr_t>(blocks * 16);                      \
    if constexpr (std::is_same_v<Element, float>) {                                      \
        SIMDSPEED_MINIMAL_LOOP(body, "movaps", op, __VA_ARGS__);                         \
    } else if constexpr (std::is_same_v<Element, double>) {                              \
        SIMDSPEED_MINIMAL_LOOP(body, "movapd", op, __VA_ARGS__);                         \
    } else {                                                                             \
        SIMDSPEED_MINIMAL_LOOP(body, "movdqa", op, __VA_ARGS__);                         \
    }

// Pointers to the buffers' ends, for the index counting up to zero.
#define SIMDSPEED_END_OF(buffer) (reinterpret_cast<const char*>(buffer) + blocks * 16)

#define SIMDSPEED_PACKED_TWO_BUFFERS(mnemonic, intrinsic)                                            \
    static constexpr const char* packed_instruction = #mnemonic;                                     \
    static constexpr PackedForm packed_form = PackedForm::two_buffers;                       \
    static void packed_blocks(Element* a, const Element* b, std::uint64_t blocks) {                  \
        SIMDSPEED_PACKED_LOOP(SIMDSPEED_TWO_BUFFERS_BODY, #mnemonic, [a] "r"(SIMDSPEED_END_OF(a)), \
                              [b] "r"(SIMDSPEED_END_OF(b)))                                          \
    }

#define SIMDSPEED_PACKED_FROM_MEMORY(mnemonic, intrinsic)                                              \
    static constexpr const char* packed_instruction = #mnemonic;                                       \
    static constexpr PackedForm packed_form = PackedForm::from_memory;                       \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                                      \
        SIMDSPEED_PACKED_LOOP(SIMDSPEED_FROM_MEMORY_BODY, #mnemonic, [a] "r"(SIMDSPEED_END_OF(a))) \
    }

#define SIMDSPEED_PACKED_IMMEDIATE(mnemonic, intrinsic, count)                                    \
    static constexpr const char* packed_instruction = #mnemonic;                                      \
    static constexpr PackedForm packed_form = PackedForm::immediate;                       \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                                     \
        SIMDSPEED_PACKED_LOOP(SIMDSPEED_IMMEDIATE_BODY, #mnemonic, [a] "r"(SIMDSPEED_END_OF(a)),  \
                              [imm] "i"(count))                                                   \
    }

#else  // MSVC

#include <emmintrin.h>
#include <xmmintrin.h>

namespace simdspeed {
// Internal linkage, as for every inline helper of the kernels.
namespace {

inline __m128 load_block(const float* p) { return _mm_load_ps(p); }
inline void store_block(float* p, __m128 block) { _mm_store_ps(p, block); }
inline __m128d load_block(const double* p) { return _mm_load_pd(p); }
inline void store_block(double* p, __m128d block) { _mm_store_pd(p, block); }
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
inline __m128i load_block(const T* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
inline void store_block(T* p, __m128i block) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), block);
}

}  // namespace
}  // namespace simdspeed

#define SIMDSPEED_PACKED_TWO_BUFFERS(mnemonic, intrinsic)                                        \
    static constexpr const char* packed_instruction = #mnemonic;                                 \
    static constexpr PackedForm packed_form = PackedForm::two_buffers;                       \
    static void packed_blocks(Element* a, const Element* b, std::uint64_t blocks) {              \
        for (std::uint64_t k = 0; k < blocks * elements_per_block; k += elements_per_block) {    \
            store_block(a + k, intrinsic(load_block(a + k), load_block(b + k)));                 \
        }                                                                                        \
    }

#define SIMDSPEED_PACKED_FROM_MEMORY(mnemonic, intrinsic)                                     \
    static constexpr const char* packed_instruction = #mnemonic;                              \
    static constexpr PackedForm packed_form = PackedForm::from_memory;                       \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                             \
        for (std::uint64_t k = 0; k < blocks * elements_per_block; k += elements_per_block) { \
            store_block(a + k, intrinsic(load_block(a + k)));                                 \
        }                                                                                     \
    }

#define SIMDSPEED_PACKED_IMMEDIATE(mnemonic, intrinsic, count)                            \
    static constexpr const char* packed_instruction = #mnemonic;                              \
    static constexpr PackedForm packed_form = PackedForm::immediate;                       \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                             \
        for (std::uint64_t k = 0; k < blocks * elements_per_block; k += elements_per_block) { \
            store_block(a + k, intrinsic(load_block(a + k), count));                      \
        }                                                                                     \
    }

#endif
