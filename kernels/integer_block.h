#pragma once

// Aligned 16-byte loads and stores of integer blocks.

#include <emmintrin.h>

namespace simdspeed {

inline __m128i load_block(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
inline void store_block(void* p, __m128i block) { _mm_store_si128(static_cast<__m128i*>(p), block); }

}  // namespace simdspeed
