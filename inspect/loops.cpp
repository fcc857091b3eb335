#include "inspect/loops.h"

namespace simdspeed::inspect {

namespace {

// The pass's longest loop: its only one, or, where its last steps are bounded,
// the loop of its whole steps.
Loop main_loop(const machine_code::Function& pass) {
    Loop best;
    best.function = pass.name;
    for (const machine_code::Instruction& branch : pass.code) {
        if (!machine_code::is_backward_branch(branch)) {
            continue;
        }
        std::vector<const machine_code::Instruction*> code = machine_code::loop_closed_by(pass, branch);
        if (code.size() > best.code.size()) {
            best.code = code;
        }
    }
    return best;
}

}  // namespace

RowLoops loops_of(const machine_code::Disassembly& program, const std::string& kernel, int timed_phases) {
    RowLoops loops;
    machine_code::Findings findings;
    const machine_code::RowCode code = machine_code::find_row_code(program, kernel, findings, timed_phases);
    if (code.kernel == nullptr || code.packed_passes.size() != 1 ||
        code.scalar_passes.size() != static_cast<std::size_t>(timed_phases - 1)) {
        return loops;
    }
    loops.found = true;
    loops.packed = main_loop(*code.packed_passes.front());
    if (timed_phases == 2) {
        loops.scalar = main_loop(*code.scalar_passes.front());
    }
    return loops;
}

std::string assembly_of(const Loop& loop) {
    std::string text = "1:\n";
    for (const machine_code::Instruction* instruction : loop.code) {
        if (machine_code::is_jump(*instruction)) {
            text += "\t" + instruction->mnemonic + " 1b\n";
        } else if (!machine_code::is_padding(*instruction)) {
            text += "\t" + instruction->text() + "\n";
        }
    }
    return text;
}

}  // namespace simdspeed::inspect
