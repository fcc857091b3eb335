#pragma once

// The checks of the machine-code audit. Each returns what it found wrong, as
// findings named by the check that made them; none means the code passed.

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/machine_code/discovery.h"
#include "harness/kernel_skeleton.h"
#include "harness/row_table.h"

namespace simdspeed::audit {

// The machine-code reader's instructions, functions and findings.
using namespace simdspeed::machine_code;

// The checks, by name (those of finding a row's code in discovery.h).
namespace check {
using namespace simdspeed::machine_code::check;
constexpr const char* row_instruction = "row instruction";
constexpr const char* one_per_block_store = "one per block store";
constexpr const char* aligned_moves = "aligned moves";
constexpr const char* a_is_destination = "A is the destination";
constexpr const char* minimal_loop = "the minimal packed loop";
constexpr const char* scalar_operation = "scalar operation";
constexpr const char* scalar_only = "scalar only";
constexpr const char* claimed_only = "only what the row claims";
constexpr const char* one_step_per_iteration = "one step per iteration";
constexpr const char* pass_count = "the pass count";
constexpr const char* no_call_in_pass = "no call in a pass";
constexpr const char* loop_on_line = "loop on a 64-byte line";
constexpr const char* branch_in_half_line = "branch within 32 bytes";
constexpr const char* no_padding_in_loop = "no padding in a loop";
constexpr const char* legacy_encoding = "legacy encoding";
constexpr const char* baseline_or_sse3 = "no extension after SSE3";
constexpr const char* sse3_in_sse3_rows = "SSE3 only in the SSE3 rows";
constexpr const char* rows_instruction_set = "the rows' instruction sets";
}  // namespace check

// The registry of the checks: every check, with what it guards. A finding can
// only be made under a registered name, and the fixture tests show every
// registered check failing on a fault of its own, so a check cannot be added
// without one.
struct CheckInfo {
    const char* name;
    const char* guards;
};
const std::vector<CheckInfo>& registry();

// What a row's code must be, from its line in its group's table.
struct RowExpectation {
    std::string kernel;              // bench_addps
    std::string packed_instruction;  // addps
    std::string block_move = "movaps";
    PackedForm packed_form = PackedForm::two_buffers;
    std::size_t buffer_count = 2;
    bool sse3 = false;  // a row of the SSE3 group
    std::vector<std::string> scalar_shows;
    std::vector<std::string> scalar_never_shows;
    // All that a scalar step is (row_table.h's ScalarCode): the mnemonics of
    // its operations, and per step and per bounded step its operations, reads
    // and writes.
    std::set<std::string> scalar_work;
    StepWork scalar_step;
    StepWork bounded_scalar_step;
    int pass_count = 1000;  // what the kernel hands its skeleton
};

// The packed loop that every row's pass must be, its registers renamed in order
// of appearance (general-purpose g1, g2, ..., vector x1, ...; an immediate $imm):
// the aligned load of A's block at (A + i), the row's instruction, the store
// over A's block, the index update and the branch.
std::vector<std::string> minimal_loop(const RowExpectation& row);

// Every check of one row: its timed phases, its passes and their loops.
Findings audit_row(const Disassembly& program, const RowExpectation& row);

// No VEX or EVEX, nor any extension after SSE3, in the program's own code, and
// SSE3 only in code that only the SSE3 rows' kernels reach.
Findings audit_instruction_sets(const Disassembly& program, const std::vector<std::string>& sse3_kernels,
                                const std::vector<std::string>& other_kernels);

}  // namespace simdspeed::audit
