#pragma once

// A chain of dependent one-cycle register additions: each addition waits for
// the one before, so the chain takes one core cycle per addition on every
// x86-64 core of the last two decades, and touches no memory. The clock that
// simdspeed-stats estimates before a run and the one it measures during each
// phase are both its rate.

#include <cstdint>

namespace simdspeed {

// Additions per iteration of the chain's loop.
constexpr std::uint64_t CHAIN_LINKS = 16;

// Runs `iterations` iterations of CHAIN_LINKS additions each; returns the
// chain's final value, the additions made, so that the chain is not optimised
// away. None where the chain cannot be built (no GNU inline assembly).
inline std::uint64_t run_dependent_chain(std::uint64_t iterations) {
    std::uint64_t value = 0;
#if defined(__GNUC__)
    if (iterations == 0) {
        return value;
    }
    // The loop's own count and branch run beside the chain, not in it.
    asm volatile(
        "1:\n\t"
        "add $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\t"
        "add $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\t"
        "add $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\t"
        "add $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\tadd $1, %[value]\n\t"
        "dec %[iterations]\n\t"
        "jnz 1b"
        : [value] "+r"(value), [iterations] "+r"(iterations)
        :
        : "cc");
#else
    static_cast<void>(iterations);
#endif
    return value;
}

}  // namespace simdspeed
