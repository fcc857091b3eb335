#include "inspect/loops.h"

#include <cstdlib>
#include <map>
#include <regex>

namespace simdspeed::inspect {

namespace {

// A general register by its 64-bit name, and whether it was named by its
// 32-bit one ("%ecx": "%rcx", "%r9d": "%r9"), whose additions an address
// indexed by it takes as the 64-bit register's.
std::string full_register(const std::string& name, bool& narrow) {
    static const std::regex legacy(R"(^%e(ax|bx|cx|dx|si|di|bp|sp)$)");
    static const std::regex numbered(R"(^%(r[0-9]+)d$)");
    std::smatch match;
    narrow = true;
    if (std::regex_match(name, match, legacy)) {
        return "%r" + match[1].str();
    }
    if (std::regex_match(name, match, numbered)) {
        return "%" + match[1].str();
    }
    narrow = false;
    return name;
}

// The constant an instruction adds to its register each time it runs: add,
// sub, inc, dec, and lea of the register itself plus a displacement; an
// immediate of a 32-bit register's addition is a 32-bit number.
bool register_step(const machine_code::Instruction& instruction, std::string& reg, std::int64_t& step) {
    static const std::regex add(R"(^\$(-?0x[0-9a-f]+|-?[0-9]+),(%\w+)$)");
    static const std::regex lea(R"(^(-?0x[0-9a-f]+)\((%\w+)\),(%\w+)$)");
    const std::string& mnemonic = instruction.mnemonic;
    std::smatch match;
    bool narrow = false;
    const auto number = [&](const std::string& text) {
        const bool negative = !text.empty() && text[0] == '-';
        const std::uint64_t magnitude = std::strtoull(text.c_str() + (negative ? 1 : 0), nullptr, 0);
        const std::int64_t value = narrow ? static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude))
                                          : static_cast<std::int64_t>(magnitude);
        return negative ? -value : value;
    };
    if ((mnemonic == "add" || mnemonic == "sub") && std::regex_match(instruction.operands, match, add)) {
        reg = full_register(match[2], narrow);
        step = mnemonic == "add" ? number(match[1]) : -number(match[1]);
        return true;
    }
    if (mnemonic == "lea" && std::regex_match(instruction.operands, match, lea) && match[2] == match[3]) {
        reg = full_register(match[2], narrow);
        step = number(match[1]);
        return true;
    }
    if ((mnemonic == "inc" || mnemonic == "dec") && instruction.operands.rfind('%', 0) == 0) {
        reg = full_register(instruction.operands, narrow);
        step = mnemonic == "inc" ? 1 : -1;
        return true;
    }
    return false;
}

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

namespace {

// The kernel's code, found the way the audit finds it, where it times one
// packed pass and, with two timed phases, one scalar pass; none else.
std::optional<machine_code::RowCode> timed_code_of(const machine_code::Disassembly& program,
                                                   const std::string& kernel, int timed_phases) {
    machine_code::Findings findings;
    machine_code::RowCode code = machine_code::find_row_code(program, kernel, findings, timed_phases);
    if (code.kernel == nullptr || code.packed_passes.size() != 1 ||
        code.scalar_passes.size() != static_cast<std::size_t>(timed_phases - 1)) {
        return std::nullopt;
    }
    return code;
}

}  // namespace

RowLoops loops_of(const machine_code::Disassembly& program, const std::string& kernel, int timed_phases) {
    RowLoops loops;
    const std::optional<machine_code::RowCode> found = timed_code_of(program, kernel, timed_phases);
    if (!found) {
        return loops;
    }
    const machine_code::RowCode& code = *found;
    loops.found = true;
    loops.packed = main_loop(*code.packed_passes.front());
    if (timed_phases == 2) {
        loops.scalar = main_loop(*code.scalar_passes.front());
    }
    return loops;
}

std::optional<std::uint64_t> iteration_bytes(const std::vector<const machine_code::Instruction*>& loop) {
    std::map<std::string, std::int64_t> steps;
    for (const machine_code::Instruction* instruction : loop) {
        std::string reg;
        std::int64_t step = 0;
        if (register_step(*instruction, reg, step)) {
            steps[reg] += step;
        }
    }
    // disp(base,index,scale), each part optional but the parentheses.
    static const std::regex address(R"(\((%\w+)?(?:,(%\w+)(?:,([1248]))?)?\))");
    for (const machine_code::Instruction* instruction : loop) {
        for (const std::string& operand : instruction->operand_list()) {
            std::smatch match;
            if (!std::regex_search(operand, match, address)) {
                continue;
            }
            const auto index = steps.find(match[2]);
            const auto base = steps.find(match[1]);
            std::int64_t bytes = 0;
            if (match[2].matched && index != steps.end()) {
                bytes = index->second * (match[3].matched ? std::stoll(match[3]) : 1);
            } else if (match[1].matched && base != steps.end()) {
                bytes = base->second;
            }
            if (bytes != 0) {
                return static_cast<std::uint64_t>(bytes < 0 ? -bytes : bytes);
            }
        }
    }
    return std::nullopt;
}

CompiledFormLoop compiled_loop_of(const machine_code::Disassembly& program, const std::string& kernel) {
    CompiledFormLoop found;
    const std::optional<machine_code::RowCode> code = timed_code_of(program, kernel, 1);
    if (!code) {
        return found;
    }
    const machine_code::Function& pass = *code->packed_passes.front();
    found.found = true;
    found.read = machine_code::read_compiled_loop(pass);
    found.loop = {pass.name, found.read.code};
    found.bytes_per_iteration = iteration_bytes(found.read.code);
    return found;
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
