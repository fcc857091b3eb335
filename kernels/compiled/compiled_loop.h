#pragma once

// A row's compiled form: its scalar work as a plain C++ loop, left to the
// compiler to vectorise at one width. The loop is the scalar phase's
// (harness/step_loop.h), step by step and element by element, with the
// barriers taken out: the buffers are __restrict pointers, the step is the
// row's scalar step (or, where that step is written to keep the compiler away
// from it, the row's compiled_step of the same operations), and the only
// barrier is the skeleton's, between passes, so that passes are not folded
// into one.
//
// A form is measured by the skeleton of a packed phase alone
// (run_packed_kernel, run_clocked_packed_kernel), as a wider form is: its
// shape, CompiledShape<Row, Width>, has blocks of one element, and its
// "packed blocks" are the compiled loop over that many elements. So its
// buffers, data, passes and clock are those of the row's packed phase, and the
// machine-code audit finds its timed phase and its pass as it finds a form's.
//
// Each width's forms are one translation unit (kernels/compiled/compiled_unit.cpp),
// built with the optimiser and the vectoriser on, that width's flags alone and
// -ffp-contract=off, so that a multiply and an add stay two roundings, as in
// the scalar step. A row may say in its declaration what its compiled form
// computes where a reader might expect otherwise (compiled_note), and why its
// results are not the scalar phase's where they cannot be (compiled_differs).
//
// Every function here is a template of the form's shape, which names the row
// and the width: instantiated on the rows of an unnamed namespace, it has
// internal linkage, and each width's copy has a name of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "harness/clocked_skeleton.h"
#include "harness/kernel_skeleton.h"
#include "harness/row_table.h"
#include "harness/step_loop.h"
#include "harness/vector_width.h"

namespace simdspeed {

namespace compiled {

template <class Row, class = void>
struct HasCompiledStep : std::false_type {};
template <class Row>
struct HasCompiledStep<Row, std::void_t<decltype(&Row::compiled_step)>> : std::true_type {};

template <class Row, class = void>
struct HasCompiledBoundedStep : std::false_type {};
template <class Row>
struct HasCompiledBoundedStep<Row, std::void_t<decltype(&Row::compiled_bounded_step)>> : std::true_type {};

template <class Row, class = void>
struct NoteOf {
    static constexpr const char* note = "";
};
template <class Row>
struct NoteOf<Row, std::void_t<decltype(Row::compiled_note)>> {
    static constexpr const char* note = Row::compiled_note;
};

template <class Row, class = void>
struct DiffersOf {
    static constexpr const char* differs = "";
};
template <class Row>
struct DiffersOf<Row, std::void_t<decltype(Row::compiled_differs)>> {
    static constexpr const char* differs = Row::compiled_differs;
};

// A compiled form's steps (harness/step_loop.h): the row's compiled step where
// it declares one, its scalar step otherwise, with no barrier between them.
template <class Row>
struct Steps {
    template <class... At>
    static void step(At... at) {
        if constexpr (HasCompiledStep<Row>::value) {
            Row::compiled_step(at...);
        } else {
            Row::scalar_step(at...);
        }
    }
    static void after_step() {}
};

// Its bounded tail: the scalar pass's last bounded_scalar_steps steps, each
// the row's compiled bounded step where it declares one, its bounded scalar
// step otherwise. Written out step by step (harness/step_loop.h), so that
// the loop the compiler vectorises is the pass's main loop alone.
template <class Row>
struct Tail {
    static constexpr std::uint64_t steps = Row::bounded_scalar_steps;
    static constexpr bool straight_line = true;
    template <class... At>
    static void step(At... at) {
        if constexpr (HasCompiledBoundedStep<Row>::value) {
            Row::compiled_bounded_step(at...);
        } else {
            Row::bounded_scalar_step(at...);
        }
    }
};

// The compiled loop: the scalar pass's loop (harness/step_loop.h) in its
// order, with no barrier, over buffers that the compiler may take to be apart.
template <class Row>
inline void compiled_loop(typename Row::Element* __restrict a, typename Row::Element* __restrict b,
                          std::uint64_t element_count) {
    step_loop<Row, Steps<Row>, Tail<Row>>(a, b, element_count);
}

}  // namespace compiled

// The compiled form of Row at Width: the row's element type, buffers and data,
// in blocks of one element, so that the skeleton's packed pass (packed_pass)
// hands packed_blocks the element count.
template <class Narrow, class W>
struct CompiledShape {
    using Row = Narrow;
    using Element = typename Narrow::Element;
    using Width = W;
    static constexpr int buffer_count = Narrow::buffer_count;
    static constexpr std::uint64_t elements_per_block = 1;

    static void packed_blocks(Element* a, Element* b, std::uint64_t elements) {
        compiled::compiled_loop<Narrow>(a, b, elements);
    }
    static void packed_blocks(Element* a, std::uint64_t elements) {
        compiled::compiled_loop<Narrow>(a, nullptr, elements);
    }
};

// `passes` compiled passes over A (and B), with the skeleton's barrier between
// them, for the tests.
template <class Shape>
void compiled_passes(void* a, void* b, std::uint64_t elements, int passes) {
    using Element = typename Shape::Element;
    for (int p = 0; p < passes; ++p) {
        packed_pass<Shape>(static_cast<Element*>(a), static_cast<Element*>(b), elements);
        compiler_barrier(a);
        compiler_barrier(b);
    }
}

// The extensions a compiled form's code needs: the row's own at 128 bits,
// AVX2 at 256, AVX-512 F, BW, DQ and VL at 512. Its code may use any of them
// (the audit holds it to them); a form runs where all of them are offered.
struct CompiledNeeds {
    Extension extensions[4] = {};
    std::size_t count = 0;

    const Extension* begin() const { return extensions; }
    const Extension* end() const { return extensions + count; }
};

// A compiled form's entry: its row and width, its kernel,
// bench_<mnemonic>_compiled_<bits>, which times its pass alone in the skeleton
// of a packed phase (PASS_COUNT passes), its measurement, and what its row's
// declaration says of it.
struct CompiledEntry {
    RowRef row_ref;           // the row it is a form of
    const char* row;          // "ADDPS"
    const char* kernel_name;  // "bench_addps_compiled_256"
    unsigned bits;
    CompiledNeeds needs;
    FormKernel* kernel;
    FormMeasure measure;
    void (*passes)(void* a, void* b, std::uint64_t elements, int passes);
    std::size_t element_bytes;
    unsigned step_elements;  // the elements a scalar step takes (its row's scalar_stride)
    unsigned step_writes;    // the memory operands a scalar step writes (its row's scalar_code)
    int buffer_count;
    const char* note;     // what it computes, where a reader might expect otherwise; or ""
    const char* differs;  // why its results are not the scalar phase's; "" where they are
};

// A compiled form's name in simdspeed-stats' benchmarks and in
// simdspeed-inspect: "ADDPS/compiled/bits:256".
inline std::string compiled_name(const CompiledEntry& form) {
    return std::string(form.row) + "/compiled/bits:" + std::to_string(form.bits);
}

template <class Row, class Width>
constexpr CompiledEntry compiled_entry(RowRef row_ref, unsigned bits, CompiledNeeds needs, FormKernel* kernel,
                                       const char* kernel_name) {
    using Shape = CompiledShape<Row, Width>;
    return {row_ref,
            NAMES_OF<Row>.name,
            kernel_name,
            bits,
            needs,
            kernel,
            {&run_packed_kernel<Shape>, &run_clocked_packed_kernel<Shape>},
            &compiled_passes<Shape>,
            sizeof(typename Row::Element),
            static_cast<unsigned>(Row::scalar_stride),
            static_cast<unsigned>(Row::scalar_code.whole_step.writes),
            Row::buffer_count,
            compiled::NoteOf<Row>::note,
            compiled::DiffersOf<Row>::differs};
}

// One width's compiled forms, in report order.
struct CompiledGroup {
    unsigned bits;
    const CompiledEntry* forms;
    std::size_t form_count;

    const CompiledEntry* begin() const { return forms; }
    const CompiledEntry* end() const { return forms + form_count; }
};

}  // namespace simdspeed
