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
// starting on a 64-byte boundary. The row's width (harness/vector_width.h)
// gives the move of its element type, the register (the compiler picks which
// one of its kind) and the block's bytes by which i steps. Left to itself a compiler picks a second
// pointer, a lea or another order, and each row's loop, and each compiler's,
// differs: how much that moves a figure depends on the processor. The assembly
// statement reads and writes memory, as far as the compiler knows, so no pass
// is merged with the next one or dropped.
//
// MSVC has no inline assembly for x86-64: there the pass is a loop of the
// intrinsics, whose instructions and addressing the compiler chooses.

#include <cstdint>
#include <type_traits>

#include "harness/constexpr_text.h"
#include "harness/vector_width.h"

#if defined(__GNUC__)

#if defined(SIMDSPEED_ALIGN_LOOPS)
#define SIMDSPEED_LOOP_LINE ".p2align 6\n"
#else
#define SIMDSPEED_LOOP_LINE ""
#endif

// The loop's bodies, with the width's move of the row's element type; %[v] is
// a register of the width (its Register type), %[step] its block's bytes. The
// legacy forms name the register once, as source and destination; the VEX and
// EVEX forms name it twice, their destination last.
#define SIMDSPEED_TWO_BUFFERS_BODY(move, op, operand)                                          \
    move " (%[a],%[i]), %[v]\n\t" op " (%[b],%[i])," operand "\n\t" move " %[v], (%[a],%[i])\n\t"
#define SIMDSPEED_FROM_MEMORY_BODY(move, op, operand) op " (%[a],%[i]), %[v]\n\t" move " %[v], (%[a],%[i])\n\t"
#define SIMDSPEED_IMMEDIATE_BODY(move, op, operand) \
    move " (%[a],%[i]), %[v]\n\t" op " %[imm]," operand "\n\t" move " %[v], (%[a],%[i])\n\t"

#define SIMDSPEED_UNPARENTHESISED(...) __VA_ARGS__

// A wide loop ends with VZEROUPPER, on its one way out, so that no SSE or
// scalar code after it runs with the upper halves of the registers dirty.
#define SIMDSPEED_MINIMAL_LOOP(body, move, op, operands, operand, after)                                  \
    asm volatile(SIMDSPEED_LOOP_LINE "1:\n\t" body(move, op, operand) "add %[step], %[i]\n\t"           \
                                     "jnz 1b" after                                                       \
                 : [i] "+r"(index), [v] "=&v"(block)                                                      \
                 : [step] "i"(Width::bytes), SIMDSPEED_UNPARENTHESISED operands                           \
                 : "cc", "memory")

// Every aligned move that a width names for a block, as the assembler spells
// it: the assembly statement needs the mnemonic as text, so the loop is written
// once per move and the width's move picks one.
#define SIMDSPEED_BLOCK_MOVES(X, ...)                                                                    \
    X(movaps, __VA_ARGS__) X(movapd, __VA_ARGS__) X(movdqa, __VA_ARGS__) X(vmovaps, __VA_ARGS__)       \
    X(vmovapd, __VA_ARGS__) X(vmovdqa, __VA_ARGS__) X(vmovdqa64, __VA_ARGS__)
#define SIMDSPEED_IS_MOVE(move, name) || same_text(name, #move)
#define SIMDSPEED_LOOP_IF_MOVE(move, body, op, operands)                                                   \
    if constexpr (same_text(block_move<Width, Element>(), #move) && Width::info.encoding == Encoding::legacy) { \
        SIMDSPEED_MINIMAL_LOOP(body, #move, op, operands, " %[v]", "");                                    \
    } else if constexpr (same_text(block_move<Width, Element>(), #move)) {                                \
        SIMDSPEED_MINIMAL_LOOP(body, #move, op, operands, " %[v], %[v]", "\n\tvzeroupper");                \
    } else

// The loop for the row's width and element type.
#define SIMDSPEED_PACKED_LOOP(body, op, operands)                                                     \
    static_assert(false SIMDSPEED_BLOCK_MOVES(SIMDSPEED_IS_MOVE, (block_move<Width, Element>())),   \
                  "the width's block move is not among SIMDSPEED_BLOCK_MOVES");                       \
    std::intptr_t index = -static_cast<std::intptr_t>(blocks * Width::bytes);                         \
    typename Width::Register block;                                                                   \
    SIMDSPEED_BLOCK_MOVES(SIMDSPEED_LOOP_IF_MOVE, body, op, operands) {}                              \
    static_cast<void>(block);

// Pointers to the buffers' ends, for the index counting up to zero.
#define SIMDSPEED_END_OF(buffer) (reinterpret_cast<const char*>(buffer) + blocks * Width::bytes)

#define SIMDSPEED_PACKED_TWO_BUFFERS(mnemonic, intrinsic)                                            \
    static constexpr const char* packed_instruction = #mnemonic;                                     \
    static constexpr PackedForm packed_form = PackedForm::two_buffers;                               \
    static void packed_blocks(Element* a, const Element* b, std::uint64_t blocks) {                  \
        SIMDSPEED_PACKED_LOOP(SIMDSPEED_TWO_BUFFERS_BODY, #mnemonic,                                 \
                              ([a] "r"(SIMDSPEED_END_OF(a)), [b] "r"(SIMDSPEED_END_OF(b))))          \
    }

#define SIMDSPEED_PACKED_FROM_MEMORY(mnemonic, intrinsic)                                              \
    static constexpr const char* packed_instruction = #mnemonic;                                       \
    static constexpr PackedForm packed_form = PackedForm::from_memory;                                 \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                                      \
        SIMDSPEED_PACKED_LOOP(SIMDSPEED_FROM_MEMORY_BODY, #mnemonic, ([a] "r"(SIMDSPEED_END_OF(a))))   \
    }

#define SIMDSPEED_PACKED_IMMEDIATE(mnemonic, intrinsic, count)                                        \
    static constexpr const char* packed_instruction = #mnemonic;                                      \
    static constexpr PackedForm packed_form = PackedForm::immediate;                                  \
    static constexpr int packed_immediate = count;                                                    \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                                     \
        SIMDSPEED_PACKED_LOOP(SIMDSPEED_IMMEDIATE_BODY, #mnemonic,                                    \
                              ([a] "r"(SIMDSPEED_END_OF(a)), [imm] "i"(count)))                       \
    }

// A wider form's pass: its own instruction in its row's operand form (and with
// its row's immediate), at the form's width. Only the pass that the form's
// buffer count calls is ever compiled.
#define SIMDSPEED_PACKED_LIKE(Row, mnemonic)                                                            \
    static constexpr const char* packed_instruction = #mnemonic;                                        \
    static constexpr PackedForm packed_form = Row::packed_form;                                         \
    static void packed_blocks(Element* a, const Element* b, std::uint64_t blocks) {                     \
        SIMDSPEED_PACKED_LOOP(SIMDSPEED_TWO_BUFFERS_BODY, #mnemonic,                                    \
                              ([a] "r"(SIMDSPEED_END_OF(a)), [b] "r"(SIMDSPEED_END_OF(b))))             \
    }                                                                                                   \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                                       \
        if constexpr (packed_form == PackedForm::from_memory) {                                         \
            SIMDSPEED_PACKED_LOOP(SIMDSPEED_FROM_MEMORY_BODY, #mnemonic, ([a] "r"(SIMDSPEED_END_OF(a)))) \
        } else {                                                                                        \
            SIMDSPEED_PACKED_LOOP(SIMDSPEED_IMMEDIATE_BODY, #mnemonic,                                  \
                                  ([a] "r"(SIMDSPEED_END_OF(a)), [imm] "i"(Row::packed_immediate)))     \
        }                                                                                               \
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

// The intrinsics are the report's width alone.
#define SIMDSPEED_MSVC_WIDTH static_assert(std::is_same_v<Width, Xmm>, "MSVC builds the 128-bit rows only");

#define SIMDSPEED_PACKED_TWO_BUFFERS(mnemonic, intrinsic)                                        \
    static constexpr const char* packed_instruction = #mnemonic;                                 \
    static constexpr PackedForm packed_form = PackedForm::two_buffers;                       \
    static void packed_blocks(Element* a, const Element* b, std::uint64_t blocks) {              \
        SIMDSPEED_MSVC_WIDTH                                                                     \
        for (std::uint64_t k = 0; k < blocks * elements_per_block; k += elements_per_block) {    \
            store_block(a + k, intrinsic(load_block(a + k), load_block(b + k)));                 \
        }                                                                                        \
    }

#define SIMDSPEED_PACKED_FROM_MEMORY(mnemonic, intrinsic)                                     \
    static constexpr const char* packed_instruction = #mnemonic;                              \
    static constexpr PackedForm packed_form = PackedForm::from_memory;                       \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                             \
        SIMDSPEED_MSVC_WIDTH                                                                  \
        for (std::uint64_t k = 0; k < blocks * elements_per_block; k += elements_per_block) { \
            store_block(a + k, intrinsic(load_block(a + k)));                                 \
        }                                                                                     \
    }

#define SIMDSPEED_PACKED_IMMEDIATE(mnemonic, intrinsic, count)                            \
    static constexpr const char* packed_instruction = #mnemonic;                              \
    static constexpr PackedForm packed_form = PackedForm::immediate;                       \
    static constexpr int packed_immediate = count;                                           \
    static void packed_blocks(Element* a, std::uint64_t blocks) {                             \
        SIMDSPEED_MSVC_WIDTH                                                                  \
        for (std::uint64_t k = 0; k < blocks * elements_per_block; k += elements_per_block) { \
            store_block(a + k, intrinsic(load_block(a + k), count));                      \
        }                                                                                     \
    }

#endif
