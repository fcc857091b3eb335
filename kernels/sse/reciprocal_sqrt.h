#pragma once

// Packed single-precision reciprocal and square root, each transforming one buffer
// in place.

#include <cmath>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

// An approximation of 1/sqrt(x): an integer first guess, one refinement and one
// Newton step. Every operation is a single-precision operation in exactly this
// order (no fused multiply-add, no reassociation); no argument is treated apart.
inline float fast_reciprocal_sqrt(float x) {
    std::uint32_t pattern;
    std::memcpy(&pattern, &x, sizeof(pattern));
    const std::uint32_t guess = (0xBE800000u - pattern) >> 1;
    float y0;
    std::memcpy(&y0, &guess, sizeof(y0));

    const float t = y0 * 1.47f;
    float u = x * 0.47f;
    u = u * y0;
    u = u * y0;
    u = u * y0;
    const float y1 = t - u;

    float v = y1 * y1;
    v = v * x;
    float w = 3.0f - v;
    w = w * 0.5f;
    return w * y1;
}

struct Rcpps : RowShape<float, 1> {
    SIMDSPEED_PACKED_FROM_MEMORY(rcpps, _mm_rcp_ps)
    // A true division, not a reciprocal approximation.
    static void scalar_step(float* a) { *a = 1.0f / *a; }
};

struct Rsqrtps : RowShape<float, 1> {
    SIMDSPEED_PACKED_FROM_MEMORY(rsqrtps, _mm_rsqrt_ps)
    static void scalar_step(float* a) { *a = fast_reciprocal_sqrt(*a); }
};

struct Sqrtps : RowShape<float, 1> {
    SIMDSPEED_PACKED_FROM_MEMORY(sqrtps, _mm_sqrt_ps)
    static void scalar_step(float* a) { *a = std::sqrt(*a); }
};

}  // namespace
}  // namespace simdspeed
