#pragma once

// The one skeleton behind every kernel. A row declares only its shape (element
// type, buffer count, scalar stride), its packed instruction and its scalar step:
//
//   struct Addps : RowShape<float, 2> {
//       SIMDSPEED_PACKED_TWO_BUFFERS(addps, _mm_add_ps)     // kernels/packed_loop.h
//       static void scalar_step(float* a, const float* b);  // one scalar step
//   };
//
// which gives it packed_blocks(a, b, blocks), its pass over that many blocks.
// One-buffer rows take only `a`. A row whose last scalar steps would reach past
// the buffers sets bounded_scalar_steps and gives a bounded_scalar_step for them.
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
#include "harness/high_resolution_timer.h"
#include "harness/test_data_generator.h"

namespace simdspeed {

constexpr std::uint64_t BLOCK_BYTES = 16;

// How the packed instruction takes its operands: A's block in a register and
// B's block from memory; A's block from memory (an instruction of one operand);
// or A's block in a register and an immediate.
enum class PackedForm { two_buffers, from_memory, immediate };

// The aligned 16-byte move of a block of elements of type T.
template <class T>
constexpr const char* block_move() {
    if constexpr (std::is_same_v<T, float>) {
        return "movaps";
    } else if constexpr (std::is_same_v<T, double>) {
        return "movapd";
    } else {
        return "movdqa";
    }
}

template <class T, int Buffers>
struct RowShape {
    static_assert(Buffers == 1 || Buffers == 2, "a row has one or two buffers");
    using Element = T;
    static constexpr int buffer_count = Buffers;
    static constexpr std::uint64_t elements_per_block = BLOCK_BYTES / sizeof(T);
    // Elements the scalar phase advances per step.
    static constexpr std::uint64_t scalar_stride = 1;
    // Trailing steps of a scalar pass that run bounded_scalar_step instead.
    static constexpr std::uint64_t bounded_scalar_steps = 0;
    // Whether the scalar phase stores into B as well as into A.
    static constexpr bool scalar_writes_b = false;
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

template <class Row>
inline void scalar_step_at(typename Row::Element* a, typename Row::Element* b, std::uint64_t k,
                           bool bounded) {
    static_cast<void>(b);
    if constexpr (Row::buffer_count == 2) {
        if constexpr (Row::bounded_scalar_steps > 0) {
            if (bounded) {
                Row::bounded_scalar_step(a + k, b + k);
                return;
            }
        }
        Row::scalar_step(a + k, b + k);
    } else {
        if constexpr (Row::bounded_scalar_steps > 0) {
            if (bounded) {
                Row::bounded_scalar_step(a + k);
                return;
            }
        }
        Row::scalar_step(a + k);
    }
}

// One pass of the scalar phase. The barrier after every step makes each step load
// its operands from memory and store its result before the next step begins, so
// steps are never fused, vectorised, or short-circuited through registers where
// one step writes what the next one reads. It emits no instruction.
template <class Row>
SIMDSPEED_NOINLINE SIMDSPEED_FLATTEN void scalar_pass(typename Row::Element* a, typename Row::Element* b,
                                    std::uint64_t element_count) {
    constexpr std::uint64_t bounded_elements = Row::bounded_scalar_steps * Row::scalar_stride;
    const std::uint64_t full_end = element_count > bounded_elements ? element_count - bounded_elements : 0;
    std::uint64_t k = 0;
    for (; k < full_end; k += Row::scalar_stride) {
        scalar_step_at<Row>(a, b, k, false);
        compiler_barrier();
    }
    if constexpr (Row::bounded_scalar_steps > 0) {
        for (; k < element_count; k += Row::scalar_stride) {
            scalar_step_at<Row>(a, b, k, true);
            compiler_barrier();
        }
    }
}

// Writes one generator block into every block of the buffers, A before B at each.
template <class Row>
void fill_buffers(TestDataGenerator& generator, typename Row::Element* a, typename Row::Element* b,
                  std::uint64_t element_count) {
    const std::uint64_t blocks = (element_count + Row::elements_per_block - 1) / Row::elements_per_block;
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

template <class Row>
std::size_t buffer_bytes(std::uint64_t element_count) {
    using Element = typename Row::Element;
    constexpr auto largest = static_cast<std::size_t>(-1);
    if (element_count > largest / sizeof(Element)) {
        return largest;  // no allocation can serve it
    }
    return static_cast<std::size_t>(element_count) * sizeof(Element);
}

// The kernel skeleton, with pass_count passes per phase (PASS_COUNT in the
// report). Allocator is AlignedBuffer in the program; tests put a scripted one in
// its place. One copy serves the row's kernel and simdspeed-stats alike.
template <class Row, class Allocator = AlignedBuffer>
SIMDSPEED_NOINLINE void run_kernel(std::uint64_t element_count, int pass_count, double& simd_seconds,
                                   double& scalar_seconds) {
    using Element = typename Row::Element;
    const std::int64_t frequency = HighResolutionTimer::frequency();
    TestDataGenerator generator(GENERATOR_SEED);

    const std::size_t bytes = buffer_bytes<Row>(element_count);
    auto* const a = static_cast<Element*>(Allocator::obtain(bytes, A_PAGE_OFFSET));
    if (a == nullptr) {
        std::abort();
    }
    Element* b = nullptr;
    if constexpr (Row::buffer_count == 2) {
        b = static_cast<Element*>(Allocator::obtain(bytes, B_PAGE_OFFSET));
        if (b == nullptr) {
            Allocator::release(a);
            std::abort();
        }
    }

    fill_buffers<Row>(generator, a, b, element_count);
    simd_seconds =
        timed_passes<Row>([=] { packed_pass<Row>(a, b, element_count); }, pass_count, a, b, frequency);

    fill_buffers<Row>(generator, a, b, element_count);
    scalar_seconds =
        timed_passes<Row>([=] { scalar_pass<Row>(a, b, element_count); }, pass_count, a, b, frequency);

    if constexpr (Row::buffer_count == 2) {
        Allocator::release(b);
    }
    Allocator::release(a);
}

}  // namespace simdspeed
