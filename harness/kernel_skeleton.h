#pragma once

// The one skeleton behind every kernel. A row declares only its shape (element
// type, buffer count, the extension it needs, and its width, the report's
// 128 bits unless it says otherwise), its packed instruction, its scalar step
// and what its scalar machine code must show:
//
//   struct Addps : RowShape<float, 2, Extension::sse> {
//       SIMDSPEED_PACKED_TWO_BUFFERS(addps, _mm_add_ps)     // kernels/packed_loop.h
//       static void scalar_step(float* a, const float* b);  // one scalar step
//       static constexpr ScalarCode scalar_code = ...;      // harness/scalar_code.h
//   };
//
// which gives it packed_blocks(a, b, blocks), its pass over that many blocks.
// One-buffer rows take only `a`. A row whose last scalar steps would reach past
// the buffers sets bounded_scalar_steps and gives a bounded_scalar_step for them.
//
// A kernel call is made of steps: prepare (obtain and fill the buffers), the
// timed packed phase, the refill, the timed scalar phase and release, in the
// one order that every skeleton runs them (harness/skeleton_sequence.h). The
// report's skeleton, run_kernel, times each phase as one interval and lets a
// caller run code of its own before each timed phase (a PhaseGate), outside
// both timed intervals.
//
// Every function here is a template of the row, even where it needs nothing of
// it: instantiated on a row of an unnamed namespace (as the SSE3 rows are), it
// has internal linkage, so code compiled for one row's instruction set is never
// shared with another's.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "harness/aligned_buffer.h"
#include "harness/benchmark_kernel.h"
#include "harness/compiler_barrier.h"
#include "harness/extensions.h"
#include "harness/high_resolution_timer.h"
#include "harness/phase_clock.h"
#include "harness/scalar_code.h"
#include "harness/skeleton_sequence.h"
#include "harness/step_loop.h"
#include "harness/test_data_generator.h"
#include "harness/vector_width.h"

namespace simdspeed {

// How the packed instruction takes its operands: A's block in a register and
// B's block from memory; A's block from memory (an instruction of one operand);
// or A's block in a register and an immediate.
enum class PackedForm { two_buffers, from_memory, immediate };

template <class T, int Buffers, Extension Needs, class W = Xmm>
struct RowShape {
    static_assert(Buffers == 1 || Buffers == 2, "a row has one or two buffers");
    using Element = T;
    using Width = W;
    static constexpr int buffer_count = Buffers;
    static constexpr Extension extension = Needs;
    static constexpr std::uint64_t elements_per_block = W::bytes / sizeof(T);
    // Elements the scalar phase advances per step.
    static constexpr std::uint64_t scalar_stride = 1;
    // Trailing steps of a scalar pass that run bounded_scalar_step instead.
    static constexpr std::uint64_t bounded_scalar_steps = 0;
    // Whether the scalar phase stores into B as well as into A.
    static constexpr bool scalar_writes_b = false;
    // The immediate operand of a packed instruction that takes one.
    static constexpr int packed_immediate = 0;
};

// One pass of the packed phase: the row's packed instruction on every block,
// ascending, in the loop of kernels/packed_loop.h. Kept out of line so that each
// pass is one call that cannot be merged with the next one, and so that the
// audit finds it as what the timed phase calls.
template <class Row>
SIMDSPEED_NOINLINE SIMDSPEED_FLATTEN void packed_pass(typename Row::Element* a, typename Row::Element* b,
                                                      std::uint64_t element_count) {
    static_cast<void>(b);
    const std::uint64_t blocks = (element_count + Row::elements_per_block - 1) / Row::elements_per_block;
    if (blocks == 0) {
        return;
    }
    if constexpr (Row::buffer_count == 2) {
        Row::packed_blocks(a, b, blocks);
    } else {
        Row::packed_blocks(a, blocks);
    }
}

// The scalar phase's steps (harness/step_loop.h): the row's scalar step, with
// a barrier after every one, and its bounded_scalar_step for the last
// bounded_scalar_steps of a pass.
template <class Row>
struct ScalarSteps {
    template <class... At>
    static void step(At... at) {
        Row::scalar_step(at...);
    }
    static void after_step() { compiler_barrier(); }
};

template <class Row>
struct BoundedScalarTail {
    static constexpr std::uint64_t steps = Row::bounded_scalar_steps;
    static constexpr bool straight_line = false;
    template <class... At>
    static void step(At... at) {
        Row::bounded_scalar_step(at...);
    }
};

// One pass of the scalar phase. The barrier after every step makes each step load
// its operands from memory and store its result before the next step begins, so
// steps are never fused, vectorised, or short-circuited through registers where
// one step writes what the next one reads. It emits no instruction.
template <class Row>
SIMDSPEED_NOINLINE SIMDSPEED_FLATTEN void scalar_pass(typename Row::Element* a, typename Row::Element* b,
                                                      std::uint64_t element_count) {
    step_loop<Row, ScalarSteps<Row>, BoundedScalarTail<Row>>(a, b, element_count);
}

// pass_count passes and nothing else between the two counter reads.
template <class Row, class Pass>
double timed_passes(Pass pass, int pass_count, const void* a, const void* b, std::int64_t frequency) {
    const std::int64_t start = HighResolutionTimer::now();
    for (int p = 0; p < pass_count; ++p) {
        pass();
        compiler_barrier(a);
        compiler_barrier(b);
    }
    const std::int64_t stop = HighResolutionTimer::now();
    return seconds_between(start, stop, frequency);
}

// A timed phase: pass_count passes of the phase's pass, and their seconds.
template <class Row, Phase P>
SIMDSPEED_ALWAYS_INLINE double timed_phase(const KernelBuffers<Row>& buffers, std::uint64_t element_count,
                                           int pass_count, std::int64_t frequency) {
    typename Row::Element* const a = buffers.a;
    typename Row::Element* const b = buffers.b;
    return timed_passes<Row>(
        [=] {
            if constexpr (P == Phase::packed) {
                packed_pass<Row>(a, b, element_count);
            } else {
                scalar_pass<Row>(a, b, element_count);
            }
        },
        pass_count, a, b, frequency);
}

// Code a caller runs before each timed phase, outside both timed intervals
// (a barrier that starts the phases of several threads together); none in
// the report.
struct PhaseGate {
    void (*before_phase)(void* context) = nullptr;
    void* context = nullptr;
};

SIMDSPEED_ALWAYS_INLINE void open_gate(const PhaseGate& gate) {
    if (gate.before_phase != nullptr) {
        gate.before_phase(gate.context);
    }
}

// A phase timed as one interval (timed_phase) after the caller's gate: the
// report's timing. Its state: the timer's frequency, the elements per buffer,
// the passes per phase, the gate, and where each phase's seconds go (the
// scalar phase's null where it does not run), as soon as the phase ends.
struct IntervalTiming {
    SIMDSPEED_ALWAYS_INLINE static std::uint64_t element_count(std::int64_t, std::uint64_t elements, int, PhaseGate,
                                                               double*, double*) {
        return elements;
    }

    template <class Row, Phase P>
    SIMDSPEED_ALWAYS_INLINE static double phase(const KernelBuffers<Row>& buffers, std::int64_t frequency,
                                                std::uint64_t elements, int pass_count, PhaseGate gate,
                                                double* packed_seconds, double* scalar_seconds) {
        open_gate(gate);
        const double seconds = timed_phase<Row, P>(buffers, elements, pass_count, frequency);
        *(P == Phase::packed ? packed_seconds : scalar_seconds) = seconds;
        return seconds;
    }

    template <class... Seconds>
    SIMDSPEED_ALWAYS_INLINE static void durations(std::int64_t, std::uint64_t, int, PhaseGate, double*, double*,
                                                  Seconds...) {}
};

// The kernel skeleton (harness/skeleton_sequence.h), each phase one interval,
// with pass_count passes per phase (PASS_COUNT in the report). Allocator is
// AlignedBuffer in the program; tests put a scripted one in its place. One copy
// serves the row's kernel and simdspeed-stats alike.
template <class Row, class Allocator = AlignedBuffer>
SIMDSPEED_NOINLINE void run_kernel(std::uint64_t element_count, int pass_count, double& simd_seconds,
                                   double& scalar_seconds, PhaseGate gate = {}) {
    run_skeleton<Row, Allocator, TimedPhases::both, IntervalTiming>(
        HighResolutionTimer::frequency(), element_count, pass_count, gate, &simd_seconds, &scalar_seconds);
}

// A wider form of a row: the row's element type, buffers and data, its
// instruction at another width, and the extension that instruction needs. A
// form has a packed phase alone: its scalar counterpart is the row's own.
template <class Narrow, class W, Extension Needs>
struct FormShape {
    using NarrowRow = Narrow;
    using Element = typename Narrow::Element;
    using Width = W;
    static constexpr int buffer_count = Narrow::buffer_count;
    static constexpr Extension extension = Needs;
    static constexpr std::uint64_t elements_per_block = W::bytes / sizeof(Element);
};

// The skeleton of a packed phase alone, for a form, and for the row it is
// compared with, back to back on the same data: run_kernel's steps up to the
// packed phase, then release.
template <class Row, class Allocator = AlignedBuffer>
SIMDSPEED_NOINLINE void run_packed_kernel(std::uint64_t element_count, int pass_count, double& simd_seconds,
                                          PhaseGate gate = {}) {
    run_skeleton<Row, Allocator, TimedPhases::packed_alone, IntervalTiming>(
        HighResolutionTimer::frequency(), element_count, pass_count, gate, &simd_seconds, nullptr);
}

// A row's two durations, in seconds, and, where a clocked skeleton
// (harness/clocked_skeleton.h) measured them, each phase's core clock.
struct PhaseDurations {
    double simd_seconds = 0.0;
    double scalar_seconds = 0.0;
    MeasuredClock simd_clock = {};
    MeasuredClock scalar_clock = {};
};

// The floating-point control state that a clocked skeleton's timed phases run
// in (harness/clocked_skeleton.h): `enter`, called before each phase, outside
// it, sets the state and returns what it replaced; `leave`, called after the
// phase, puts that back. Both are the caller's code, out of line, so that no
// write of the control state is ever among the kernels' code. None: the
// thread's state as it is, as in the report, which never sets one; the
// report's skeleton, run_kernel, takes none.
struct PhaseControl {
    std::uint32_t (*enter)() = nullptr;
    void (*leave)(std::uint32_t replaced) = nullptr;
};

// What a measurement of a row does: element_count elements per buffer,
// pass_count passes per phase, the caller's gate before each phase, and the
// control state of the clocked skeleton's phases.
struct Workload {
    std::uint64_t element_count = ELEMENT_COUNT;
    int pass_count = PASS_COUNT;
    PhaseGate gate = {};
    PhaseControl control = {};
};

// The report's kernel call, exactly.
inline bool is_report_workload(const Workload& workload) {
    return workload.element_count == ELEMENT_COUNT && workload.pass_count == PASS_COUNT &&
           workload.gate.before_phase == nullptr;
}

// The packed phase alone, as one measurement (its scalar_seconds stay 0).
template <class Row>
PhaseDurations measure_packed_workload(const Workload& workload) {
    PhaseDurations durations;
    run_packed_kernel<Row>(workload.element_count, workload.pass_count, durations.simd_seconds, workload.gate);
    return durations;
}

// The skeleton of the row, as one measurement.
template <class Row>
PhaseDurations measure_workload(const Workload& workload) {
    PhaseDurations durations;
    run_kernel<Row>(workload.element_count, workload.pass_count, durations.simd_seconds, durations.scalar_seconds,
                    workload.gate);
    return durations;
}

}  // namespace simdspeed
