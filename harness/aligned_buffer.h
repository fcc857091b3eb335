#pragma once

#include <cstddef>
#include <cstdint>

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
//
// Once use_huge_pages(true) has been called, a block of at least
// HUGE_PAGES_FROM bytes asks, on Linux, for transparent huge pages: its request is aligned to HUGE_PAGE_BYTES and a whole number of
// them, which the kernel needs to map it with huge pages, and is marked with
// madvise(MADV_HUGEPAGE). The block still starts page_offset bytes into the
// request, so its offset within every 4 KiB page, which decides 4K aliasing
// between two buffers, is the same as with small pages; the request is then at
// most page_offset + HUGE_PAGE_BYTES - 1 bytes more than the block. Whether the
// kernel granted them is only known once the block is touched: release checks
// it, and huge_page_counts says what every block so far got. Elsewhere
// (Windows, where large pages need a privilege that a plain user lacks) every
// block has small pages.
struct AlignedBuffer {
    static constexpr std::size_t ALIGNMENT = 16;
    static constexpr std::size_t PAGE_BYTES = 4096;
    static constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;
    static constexpr std::size_t HUGE_PAGES_FROM = HUGE_PAGE_BYTES;

    // page_offset must be a multiple of ALIGNMENT below PAGE_BYTES; other
    // offsets fail.
    static void* obtain(std::size_t bytes, std::size_t page_offset = 0);
    static void release(void* block);

    // Whether the blocks obtained from now on ask for huge pages (at first,
    // none do: on the machine that measured them, they changed no figure).
    static void use_huge_pages(bool use);

    // The blocks released so far that asked for huge pages, those whose every
    // huge page the kernel granted, and those that could not be checked (a
    // kernel before 6.7 cannot say). A block the kernel granted only part of
    // counts as not granted (harness/huge_page_grant.h).
    struct HugePageCounts {
        std::uint64_t asked = 0;
        std::uint64_t granted = 0;
        std::uint64_t unknown = 0;
    };
    static HugePageCounts huge_page_counts();
};

// Whether a block of `bytes` bytes asks for huge pages where the platform has
// them and the program uses them.
constexpr bool asks_for_huge_pages(std::size_t bytes) { return bytes >= AlignedBuffer::HUGE_PAGES_FROM; }

}  // namespace simdspeed
