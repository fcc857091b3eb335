#pragma once

// The rows' tables. Each group lists its rows once, in its own code
// (kernels/<group>/<group>_rows.h), one line each, from which its unit
// (kernels/<group>/<group>_group.cpp, kernels/group_unit.h) defines its
// kernels and its table; the row's declaration
// (kernels/) is all there is to it. The report and simdspeed-stats walk these
// tables, and the machine-code audit reads from them what each row's code must
// be.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "harness/benchmark_kernel.h"
#include "harness/clocked_skeleton.h"
#include "harness/constexpr_text.h"
#include "harness/extensions.h"
#include "harness/kernel_skeleton.h"
#include "harness/scalar_code.h"
#include "harness/vector_width.h"

namespace simdspeed {

struct RowEntry;

// How a row is measured: its two durations for a workload. The row's table
// entry measures its declaration in its skeleton; tests put fakes in its place.
using RowMeasure = PhaseDurations(const RowEntry& row, const Workload& workload);

// What the machine-code audit requires of a row's passes: its packed loop, the
// minimal loop around its instruction (kernels/packed_loop.h), and its scalar code.
struct MachineCodeExpectation {
    const char* packed_instruction;  // in its width's encoding
    const char* block_move;          // the width's move of the element type
    PackedForm packed_form;
    ScalarCode scalar;
};

struct RowEntry {
    const char* name;      // the mnemonic in capitals, "ADDPS"
    const wchar_t* label;  // the name, a colon and a blank
    BenchmarkKernel* kernel;
    RowMeasure* measure;
    // Its packed phase alone, which its wider forms are compared with.
    RowMeasure* measure_packed;
    // Both, with each phase's core clock measured during it
    // (harness/clocked_skeleton.h): simdspeed-stats' measurements.
    RowMeasure* measure_clocked;
    RowMeasure* measure_packed_clocked;
    Extension extension;  // the one the row needs
    WidthInfo width;
    std::size_t buffer_count;
    std::size_t element_bytes;
    std::uint64_t elements_per_block;
    std::uint64_t scalar_stride;  // elements a scalar step advances
    // Buffers that the scalar phase stores into (A, or A and B; every packed
    // phase stores into A alone): with the buffers it reads, the bytes a pass moves.
    std::size_t scalar_buffers_written;
    MachineCodeExpectation machine_code;
};

// A row's mnemonic in capitals ("ADDPS"), and the name of its kernel by the
// kernel contract ("bench_addps").
inline std::string mnemonic_of(const RowEntry& row) { return row.name; }
inline std::string kernel_name_of(const RowEntry& row) {
    return std::string("bench_") + row.machine_code.packed_instruction;
}

// A row's names, from its declared instruction.
template <class Row>
inline constexpr RowNames NAMES_OF = names_of(Row::packed_instruction);

template <class Row>
PhaseDurations measure_declared(const RowEntry&, const Workload& workload) {
    return measure_workload<Row>(workload);
}

template <class Row>
PhaseDurations measure_packed_declared(const RowEntry&, const Workload& workload) {
    return measure_packed_workload<Row>(workload);
}

template <class Row>
PhaseDurations measure_clocked_declared(const RowEntry&, const Workload& workload) {
    return run_clocked_kernel<Row>(workload);
}

template <class Row>
PhaseDurations measure_packed_clocked_declared(const RowEntry&, const Workload& workload) {
    return run_clocked_packed_kernel<Row>(workload);
}

// simdspeed-stats' measurement of a row: its clocked skeleton, whatever the
// workload (the report's included), so that every phase carries its clock.
inline PhaseDurations measure_row_clocked(const RowEntry& row, const Workload& workload) {
    return row.measure_clocked(row, workload);
}

// A row's table entry, from its declaration and its kernel. In a table, which is
// a constant, a kernel named after another instruction than the declaration's
// fails the build: the throw cannot be evaluated in a constant.
template <class Row>
constexpr RowEntry row(BenchmarkKernel* kernel, const char* kernel_mnemonic) {
    if (!same_text(kernel_mnemonic, Row::packed_instruction)) {
        throw "the kernel is not named after the row's instruction";
    }
    return {NAMES_OF<Row>.name,
            NAMES_OF<Row>.label,
            kernel,
            &measure_declared<Row>,
            &measure_packed_declared<Row>,
            &measure_clocked_declared<Row>,
            &measure_packed_clocked_declared<Row>,
            Row::extension,
            Row::Width::info,
            Row::buffer_count,
            sizeof(typename Row::Element),
            Row::elements_per_block,
            Row::scalar_stride,
            Row::scalar_writes_b ? 2u : 1u,
            {Row::packed_instruction, block_move<typename Row::Width, typename Row::Element>(), Row::packed_form,
             Row::scalar_code}};
}

// A group's rows are one list, each row one line, in a macro of the group
//
//   #define SSE_ROWS(ROW) ROW(Addps, addps) ROW(Subps, subps) ...
//
// of its declaration and its instruction's mnemonic, which names its kernel.
// The list defines each row's kernel, bench_<mnemonic>, which measures that
// declaration, and the group's table of entries:
//
//   SSE_ROWS(SIMDSPEED_ROW_KERNEL)
//   constexpr RowEntry SSE_TABLE[] = {SSE_ROWS(SIMDSPEED_ROW_ENTRY)};
//
// (as every group's unit does, kernels/group_unit.h), so that a kernel and a
// declaration of different rows cannot meet.
#define SIMDSPEED_ROW_KERNEL(Row, mnemonic)                                                             \
    void bench_##mnemonic(std::uint64_t element_count, double& simd_seconds, double& scalar_seconds) { \
        run_kernel<Row>(element_count, PASS_COUNT, simd_seconds, scalar_seconds);                     \
    }
#define SIMDSPEED_ROW_ENTRY(Row, mnemonic) row<Row>(bench_##mnemonic, #mnemonic),

struct Group {
    Extension extension;  // whose CPUID bit gates the group
    const wchar_t* header;
    const RowEntry* rows;
    std::size_t row_count;

    const RowEntry* begin() const { return rows; }
    const RowEntry* end() const { return rows + row_count; }
};

// A group of rows that all need its extension; a row that needs another fails
// the build.
template <std::size_t N>
constexpr Group group_of(Extension extension, const wchar_t* header, const RowEntry (&rows)[N]) {
    for (const RowEntry& entry : rows) {
        if (entry.extension != extension) {
            throw "a row of a group that needs another extension than the group's";
        }
    }
    return {extension, header, rows, N};
}

// Where a row is: its group, by the group's extension (the one every row of
// the group needs), and its place in the group's list.
struct RowRef {
    Extension group;
    std::size_t index;
};

constexpr bool operator==(const RowRef& x, const RowRef& y) { return x.group == y.group && x.index == y.index; }

// The place of Row among Rows, at compile time; a type not among them fails the
// build.
template <class Row, class... Rows>
constexpr std::size_t position_of() {
    constexpr bool same[] = {std::is_same_v<Row, Rows>...};
    for (std::size_t k = 0; k < sizeof...(Rows); ++k) {
        if (same[k]) {
            return k;
        }
    }
    throw "not a row of its group's list";
}

// A group's list as types, for position_of: SSE_ROWS(SIMDSPEED_ROW_TYPE).
#define SIMDSPEED_ROW_TYPE(Row, mnemonic) , Row

// What a wider form computes: its row's bits (on each element, or on each
// 128-bit lane), or, where the width has no form of the row's instruction, an
// approximation of its own, within the bound its documentation gives: a
// relative error below 2^-14 of 1/x or of 1/sqrt(x).
enum class FormResult { row_bits, reciprocal_14, reciprocal_sqrt_14 };

// What to say of a form's result wherever its figures are shown, or "".
constexpr const char* note_of(FormResult result) {
    return result == FormResult::row_bits
               ? ""
               : "VRCP14PS and VRSQRT14PS: a relative error below 2^-14, not the 128-bit approximation";
}

// A wider form of a row (FormShape in harness/kernel_skeleton.h): its packed
// phase at another width, on the row's buffers and data. Its kernel,
// bench_<instruction>_<register> (bench_vaddps_ymm), times that phase alone.
using FormKernel = void(std::uint64_t element_count, double& simd_seconds);

// A form's measurement: its skeleton (run_packed_kernel, in the form's own
// translation unit), called from the caller's, so that the only code compiled
// with the form's extension is the skeleton that its kernel also runs.
struct FormMeasure {
    void (*skeleton)(std::uint64_t element_count, int pass_count, double& simd_seconds, PhaseGate gate);
    // The packed phase with its core clock (harness/clocked_skeleton.h).
    PhaseDurations (*clocked)(const Workload& workload);

    // The packed phase; scalar_seconds stay 0.
    PhaseDurations operator()(const Workload& workload) const {
        PhaseDurations durations;
        skeleton(workload.element_count, workload.pass_count, durations.simd_seconds, workload.gate);
        return durations;
    }
};

struct FormEntry {
    RowRef row_ref;           // the row it is a form of
    const char* row;          // that row's name, "ADDPS"
    const char* kernel_name;  // "bench_vaddps_ymm"
    FormKernel* kernel;
    FormMeasure measure;
    Extension extension;
    WidthInfo width;
    std::size_t buffer_count;
    std::size_t element_bytes;
    std::uint64_t elements_per_block;
    MachineCodeExpectation machine_code;  // its scalar code is the row's: none here
    FormResult result;
    const char* note;  // what to say wherever it is shown, or ""
};

// A form's entry, from its declaration (a line of kernels/form_table.h) and its kernel.
template <class Form>
constexpr FormEntry form(FormKernel* kernel, const char* kernel_name, RowRef row_ref) {
    return {row_ref,
            NAMES_OF<typename Form::NarrowRow>.name,
            kernel_name,
            kernel,
            {&run_packed_kernel<Form>, &run_clocked_packed_kernel<Form>},
            Form::extension,
            Form::Width::info,
            Form::buffer_count,
            sizeof(typename Form::Element),
            Form::elements_per_block,
            {Form::packed_instruction, block_move<typename Form::Width, typename Form::Element>(), Form::packed_form,
             ScalarCode{}},
            Form::result,
            note_of(Form::result)};
}

// The forms of one extension, in the order of their lines in kernels/form_table.h.
struct FormGroup {
    Extension extension;
    const FormEntry* forms;
    std::size_t form_count;

    const FormEntry* begin() const { return forms; }
    const FormEntry* end() const { return forms + form_count; }
};

}  // namespace simdspeed
