#pragma once

// Horizontal add and subtract: each step combines neighbouring elements k and k+1
// of the same buffer. Only this group's translation unit is compiled with SSE3
// enabled (see sse3_group.cpp for why none of its code can serve another unit).

#include <cstdint>

#include <pmmintrin.h>

#include "harness/kernel_skeleton.h"
#include "kernels/packed_loop.h"

namespace simdspeed {
namespace {

// One pair's update: the lower-addressed element receives its sum with, or its
// difference from, the higher-addressed one.
template <class T>
inline void add_pair(T* pair) {
    pair[0] = pair[0] + pair[1];
}
template <class T>
inline void subtract_pair(T* pair) {
    pair[0] = pair[0] - pair[1];
}

// first[0] += first[1]; first[2] += first[3]; second[0] += second[1];
// second[2] += second[3]: four scalar additions in this order.
inline void add_adjacent_pairs(float* first, float* second) {
    add_pair(first);
    add_pair(first + 2);
    add_pair(second);
    add_pair(second + 2);
}

// The same four updates with subtraction.
inline void subtract_adjacent_pairs(float* first, float* second) {
    subtract_pair(first);
    subtract_pair(first + 2);
    subtract_pair(second);
    subtract_pair(second + 2);
}

// The scalar steps advance by 2 elements while touching 4 of each buffer, so
// consecutive steps overlap: the second pair of the step at k is the first pair
// of the step at k+2. The last step of a pass, at element_count - 2, has no
// second pair inside the buffers: it updates only its first pair in each.
struct HorizontalSingleRow : RowShape<float, 2, Extension::sse3> {
    static constexpr std::uint64_t scalar_stride = 2;
    static constexpr std::uint64_t bounded_scalar_steps = 1;
    static constexpr bool scalar_writes_b = true;
    // Four operations on two pairs of each buffer; the bounded step two.
    static constexpr ScalarCode four_operations(const char* shown, const char* work) {
        return ScalarCode{}
            .shows(shown)
            .work(work)
            .step(operations(4), reads(8), writes(4))
            .bounded_step(operations(2), reads(4), writes(2));
    }
};

struct Haddps : HorizontalSingleRow {
    SIMDSPEED_PACKED_TWO_BUFFERS(haddps, _mm_hadd_ps)
    static void scalar_step(float* a, float* b) { add_adjacent_pairs(a, b); }
    static constexpr ScalarCode scalar_code = four_operations("^addss ", "addss");
    static void bounded_scalar_step(float* a, float* b) {
        add_pair(a);
        add_pair(b);
    }
};

struct Hsubps : HorizontalSingleRow {
    SIMDSPEED_PACKED_TWO_BUFFERS(hsubps, _mm_hsub_ps)
    static void scalar_step(float* a, float* b) { subtract_adjacent_pairs(a, b); }
    static constexpr ScalarCode scalar_code = four_operations("^subss ", "subss");
    static void bounded_scalar_step(float* a, float* b) {
        subtract_pair(a);
        subtract_pair(b);
    }
};

// Double precision: each scalar step works on elements k and k+1 only.
struct HorizontalDoubleRow : RowShape<double, 2, Extension::sse3> {
    static constexpr std::uint64_t scalar_stride = 2;
    static constexpr bool scalar_writes_b = true;
    // One operation on the pair of each buffer.
    static constexpr ScalarCode two_operations(const char* shown, const char* work) {
        return ScalarCode{}.shows(shown).work(work).step(operations(2), reads(4), writes(2));
    }
};

struct Haddpd : HorizontalDoubleRow {
    SIMDSPEED_PACKED_TWO_BUFFERS(haddpd, _mm_hadd_pd)
    static void scalar_step(double* a, double* b) {
        add_pair(a);
        add_pair(b);
    }
    static constexpr ScalarCode scalar_code = two_operations("^addsd ", "addsd");
};

struct Hsubpd : HorizontalDoubleRow {
    SIMDSPEED_PACKED_TWO_BUFFERS(hsubpd, _mm_hsub_pd)
    static void scalar_step(double* a, double* b) {
        subtract_pair(a);
        subtract_pair(b);
    }
    static constexpr ScalarCode scalar_code = two_operations("^subsd ", "subsd");
};

}  // namespace
}  // namespace simdspeed
