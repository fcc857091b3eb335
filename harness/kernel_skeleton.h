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
// timed packed phase, the refill, the timed scalar phase and release. The one
// function that runs them, run_kernel, lets a caller run code of its own
// before each timed phase (a PhaseGate), outside both timed intervals.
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

// Writes one generator block into every 16-byte block of the buffers, A before B
// at each: whatever the row's width, the same data as the 128-bit row's.
template <class Row>
void fill_buffers(TestDataGenerator& generator, typename Row::Element* a, typename Row::Element* b,
                  std::uint64_t element_count) {
    constexpr std::uint64_t per_block = TestDataGenerator::BLOCK_BYTES / sizeof(typename Row::Element);
    const std::uint64_t blocks = (element_count + per_block - 1) / per_block;
    generator.fill_blocks(a, Row::buffer_count == 2 ? b : nullptr, static_cast<std::size_t>(blocks));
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

// Where the buffers start within their pages, in every row and every run: B
// half a page from A. A step's load from B then never shares the low twelve
// address bits with the stores to A of the steps just before it, which the
// processor would have to check as possible overlaps (4K aliasing): the nearest
// store to A that does is 2048 bytes of the pass away.
constexpr std::size_t A_PAGE_OFFSET = 0;
constexpr std::size_t B_PAGE_OFFSET = (A_PAGE_OFFSET + AlignedBuffer::PAGE_BYTES / 2) % AlignedBuffer::PAGE_BYTES;

// A buffer's bytes: its elements, rounded up to whole blocks of the row's
// width, so that a pass never reaches past it (a count the blocks do not divide,
// such as PSADBW's 100000 bytes at 512 bits, is never measured, but its kernel
// exists).
template <class Row>
std::size_t buffer_bytes(std::uint64_t element_count) {
    using Element = typename Row::Element;
    constexpr auto largest = static_cast<std::size_t>(-1);
    constexpr std::size_t block = Row::Width::bytes;
    if (element_count > (largest - block) / sizeof(Element)) {
        return largest;  // no allocation can serve it
    }
    const std::size_t bytes = static_cast<std::size_t>(element_count) * sizeof(Element);
    return (bytes + block - 1) / block * block;
}

// A kernel call's buffers: A, and B for two-buffer rows (null otherwise).
template <class Row>
struct KernelBuffers {
    typename Row::Element* a = nullptr;
    typename Row::Element* b = nullptr;
};

// Prepare: obtains the buffers, first to last, each at its place in its page,
// and fills them. A buffer that cannot be obtained ends the process, once what
// was obtained before it is released.
template <class Row, class Allocator>
inline KernelBuffers<Row> prepare_buffers(TestDataGenerator& generator, std::uint64_t element_count) {
    using Element = typename Row::Element;
    const std::size_t bytes = buffer_bytes<Row>(element_count);
    KernelBuffers<Row> buffers;
    buffers.a = static_cast<Element*>(Allocator::obtain(bytes, A_PAGE_OFFSET));
    if (buffers.a == nullptr) {
        std::abort();
    }
    if constexpr (Row::buffer_count == 2) {
        buffers.b = static_cast<Element*>(Allocator::obtain(bytes, B_PAGE_OFFSET));
        if (buffers.b == nullptr) {
            Allocator::release(buffers.a);
            std::abort();
        }
    }
    fill_buffers<Row>(generator, buffers.a, buffers.b, element_count);
    return buffers;
}

// A timed phase: pass_count passes of the phase's pass, and their seconds.
enum class Phase { packed, scalar };

template <class Row, Phase P>
inline double timed_phase(const KernelBuffers<Row>& buffers, std::uint64_t element_count, int pass_count,
                          std::int64_t frequency) {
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

// Release: last to first.
template <class Row, class Allocator>
inline void release_buffers(const KernelBuffers<Row>& buffers) {
    if constexpr (Row::buffer_count == 2) {
        Allocator::release(buffers.b);
    }
    Allocator::release(buffers.a);
}

// Code a caller runs before each timed phase, outside both timed intervals
// (a barrier that starts the phases of several threads together); none in
// the report.
struct PhaseGate {
    void (*before_phase)(void* context) = nullptr;
    void* context = nullptr;
};

inline void open_gate(const PhaseGate& gate) {
    if (gate.before_phase != nullptr) {
        gate.before_phase(gate.context);
    }
}

// The kernel skeleton, with pass_count passes per phase (PASS_COUNT in the
// report). Allocator is AlignedBuffer in the program; tests put a scripted one in
// its place. One copy serves the row's kernel and simdspeed-stats alike.
template <class Row, class Allocator = AlignedBuffer>
SIMDSPEED_NOINLINE void run_kernel(std::uint64_t element_count, int pass_count, double& simd_seconds,
                                   double& scalar_seconds, PhaseGate gate = {}) {
    const std::int64_t frequency = HighResolutionTimer::frequency();
    TestDataGenerator generator(GENERATOR_SEED);
    const KernelBuffers<Row> buffers = prepare_buffers<Row, Allocator>(generator, element_count);

    open_gate(gate);
    simd_seconds = timed_phase<Row, Phase::packed>(buffers, element_count, pass_count, frequency);

    fill_buffers<Row>(generator, buffers.a, buffers.b, element_count);
    open_gate(gate);
    scalar_seconds = timed_phase<Row, Phase::scalar>(buffers, element_count, pass_count, frequency);

    release_buffers<Row, Allocator>(buffers);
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
// compared with, back to back on the same data: the same steps as run_kernel's
// up to the packed phase, then release.
template <class Row, class Allocator = AlignedBuffer>
SIMDSPEED_NOINLINE void run_packed_kernel(std::uint64_t element_count, int pass_count, double& simd_seconds,
                                          PhaseGate gate = {}) {
    const std::int64_t frequency = HighResolutionTimer::frequency();
    TestDataGenerator generator(GENERATOR_SEED);
    const KernelBuffers<Row> buffers = prepare_buffers<Row, Allocator>(generator, element_count);

    open_gate(gate);
    simd_seconds = timed_phase<Row, Phase::packed>(buffers, element_count, pass_count, frequency);

    release_buffers<Row, Allocator>(buffers);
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
