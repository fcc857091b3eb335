#pragma once

// The step loop: a row's steps over its buffers, in ascending order, each
// Row::scalar_stride elements on from the last. It is the loop of the scalar
// phase (scalar_pass, harness/kernel_skeleton.h) and of a compiled form
// (compiled_loop, kernels/compiled/compiled_loop.h), which differ only in what
// they hand it:
//
//   Steps  a step, Steps::step, and what follows every step,
//          Steps::after_step() (the scalar phase's barrier; nothing in a
//          compiled form);
//   Tail   the bounded tail: the last Tail::steps steps of a pass, which run
//          Tail::step instead, for a row whose last steps would reach past the
//          buffers (none where Tail::steps is 0).
//
// The step at element k is handed the buffers from there: (a + k, b + k), or
// (a + k) alone for a row of one buffer.
//
// Each caller names its own Tail, so that one loop's tail can change without
// the other's.
//
// A template of the row, as every function of the skeleton: instantiated on a
// row of an unnamed namespace, it has internal linkage.

#include <cstdint>

namespace simdspeed {

template <class Row, class Step>
inline void step_at(typename Row::Element* a, typename Row::Element* b, std::uint64_t k) {
    static_cast<void>(b);
    if constexpr (Row::buffer_count == 2) {
        Step::step(a + k, b + k);
    } else {
        Step::step(a + k);
    }
}

template <class Row, class Steps, class Tail>
inline void step_loop(typename Row::Element* a, typename Row::Element* b, std::uint64_t element_count) {
    constexpr std::uint64_t tail_elements = Tail::steps * Row::scalar_stride;
    const std::uint64_t full_end = element_count > tail_elements ? element_count - tail_elements : 0;
    std::uint64_t k = 0;
    for (; k < full_end; k += Row::scalar_stride) {
        step_at<Row, Steps>(a, b, k);
        Steps::after_step();
    }
    if constexpr (Tail::steps > 0) {
        for (; k < element_count; k += Row::scalar_stride) {
            step_at<Row, Tail>(a, b, k);
            Steps::after_step();
        }
    }
}

}  // namespace simdspeed
