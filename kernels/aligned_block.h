#pragma once

// Aligned 16-byte loads and stores of the rows' blocks (MOVAPS, MOVAPD, MOVDQA).
//
// A packed step loads A's block into a register with load_block, which becomes
// the destination operand of the row's instruction, and hands B's block (or a
// one-operand row's only block) to the instruction with source_block, which the
// compiler folds into the instruction's memory operand. A legacy SSE
// instruction reads memory only as its source, so A stays the destination,
// commutative operation or not. For that, load_block is an assembly move that
// the compiler cannot fold into the instruction itself: left to itself, clang++
// folds A's load into the commutative rows' instruction and makes B's register
// the destination.
//
// The stores are written in assembly too: MinGW-w64's GCC, as Debian builds it,
// turns every aligned vector move of its own into an unaligned one (a workaround
// for stack alignment under Windows' structured exception handling).

#include <type_traits>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace simdspeed {
// Internal linkage, as for every inline helper of the kernels.
namespace {

#if defined(__GNUC__)

inline __m128 load_block(const float* p) {
    __m128 block;
    asm("movaps %1, %0" : "=x"(block) : "m"(*reinterpret_cast<const __m128*>(p)));
    return block;
}
inline void store_block(float* p, __m128 block) {
    asm("movaps %1, %0" : "=m"(*reinterpret_cast<__m128*>(p)) : "x"(block));
}
inline __m128d load_block(const double* p) {
    __m128d block;
    asm("movapd %1, %0" : "=x"(block) : "m"(*reinterpret_cast<const __m128d*>(p)));
    return block;
}
inline void store_block(double* p, __m128d block) {
    asm("movapd %1, %0" : "=m"(*reinterpret_cast<__m128d*>(p)) : "x"(block));
}
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
inline __m128i load_block(const T* p) {
    __m128i block;
    asm("movdqa %1, %0" : "=x"(block) : "m"(*reinterpret_cast<const __m128i*>(p)));
    return block;
}
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
inline void store_block(T* p, __m128i block) {
    asm("movdqa %1, %0" : "=m"(*reinterpret_cast<__m128i*>(p)) : "x"(block));
}
// A plain read of the aligned block, which the compiler folds into the
// instruction that uses it.
inline __m128 source_block(const float* p) { return *reinterpret_cast<const __m128*>(p); }
inline __m128d source_block(const double* p) { return *reinterpret_cast<const __m128d*>(p); }
template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
inline __m128i source_block(const T* p) {
    return *reinterpret_cast<const __m128i*>(p);
}

#else  // MSVC: intrinsics, whose operand order the compiler chooses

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
template <class T>
inline auto source_block(const T* p) {
    return load_block(p);
}

#endif

}  // namespace
}  // namespace simdspeed
