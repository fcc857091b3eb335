#pragma once

// Barriers that emit no instruction but stop the optimiser: memory may have been
// read or written behind its back, so every store before the barrier is made and
// every load after it is done again from memory.

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace simdspeed {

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

}  // namespace simdspeed

#if defined(_MSC_VER) && !defined(__clang__)
#define SIMDSPEED_NOINLINE __declspec(noinline)
#else
#define SIMDSPEED_NOINLINE __attribute__((noinline))
#endif
