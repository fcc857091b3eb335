#pragma once

#include <cstddef>

namespace simdspeed {

// Heap blocks whose address is a multiple of 16, from the platform's aligned
// allocation. A null result from obtain means the block could not be had.
struct AlignedBuffer {
    static constexpr std::size_t ALIGNMENT = 16;
    static void* obtain(std::size_t bytes);
    static void release(void* block);
};

}  // namespace simdspeed
