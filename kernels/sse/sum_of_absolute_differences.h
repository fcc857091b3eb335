#pragma once

// The sum of absolute byte differences (PSADBW), on two buffers of bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

// Elements are bytes: a 16-byte block is 16 elements. PSADBW sums the absolute
// differences of the A and B bytes of each 8-byte half and stores each sum as the
// 64-bit word of its half in A. The scalar step computes one half's sum the same
// way, byte by byte, so both phases do 100,000 byte operations per pass.
//
// This is the 16-byte form of PSADBW, which SSE2 introduced. The SSE form works
// on 64-bit MMX registers, which compilers for 64-bit Windows do not offer at all,
// and every x86-64 processor, the only kind this program runs on, has SSE2.
struct Psadbw : RowShape<std::uint8_t, 2, Extension::sse> {
    static constexpr std::uint64_t scalar_stride = 8;

    SIMDSPEED_PACKED_TWO_BUFFERS(psadbw, _mm_sad_epu8)

    // The eight byte differences are written out, not looped over, so that the
    // step is the same straight code in every build and no inner loop (nor its
    // alignment padding) sits inside the timed pass.
    static void scalar_step(std::uint8_t* a, const std::uint8_t* b) {
        const std::uint64_t word = sum_of_absolute_differences(a, b, std::make_index_sequence<8>{});
        std::memcpy(a, &word, sizeof(word));
    }
    // Each byte of A widened and its difference from B's formed, its absolute
    // value chosen by a conditional move, the eight summed and stored as one word.
    static constexpr ScalarCode scalar_code = ScalarCode{}
                                                  .shows("^movzbl mem,", "^sub ", "^mov {gp64},mem$")
                                                  .work("sub cmova cmovb cmovae cmovbe add")
                                                  .step(operations(31), reads(16), writes(1));

    static std::uint32_t absolute_difference(std::uint32_t x, std::uint32_t y) { return x > y ? x - y : y - x; }
    template <std::size_t... I>
    static std::uint32_t sum_of_absolute_differences(const std::uint8_t* a, const std::uint8_t* b,
                                                     std::index_sequence<I...>) {
        return (absolute_difference(a[I], b[I]) + ...);
    }
};

}  // namespace
}  // namespace simdspeed
