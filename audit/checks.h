#pragma once

// The checks of the machine-code audit. Each returns what it found wrong, as
// findings named by the check that made them; none means the code passed.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness/extensions.h"
#include "harness/kernel_skeleton.h"
#include "harness/row_table.h"
#include "machine_code/discovery.h"

namespace simdspeed::audit {

// The machine-code reader's instructions, functions and findings.
using namespace simdspeed::machine_code;

// The checks of a row's passes and of the program's instruction sets (those of
// finding a row's code are in machine_code/discovery.h).
#define SIMDSPEED_AUDIT_CHECKS(X)                                                                             \
    X(pass_count, "the pass count", "the kernel hands its skeleton the report's pass count")                  \
    X(row_instruction, "row instruction", "the packed pass holds the row's instruction")                      \
    X(one_per_block_store, "one per block store", "one instruction per aligned block store")                 \
    X(aligned_moves, "aligned moves", "no unaligned move in the packed pass")                                \
    X(a_is_destination, "A is the destination",                                                              \
      "A's block is the destination, B's the source, the result stored over A's")                            \
    X(minimal_loop, "the minimal packed loop", "the packed pass is exactly the minimal loop")                \
    X(scalar_operation, "scalar operation", "the scalar pass shows the row's scalar operation and none it must not") \
    X(scalar_only, "scalar only", "no packed instruction in the scalar pass")                                \
    X(claimed_only, "only what the row claims",                                                              \
      "a scalar loop holds only the row's operations, data moves and loop counting")                         \
    X(one_step_per_iteration, "one step per iteration", "a scalar loop is one step per iteration, whole or bounded") \
    X(no_call_in_pass, "no call in a pass", "neither pass calls anything")                                   \
    X(loop_on_line, "loop on a 64-byte line", "every timed loop starts on a 64-byte boundary")               \
    X(branch_in_half_line, "branch within 32 bytes", "no closing branch crosses or ends on a 32-byte boundary") \
    X(no_padding_in_loop, "no padding in a loop", "no padding inside a loop")                                \
    X(clean_upper_state, "VZEROUPPER on every way out",                                                      \
      "no path out of a row's code (a return, a call, a jump elsewhere) leaves a YMM or ZMM upper half dirty")  \
    X(legacy_encoding, "legacy encoding",                                                                    \
      "no VEX or EVEX encoding in the program's own code where its rows' extension is encoded in the legacy forms") \
    X(no_extension_outside_the_table, "no extension outside the table",                                      \
      "no instruction outside the table of instruction sets (audit/instruction_sets.h: of an extension that " \
      "no row needs, SSSE3, SSE4, BMI, ...) in the program's own code")                                      \
    X(extension_in_its_rows, "an extension only in its rows",                                                \
      "an extension beyond the baseline only in code that only its rows reach")                              \
    X(rows_instruction_set, "the rows' instruction sets",                                                    \
      "the rows' code uses the baseline x86-64 set and the extension its rows need, nothing else; a wider "   \
      "form's code no legacy SSE")

namespace check {
using namespace simdspeed::machine_code::check;
SIMDSPEED_AUDIT_CHECKS(SIMDSPEED_DECLARE_CHECK)
}  // namespace check

// Every check: those of finding a row's code and the audit's own. The fixture
// tests show each of them failing on a fault of its own.
const std::vector<const Check*>& registry();

// What a row's code must be: its table entry, as the audit reads it.
struct RowExpectation {
    std::string kernel;              // bench_addps
    std::string packed_instruction;  // addps
    std::string block_move = "movaps";
    PackedForm packed_form = PackedForm::two_buffers;
    std::uint64_t block_bytes = 16;
    Encoding encoding = Encoding::legacy;  // of the width's instructions
    std::size_t buffer_count = 2;
    Extension extension = Extension::sse;  // the one the row needs
    int timed_phases = 2;                  // a wider form times its packed phase alone
    std::vector<std::string> scalar_shows;
    std::vector<std::string> scalar_never_shows;
    // All that a scalar step is (harness/scalar_code.h): the mnemonics of its
    // operations, and per step and per bounded step its operations, reads and
    // writes.
    std::set<std::string> scalar_work;
    StepWork scalar_step;
    StepWork bounded_scalar_step;
    int pass_count = 0;  // what the kernel must hand its skeleton
    // A compiled form's (kernels/compiled/): the extensions of its width, all
    // of which its code may use. Its loop is the compiler's own, the only
    // timed code whose shape the audit leaves to the compiler. Empty for a row
    // or a wider form.
    std::vector<Extension> compiled_extensions;
};

// The expectation of a row's entry, or of a wider form's: its declaration's
// code, and the report's PASS_COUNT.
RowExpectation expectation_of(const RowEntry& entry);
RowExpectation expectation_of(const FormEntry& entry);
// A compiled form's, from its kernel's name and its width's extensions.
RowExpectation compiled_expectation(std::string kernel, std::vector<Extension> extensions);

// The packed loop that every row's pass must be, its registers renamed in order
// of appearance (general-purpose g1, g2, ..., vector x1, ...; an immediate $imm):
// the aligned load of A's block at (A + i), the row's instruction (in the VEX
// and EVEX forms, its register named twice), the store over A's block, the
// index update by the block's bytes and the branch.
std::vector<std::string> minimal_loop(const RowExpectation& row);

// Every check of one row: its timed phases, its passes and their loops (a
// compiled form's: its timed phase, its clock, and its pass's calls and
// instruction sets).
Findings audit_row(const Disassembly& program, const RowExpectation& row);

// The program's own code in its instruction sets: what only the rows of one
// extension reach may use that extension (and what it builds on) besides the
// baseline, in its encoding; all else the baseline alone, in the legacy
// encoding; nothing of an extension outside the table anywhere.
Findings audit_instruction_sets(const Disassembly& program, const std::vector<RowExpectation>& rows);

}  // namespace simdspeed::audit
