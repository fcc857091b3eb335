#pragma once

// The tables of the report. Each group lists its rows once, in its own code
// (kernels/<group>/<group>_group.cpp): label, kernel, and what its machine code
// must show. The driver lists the groups; the driver, simdspeed-stats and the
// tests all walk these same tables.

#include <array>
#include <cstddef>
#include <cstdint>

#include "harness/benchmark_kernel.h"
#include "harness/kernel_skeleton.h"

namespace simdspeed {

// A row measured at any size: element_count elements per buffer and pass_count
// passes per phase. The row's kernel is this at ELEMENT_COUNT and PASS_COUNT.
using RowMeasurement = void(std::uint64_t element_count, int pass_count, double& simd_seconds,
                            double& scalar_seconds);

// What the machine-code audit requires of a row's scalar pass, beyond what it
// requires of every row. Patterns are regular expressions matched against an
// instruction written with its memory operands as "mem" ("addss mem,%xmm0");
// {gp64} and {gp32} stand for a 64-bit and a 32-bit general-purpose register,
// and {work64} and {work32} for an operation on such registers or memory of
// that width, with no immediate operand (so that loop counting is not work).
struct ScalarCode {
    std::array<const char*, 3> shows = {};        // each is somewhere in the scalar pass
    std::array<const char*, 2> never_shows = {};  // nowhere in the scalar pass
};

// What the machine-code audit requires of a row's passes: its packed loop, the
// minimal loop around its instruction (kernels/packed_loop.h), and its scalar code.
struct MachineCodeExpectation {
    const char* packed_instruction;  // in its legacy SSE encoding
    const char* block_move;          // movaps, movapd or movdqa
    PackedForm packed_form;
    ScalarCode scalar;
};

struct RowEntry {
    const wchar_t* label;  // the mnemonic in capitals, a colon and a blank
    BenchmarkKernel* kernel;
    RowMeasurement* measure;
    std::size_t buffer_count;
    std::size_t element_bytes;
    std::uint64_t elements_per_block;
    std::uint64_t scalar_stride;  // elements a scalar step advances
    // Buffers that the scalar phase stores into (A, or A and B; every packed
    // phase stores into A alone): with the buffers it reads, the bytes a pass moves.
    std::size_t scalar_buffers_written;
    MachineCodeExpectation machine_code;
};

// A row's table entry; Row is its declaration (kernels/), the rest is its line
// in the group's table.
template <class Row>
constexpr RowEntry row(const wchar_t* label, BenchmarkKernel* kernel, ScalarCode scalar_code) {
    return {label,
            kernel,
            &run_kernel<Row>,
            Row::buffer_count,
            sizeof(typename Row::Element),
            Row::elements_per_block,
            Row::scalar_stride,
            Row::scalar_writes_b ? 2u : 1u,
            {Row::packed_instruction, block_move<typename Row::Element>(), Row::packed_form, scalar_code}};
}

// The instruction-set extension whose CPUID bit gates a group.
enum class Extension { sse, sse2, sse3 };

struct Group {
    Extension extension;
    const wchar_t* header;
    const RowEntry* rows;
    std::size_t row_count;

    const RowEntry* begin() const { return rows; }
    const RowEntry* end() const { return rows + row_count; }
};

}  // namespace simdspeed
