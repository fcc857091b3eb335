#pragma once

#include <cstddef>

namespace simdspeed {

// Heap blocks placed on purpose: each starts at an offset within its page that
// the caller chooses, whatever the allocator's history, so that where the
// buffers of a kernel sit relative to each other is part of the program.
//
// A block of `bytes` bytes is carved out of one request of the platform's
// aligned allocation, page-aligned, of page_offset + bytes rounded up to whole
// pages: at most page_offset + PAGE_BYTES - 1 bytes more than the block. The
// slack before and after the block is never touched (and under AddressSanitizer
// it is poisoned, so that an access one element past the block is reported).
// A null result from obtain means the request failed.
struct AlignedBuffer {
    static constexpr std::size_t ALIGNMENT = 16;
    static constexpr std::size_t PAGE_BYTES = 4096;

    // page_offset must be a multiple of ALIGNMENT below PAGE_BYTES; other
    // offsets fail.
    static void* obtain(std::size_t bytes, std::size_t page_offset = 0);
    static void release(void* block);
};

}  // namespace simdspeed
