/*
 * Picks out the packed and the scalar loop of a row's kernel from a disassembly and writes a loop
 * as assembly text under a label. A loop holds pointers to instructions, not copies, so the
 * disassembly must outlive it.
 */
#include "tools/inspect/loops.h"

namespace simdspeed::inspect {

namespace {

// The pass's longest loop: its only one, or, where its last steps are bounded,
// the loop of its whole steps.
Loop main_loop(const audit::Function& pass) {
    // A pass without a backward branch keeps this empty code.
    Loop best;
    best.function = pass.name;
    for (const audit::Instruction& branch : pass.code) {
        if (!audit::is_backward_branch(branch)) {
            continue;
        }
        std::vector<const audit::Instruction*> code = audit::loop_closed_by(pass, branch);
        // Loops of equal length leave the first one in place.
        if (code.size() > best.code.size()) {
            best.code = code;
        }
    }
    return best;
}

}  // namespace

RowLoops loops_of(const audit::Disassembly& program, const std::string& kernel) {
    RowLoops loops;
    audit::Findings findings;
    const audit::RowCode code = audit::find_row_code(program, kernel, findings);
    // With several passes of a kind there is no single loop to choose, so found keeps its default
    // and the findings are dropped.
    if (code.kernel == nullptr || code.packed_passes.size() != 1 || code.scalar_passes.size() != 1) {
        return loops;
    }
    loops.found = true;
    loops.packed = main_loop(*code.packed_passes.front());
    loops.scalar = main_loop(*code.scalar_passes.front());
    return loops;
}

std::string assembly_of(const Loop& loop) {
    std::string text = ".Lloop:\n";
    for (const audit::Instruction* instruction : loop.code) {
        // The jump's own target is replaced by the label, wherever it led.
        if (audit::is_jump(*instruction)) {
            text += "\t" + instruction->mnemonic + " .Lloop\n";
        } else if (!audit::is_padding(*instruction)) {
            text += "\t" + instruction->text() + "\n";
        }
    }
    return text;
}

}  // namespace simdspeed::inspect
