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
// requires of every row: patterns of instructions it must show and must not
// (the audit's pattern language, described and applied in tests/audit/checks.cpp),
// and what one scalar step is, all of it: the mnemonics of its operations (work,
// as opposed to moving data, comparing or counting the loop), how many of them it
// executes, and how many memory operands it reads and writes (constants aside). A row
// whose last steps are bounded (bounded_scalar_steps) gives theirs too. Every
// scalar loop must be exactly one step of either kind per iteration.
struct StepWork {
    int operations = 0;
    int reads = 0;
    int writes = 0;
};

struct ScalarCode {
    std::array<const char*, 3> shows = {};        // each is somewhere in the scalar pass
    std::array<const char*, 2> never_shows = {};  // nowhere in the scalar pass
    const char* work = "";                        // the step's operations' mnemonics, blank-separated
    StepWork step = {};
    StepWork bounded_step = {};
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

// Whether a label is the mnemonic in capitals, a colon and a blank.
constexpr bool label_names(const wchar_t* label, const char* mnemonic) {
    std::size_t i = 0;
    for (; mnemonic[i] != '\0'; ++i) {
        const char c = mnemonic[i];
        if (label[i] != static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)) {
            return false;
        }
    }
    return label[i] == L':' && label[i + 1] == L' ' && label[i + 2] == L'\0';
}

constexpr bool same_text(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// A row's table entry; Row is its declaration (kernels/), the rest is its line
// in the group's table (SIMDSPEED_ROW_ENTRY below). In a table, which is a
// constant, a label or a kernel's mnemonic that is not the declaration's own
// instruction fails the build: the throw cannot be evaluated in a constant.
template <class Row>
constexpr RowEntry row(const wchar_t* label, BenchmarkKernel* kernel, const char* kernel_mnemonic,
                       ScalarCode scalar_code) {
    if (!same_text(kernel_mnemonic, Row::packed_instruction)) {
        throw "the kernel is not named after the row's instruction";
    }
    if (!label_names(label, Row::packed_instruction)) {
        throw "the label is not the row's instruction";
    }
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

// A group's rows are one list, each row one line, in a macro of the group
//
//   #define SSE_ROWS(ROW) ROW(Addps, addps, L"ADDPS: ", {{"^addss "}}) ...
//
// of its declaration, its instruction's mnemonic, its label and what its scalar
// machine code must show. The list defines each row's kernel, bench_<mnemonic>,
// which measures that declaration, and the group's table of entries:
//
//   SSE_ROWS(SIMDSPEED_ROW_KERNEL)
//   constexpr RowEntry SSE_TABLE[] = {SSE_ROWS(SIMDSPEED_ROW_ENTRY)};
//
// so that a kernel, a label and a declaration of different rows cannot meet.
#define SIMDSPEED_ROW_KERNEL(Row, mnemonic, label, ...)                                  \
    void bench_##mnemonic(std::uint64_t element_count, double& simd_seconds, double& scalar_seconds) { \
        run_kernel<Row>(element_count, PASS_COUNT, simd_seconds, scalar_seconds);         \
    }
#define SIMDSPEED_ROW_ENTRY(Row, mnemonic, label, ...) row<Row>(label, bench_##mnemonic, #mnemonic, __VA_ARGS__),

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
