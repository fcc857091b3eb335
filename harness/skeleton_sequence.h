#pragma once

// The order of a kernel call's steps, written once for every skeleton:
//
//   obtain the buffers, first to last, and fill them (prepare)
//   the timed packed phase
//   refill the buffers, and the timed scalar phase (where both phases run)
//   release the buffers, last to first
//
// and the end of the process where a buffer cannot be obtained. What a
// skeleton chooses is which phases run (both, or the packed phase alone) and
// how a phase is timed: Timing (one interval, harness/kernel_skeleton.h;
// clocked stretches, harness/clocked_skeleton.h), a type of static functions,
// each handed the skeleton's state (its own arguments, whatever that timing
// needs, the counter's rate first: read before the buffers are obtained):
//
//   Timing::element_count(state...)    the elements per buffer, read where a
//                                       step needs them
//   Timing::phase<Row, P>(buffers, state...)
//                                       the timed phase P, with what the timing
//                                       runs before and after it outside its
//                                       timed code; its result (seconds, or a
//                                       clocked phase)
//   Timing::durations(state..., packed[, scalar])
//                                       what the skeleton returns, from the
//                                       phases' results
//
// Each skeleton compiles to the code it had when its steps were written out in
// it: every step is inlined where the sequence names it
// (SIMDSPEED_ALWAYS_INLINE), and the state is a list of plain arguments, each
// read where a step uses it. (Gathered into an object first, or read by a
// timing's member function, it made g++ lay out some skeletons' stack
// differently.)
//
// Every function here is a template of the row: instantiated on a row of an
// unnamed namespace, it has internal linkage.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "harness/aligned_buffer.h"
#include "harness/benchmark_kernel.h"
#include "harness/compiler_barrier.h"
#include "harness/test_data_generator.h"

namespace simdspeed {

// Writes one generator block into every 16-byte block of the buffers, A before B
// at each: whatever the row's width, the same data as the 128-bit row's.
template <class Row>
SIMDSPEED_ALWAYS_INLINE void fill_buffers(TestDataGenerator& generator, typename Row::Element* a,
                                          typename Row::Element* b, std::uint64_t element_count) {
    constexpr std::uint64_t per_block = TestDataGenerator::BLOCK_BYTES / sizeof(typename Row::Element);
    const std::uint64_t blocks = (element_count + per_block - 1) / per_block;
    generator.fill_blocks(a, Row::buffer_count == 2 ? b : nullptr, static_cast<std::size_t>(blocks));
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

// Release: last to first.
template <class Row, class Allocator>
SIMDSPEED_ALWAYS_INLINE void release_buffers(const KernelBuffers<Row>& buffers) {
    if constexpr (Row::buffer_count == 2) {
        Allocator::release(buffers.b);
    }
    Allocator::release(buffers.a);
}

// A skeleton's timed phases.
enum class Phase { packed, scalar };

// Which phases a skeleton runs: a row's both, or a form's packed phase alone.
enum class TimedPhases { both, packed_alone };

template <class Row, class Allocator, TimedPhases Phases, class Timing, class... State>
SIMDSPEED_ALWAYS_INLINE auto run_skeleton(State... state) {
    TestDataGenerator generator(GENERATOR_SEED);
    const KernelBuffers<Row> buffers = prepare_buffers<Row, Allocator>(generator, Timing::element_count(state...));
    const auto packed = Timing::template phase<Row, Phase::packed>(buffers, state...);
    if constexpr (Phases == TimedPhases::packed_alone) {
        release_buffers<Row, Allocator>(buffers);
        return Timing::durations(state..., packed);
    } else {
        fill_buffers<Row>(generator, buffers.a, buffers.b, Timing::element_count(state...));
        const auto scalar = Timing::template phase<Row, Phase::scalar>(buffers, state...);
        release_buffers<Row, Allocator>(buffers);
        return Timing::durations(state..., packed, scalar);
    }
}

}  // namespace simdspeed
