#pragma once

// The rows' tables. Each group lists its rows once, in its own code
// (kernels/<group>/<group>_group.cpp), one line each; the row's declaration
// (kernels/) is all there is to it. The report and simdspeed-stats walk these
// tables, and the machine-code audit reads from them what each row's code must
// be.

#include <cstddef>
#include <cstdint>
#include <string>

#include "harness/benchmark_kernel.h"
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
// so that a kernel and a declaration of different rows cannot meet.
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

}  // namespace simdspeed
