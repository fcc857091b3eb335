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
//          buffers (none where Tail::steps is 0). Where Tail::straight_line
//          is true, those steps are written out one after another, each behind
//          its own bound, so that no tail loop is left for a vectoriser;
//          otherwise they are a loop.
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
#include <utility>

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

// The bounded tail as straight-line code: step I at k + I * scalar_stride, if
// that is still inside the pass. It takes the tail loop's steps, no more: the
// loop runs at most Tail::steps of them, in this order.
template <class Row, class Steps, class Tail, std::uint64_t... I>
inline void straight_line_tail(typename Row::Element* a, typename Row::Element* b, std::uint64_t k,
                               std::uint64_t element_count, std::integer_sequence<std::uint64_t, I...>) {
    (((k + I * Row::scalar_stride < element_count)
          ? (step_at<Row, Tail>(a, b, k + I * Row::scalar_stride), Steps::after_step())
          : void()),
     ...);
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
    if constexpr (Tail::steps > 0 && Tail::straight_line) {
        straight_line_tail<Row, Steps, Tail>(a, b, k, element_count,
                                             std::make_integer_sequence<std::uint64_t, Tail::steps>{});
    } else if constexpr (Tail::steps > 0) {
        for (; k < element_count; k += Row::scalar_stride) {
            step_at<Row, Tail>(a, b, k);
            Steps::after_step();
        }
    }
}

}  // namespace simdspeed
