#pragma once

// The wider forms of the rows as tests/kernels/forms_test.cpp runs them: each
// extension's forms, the lines of kernels/form_table.h that name it, paired
// with their rows, in a table of tests/kernels/form_cases_unit.cpp, which the build
// compiles once for each such extension with its flags alone.
//
// That unit holds the table and the forms' passes alone, no GoogleTest and no
// other code: whatever a compiler emits there may use the extension's
// instructions (under -mavx, clang++ moves the data of a test's registration
// with VEX instructions), and none of it may run before a test has found the
// extension offered (registration runs when the program starts) or be the copy
// of an inline function that the linker keeps for every other file. So the
// table is constant data, read without calling into that unit, and nothing
// there but the table has external linkage (form_tables_linkage.cmake checks it).

#include <cstddef>
#include <cstdint>

#include "harness/extensions.h"
#include "harness/kernel_skeleton.h"
#include "harness/row_table.h"

namespace simdspeed::test {

// `passes` packed passes over the `elements` elements of A (and B).
using PackedPasses = void (*)(void* a, void* b, std::uint64_t elements, int passes);

struct FormCase {
    const char* name;
    Extension extension;
    std::size_t element_bytes;
    int buffer_count;
    FormResult result;  // what its passes are held to: its row's bits, or its own bound
    PackedPasses form;
    PackedPasses row;
};

// One extension's table.
struct FormCases {
    const FormCase* begin;
    const FormCase* end;
};

// One table for each extension with wider forms, <extension>_form_cases; the
// others are never defined, and named in a discarded branch at most
// (tests/kernels/forms_test.cpp).
#define SIMDSPEED_DECLARE_FORM_CASES(name, ...) extern const FormCases name##_form_cases;
SIMDSPEED_EXTENSIONS(SIMDSPEED_DECLARE_FORM_CASES)
#undef SIMDSPEED_DECLARE_FORM_CASES

namespace {

template <class Row>
void packed_passes(void* a, void* b, std::uint64_t elements, int passes) {
    using Element = typename Row::Element;
    for (int p = 0; p < passes; ++p) {
        packed_pass<Row>(static_cast<Element*>(a), static_cast<Element*>(b), elements);
    }
}

template <class Form>
constexpr FormCase form_case(const char* name) {
    return {name,
            Form::extension,
            sizeof(typename Form::Element),
            Form::buffer_count,
            Form::result,
            packed_passes<Form>,
            packed_passes<typename Form::NarrowRow>};
}

}  // namespace
}  // namespace simdspeed::test
