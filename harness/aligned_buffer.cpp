#include "harness/aligned_buffer.h"

#include <cstdlib>
#include <limits>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace simdspeed {

void* AlignedBuffer::obtain(std::size_t bytes) {
    // The standard allocation wants a size that is a whole number of alignments.
    if (bytes > std::numeric_limits<std::size_t>::max() - (ALIGNMENT - 1)) {
        return nullptr;
    }
    std::size_t rounded = (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    if (rounded == 0) {
        rounded = ALIGNMENT;
    }
#ifdef _WIN32
    return _aligned_malloc(rounded, ALIGNMENT);
#else
    return std::aligned_alloc(ALIGNMENT, rounded);
#endif
}

void AlignedBuffer::release(void* block) {
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
}

}  // namespace simdspeed
