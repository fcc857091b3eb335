#include "harness/aligned_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#ifdef _WIN32
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SIMDSPEED_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMDSPEED_ASAN 1
#endif
#endif

#ifdef SIMDSPEED_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace simdspeed {

namespace {

void* allocate_pages(std::size_t bytes) {
#ifdef _WIN32
    return _aligned_malloc(bytes, AlignedBuffer::PAGE_BYTES);
#else
    return std::aligned_alloc(AlignedBuffer::PAGE_BYTES, bytes);
#endif
}

void release_pages(void* pages) {
#ifdef _WIN32
    _aligned_free(pages);
#else
    std::free(pages);
#endif
}

// Marks the request's bytes outside the block as off limits to the program.
void poison_slack(char* pages, std::size_t request, char* block, std::size_t bytes) {
#ifdef SIMDSPEED_ASAN
    ASAN_POISON_MEMORY_REGION(pages, static_cast<std::size_t>(block - pages));
    ASAN_POISON_MEMORY_REGION(block + bytes, request - static_cast<std::size_t>(block - pages) - bytes);
#else
    static_cast<void>(pages);
    static_cast<void>(request);
    static_cast<void>(block);
    static_cast<void>(bytes);
#endif
}

}  // namespace

void* AlignedBuffer::obtain(std::size_t bytes, std::size_t page_offset) {
    if (page_offset >= PAGE_BYTES || page_offset % ALIGNMENT != 0 ||
        bytes > std::numeric_limits<std::size_t>::max() - page_offset - (PAGE_BYTES - 1)) {
        return nullptr;
    }
    // Whole pages, as the standard aligned allocation wants a size that is a
    // multiple of its alignment; at least one, so that an empty block has a page.
    std::size_t request = (page_offset + bytes + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
    if (request == 0) {
        request = PAGE_BYTES;
    }
    auto* const pages = static_cast<char*>(allocate_pages(request));
    if (pages == nullptr) {
        return nullptr;
    }
    char* const block = pages + page_offset;
    poison_slack(pages, request, block, bytes);
    return block;
}

void AlignedBuffer::release(void* block) {
    if (block == nullptr) {
        return;
    }
    // The block lies within the first page of its request.
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    release_pages(reinterpret_cast<void*>(address - address % PAGE_BYTES));
}

}  // namespace simdspeed
