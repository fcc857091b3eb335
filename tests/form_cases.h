#pragma once

// The wider forms of the rows as tests/forms_test.cpp runs them: each
// extension's forms, paired with their rows, in a table of
// tests/<extension>_forms_test.cpp, the one file built with the extension's
// flags.
//
// That file holds the table and the forms' passes alone, no GoogleTest and no
// other code: whatever a compiler emits there may use the extension's
// instructions (under -mavx, clang++ moves the data of a test's registration
// with VEX instructions), and none of it may run before a test has found the
// extension offered (registration runs when the program starts) or be the copy
// of an inline function that the linker keeps for every other file. So the
// table is constant data, read without calling into that file, and nothing
// there but the table has external linkage (form_tables_linkage.cmake checks it).

#include <cstddef>
#include <cstdint>

#include "harness/extensions.h"
#include "harness/kernel_skeleton.h"

namespace simdspeed::test {

// `passes` packed passes over the `elements` elements of A (and B).
using PackedPasses = void (*)(void* a, void* b, std::uint64_t elements, int passes);

// What a form's packed passes are held to: the bits its row's leave, or, for
// VRCP14PS and VRSQRT14PS, whose approximations are not their rows', the bound
// documented for their own: a relative error below 2^-14 of 1/x or 1/sqrt(x).
enum class Holds { row_bits, reciprocal_bound, reciprocal_sqrt_bound };

struct FormCase {
    const char* name;
    Extension extension;
    std::size_t element_bytes;
    int buffer_count;
    Holds holds;
    PackedPasses form;
    PackedPasses row;
};

// One extension's table.
struct FormCases {
    const FormCase* begin;
    const FormCase* end;
};

extern const FormCases AVX_FORMS;       // tests/avx_forms_test.cpp
extern const FormCases AVX2_FORMS;      // tests/avx2_forms_test.cpp
extern const FormCases AVX512F_FORMS;   // tests/avx512f_forms_test.cpp
extern const FormCases AVX512BW_FORMS;  // tests/avx512bw_forms_test.cpp
extern const FormCases AVX512DQ_FORMS;  // tests/avx512dq_forms_test.cpp

namespace {

template <class Row>
void packed_passes(void* a, void* b, std::uint64_t elements, int passes) {
    using Element = typename Row::Element;
    for (int p = 0; p < passes; ++p) {
        packed_pass<Row>(static_cast<Element*>(a), static_cast<Element*>(b), elements);
    }
}

template <class Form>
constexpr FormCase form_case(const char* name, Holds holds = Holds::row_bits) {
    return {name,
            Form::extension,
            sizeof(typename Form::Element),
            Form::buffer_count,
            holds,
            packed_passes<Form>,
            packed_passes<typename Form::NarrowRow>};
}

template <std::size_t N>
constexpr FormCases cases_of(const FormCase (&table)[N]) {
    return {table, table + N};
}

}  // namespace
}  // namespace simdspeed::test

// A table's line: the form, by its type's name, held to its row's bits.
#define SIMDSPEED_FORM_CASE(Form) form_case<Form>(#Form)
