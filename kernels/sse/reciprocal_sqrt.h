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

struct Rcpps : RowShape<float, 1, Extension::sse> {
    SIMDSPEED_PACKED_FROM_MEMORY(rcpps, _mm_rcp_ps)
    // A true division, not a reciprocal approximation.
    static void scalar_step(float* a) { *a = 1.0f / *a; }
    // The compiled form is the scalar step's work, a true division: the
    // compiler may not turn it into RCPPS's approximation without leave to
    // lose precision, so it is compared with an instruction of another kind.
    static constexpr const char* compiled_note = "a true division, as the scalar step: not RCPPS's approximation";
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^divss ").never_shows("^rcp").work("divss").step(operations(1), reads(1), writes(1));
};

struct Rsqrtps : RowShape<float, 1, Extension::sse> {
    SIMDSPEED_PACKED_FROM_MEMORY(rsqrtps, _mm_rsqrt_ps)
    static void scalar_step(float* a) { *a = fast_reciprocal_sqrt(*a); }
    static constexpr const char* compiled_note =
        "the scalar step's integer guess and Newton step, vectorised: not RSQRTPS's approximation";
    // Multiplications and subtractions only, no approximation of the processor's
    // (the guess's integer subtraction and shift, and 3.0 - v as an addition of
    // -v where the compiler prefers it).
    static constexpr ScalarCode scalar_code = ScalarCode{}
                                                  .shows("^mulss ", "^subss ")
                                                  .never_shows("^rsqrt", "^sqrt")
                                                  .work("mulss subss addss sub shr")
                                                  .step(operations(13), reads(1), writes(1));
};

struct Sqrtps : RowShape<float, 1, Extension::sse> {
    SIMDSPEED_PACKED_FROM_MEMORY(sqrtps, _mm_sqrt_ps)
    static void scalar_step(float* a) { *a = std::sqrt(*a); }
    static constexpr ScalarCode scalar_code =
        ScalarCode{}.shows("^sqrtss ").work("sqrtss").step(operations(1), reads(1), writes(1));
};

}  // namespace
}  // namespace simdspeed
