#pragma once

// Barriers that emit no instruction but stop the optimiser: memory may have been
// read or written behind its back, so every store before the barrier is made and
// every load after it is done again from memory.
//
// Like every inline helper of the kernels, these have internal linkage (an
// unnamed namespace): each translation unit has its own copy, compiled for its
// own instruction set, and the linker never swaps one unit's copy for another's.

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace simdspeed {
namespace {

#if defined(_MSC_VER) && !defined(__clang__)

inline void compiler_barrier() { _ReadWriteBarrier(); }
inline void compiler_barrier(const void* buffer) {
    static_cast<void>(buffer);
    _ReadWriteBarrier();
}

template <class T>
inline void hide_value(T& value) {
    volatile T copy = value;
    value = copy;
}

#else

inline void compiler_barrier() { asm volatile("" : : : "memory"); }

// Also hands the buffer's address to the barrier, so that the optimiser cannot
// prove that nothing reads the buffer afterwards and drop the stores into it.
inline void compiler_barrier(const void* buffer) { asm volatile("" : : "r"(buffer) : "memory"); }

// Makes the optimiser forget what it knows of a value held in a register, so that
// it computes exactly what the source says with it (for example a full 64-bit
// product whose high half the caller then drops).
template <class T>
inline void hide_value(T& value) {
    asm("" : "+r"(value));
}

#endif

}  // namespace
}  // namespace simdspeed

// A function kept out of line, in one copy: not inlined, and not cloned for the
// constants of one call site, so that every caller runs the same machine code.
#if defined(_MSC_VER) && !defined(__clang__)
#define SIMDSPEED_NOINLINE __declspec(noinline)
#elif defined(__clang__)
#define SIMDSPEED_NOINLINE __attribute__((noinline))
#else
#define SIMDSPEED_NOINLINE __attribute__((noinline, noclone))
#endif

// Inlines every call in the function's body, at every optimisation level, so
// that a pass is one loop of straight code whatever the build type.
#if defined(_MSC_VER) && !defined(__clang__)
#define SIMDSPEED_FLATTEN
#else
#define SIMDSPEED_FLATTEN __attribute__((flatten))
#endif

// Inlined into every caller, whatever the optimiser's estimate of its size:
// the skeleton's sequence and its steps (harness/skeleton_sequence.h), so that
// each skeleton compiles as if its steps were written out in it. Every step
// the sequence calls is marked so, not only the sequence: g++ inlines no
// ordinary function into one it must inline, and inlined later the steps made
// other code of the skeletons.
#if defined(_MSC_VER) && !defined(__clang__)
#define SIMDSPEED_ALWAYS_INLINE __forceinline
#else
#define SIMDSPEED_ALWAYS_INLINE __attribute__((always_inline)) inline
#endif
