#pragma once

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace simdspeed {

// Four independent 32-bit xorshift128 generators (shift triple 11, 8, 19), one
// per lane, advanced together. Lane k is (x[k], y[k], z[k], w[k]).
class TestDataGenerator {
public:
    static constexpr std::size_t SEED_TABLE_WORDS = 16;
    // Bytes that next_block writes.
    static constexpr std::size_t BLOCK_BYTES = 16;

    // The seed goes to lane 0 of x; the other fifteen words are fixed, so that
    // lane 0 starts from xorshift128's published default state.
    explicit TestDataGenerator(std::uint32_t seed);

    // Vector v (0 = x, 1 = y, 2 = z, 3 = w), lane k takes words[(4v + k) % count].
    // An empty list leaves the state as it is.
    void load_state(const std::uint32_t* words, std::size_t count);

    // Advances every lane one step and writes the new w vector, lane 0 first,
    // as 16 little-endian bytes. The destination needs no alignment.
    void next_block(void* destination);

    // next_block into each of `blocks` consecutive blocks of `first` and, unless
    // it is null, then into the block of `second` at the same place: a kernel's
    // fill, the A block before the B block at each place.
    void fill_blocks(void* first, void* second, std::size_t blocks);

private:
    __m128i x_;
    __m128i y_;
    __m128i z_;
    __m128i w_;
};

}  // namespace simdspeed
