/*
 * Searches the disassembled program for the clock's own code, which is chains of constant
 * additions and counter reads, and reports where it gets into what it should only surround.
 * find_clocked_code takes the row's type from the name of its one timing function and gathers the
 * clocked functions that carry this type, with the own code they reach. audit_clock takes that
 * result and first looks through the kernel's timed intervals and passes. It then has
 * audit_clocked_phase walk each phase along its control flow, tracking whether a stretch between
 * two counter reads is open. The passes met in open stretches are collected across the phases, and
 * the row's passes are compared with them at the end.
 */
#include "audit/clock_checks.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace simdspeed::audit {

namespace {

// Consecutive additions of a constant to one register that make a chain.
constexpr std::size_t CHAIN_RUN = 4;

// Each match flips the open or closed state of a stretch in audit_clocked_phase. A form of read
// missing here would therefore invert the state of everything after it on the path.
bool is_counter_read(const Instruction& instruction) {
    return instruction.mnemonic == "rdtsc" || instruction.mnemonic == "rdtscp";
}

// Null when the instruction is no call, when it has no known target, as in a call through a
// register, or when no function is found at the target. Callers have to test for it.
const Function* callee_of(const Disassembly& program, const Instruction& instruction) {
    return is_call(instruction) && instruction.has_target ? program.containing(instruction.target) : nullptr;
}

// The name is compared as a prefix that includes the opening parenthesis, so a function whose name
// merely continues from this one does not match.
bool is_chain_call(const Disassembly& program, const Instruction& instruction) {
    const Function* callee = callee_of(program, instruction);
    return callee != nullptr && callee->name.rfind("simdspeed::time_clock_chain(", 0) == 0;
}

// The register that an addition of a constant (or an increment) adds to, or "".
std::string added_register(const Instruction& instruction) {
    // Operands are in source-first order: in "add $1, %rax" the constant comes first and the
    // register that is returned second. Additions to memory and of one register to another yield
    // "", which breaks a run in inline_chains.
    const std::vector<std::string> operands = instruction.operand_list();
    if (instruction.mnemonic == "inc" && operands.size() == 1 && !is_memory(operands[0])) {
        return operands[0];
    }
    if (instruction.mnemonic == "add" && operands.size() == 2 && !operands[0].empty() && operands[0][0] == '$' &&
        !is_memory(operands[1])) {
        return operands[1];
    }
    return "";
}

// The indices of the instructions of a function that belong to a chain
// written out in it: CHAIN_RUN or more consecutive additions to one register.
std::set<std::size_t> inline_chains(const Function& function) {
    std::set<std::size_t> chained;
    std::size_t run_start = 0;
    std::string reg;
    // The loop goes one step past the last instruction. There the added register is "", which
    // closes a run that reaches the end of the function.
    for (std::size_t i = 0; i <= function.code.size(); ++i) {
        const std::string added = i < function.code.size() ? added_register(function.code[i]) : "";
        if (added.empty() || added != reg) {
            // With additions to one register at indices 3 to 7, the run closes at i = 8: 8 - 3 = 5
            // is at least 4, so all five indices are entered. A run of three is dropped as
            // ordinary arithmetic.
            if (!reg.empty() && i - run_start >= CHAIN_RUN) {
                for (std::size_t k = run_start; k < i; ++k) {
                    chained.insert(k);
                }
            }
            // The instruction that ends a run may begin the next one, on another register. If it
            // is no addition, the register becomes "" and no run is open.
            run_start = i;
            reg = added;
        }
    }
    return chained;
}

// What the clock leaves in a function: chains called or written out, and
// counter reads.
std::vector<const Instruction*> clock_code(const Disassembly& program, const Function& function) {
    // The pointers refer into the function's own code, so they hold only as long as the
    // disassembly stays alive and unchanged.
    std::vector<const Instruction*> found;
    const std::set<std::size_t> chained = inline_chains(function);
    for (std::size_t i = 0; i < function.code.size(); ++i) {
        const Instruction& instruction = function.code[i];
        if (chained.count(i) != 0 || is_counter_read(instruction) || is_chain_call(program, instruction)) {
            found.push_back(&instruction);
        }
    }
    return found;
}

// The row type of the skeleton its kernel calls: the first template argument
// of run_kernel<...> or run_packed_kernel<...>.
std::string row_type_of(const std::string& skeleton) {
    const std::size_t open = skeleton.find("kernel<");
    if (open == std::string::npos) {
        return "";
    }
    int depth = 0;
    // 7 is the length of "kernel<", which both skeleton names end in, so one search serves both.
    const std::size_t first = open + 7;
    for (std::size_t i = first; i < skeleton.size(); ++i) {
        const char c = skeleton[i];
        // Brackets are counted so that a comma within the row's own type does not end it. In
        // "run_kernel<Row<4, 8>, X>" the first comma is at depth 1 and is passed over, the next at
        // depth 0, which gives "Row<4, 8>".
        if (c == '<' || c == '(') {
            ++depth;
        } else if ((c == '>' || c == ')') && depth > 0) {
            --depth;
        } else if ((c == ',' || c == '>') && depth == 0) {
            return skeleton.substr(first, i - first);
        }
    }
    return "";
}

// Whether a function's name holds the row's type as a template argument of
// its own (`argument`, "<Row,"), not inside a compiled form's shape
// (CompiledShape<Row, Width>, kernels/compiled/), which is a row of its own.
bool names_row(const std::string& name, const std::string& argument) {
    static const std::string wrapper = "CompiledShape";
    for (std::size_t at = name.find(argument); at != std::string::npos; at = name.find(argument, at + 1)) {
        // The argument starts with "<", so the template's name stands directly before the match. A
        // match nearer the start than the wrapper is long cannot follow it. The search goes on
        // after a wrapped match, since the same name may also hold the row directly.
        if (at < wrapper.size() || name.compare(at - wrapper.size(), wrapper.size(), wrapper) != 0) {
            return true;
        }
    }
    return false;
}

// Functions are compared by address, so both sides must come from the same disassembly.
bool contains(const std::vector<const Function*>& functions, const Function* function) {
    return std::find(functions.begin(), functions.end(), function) != functions.end();
}

// Code that may run in a stretch besides the calls of its pass: the loop that
// repeats them (which may count up to zero from a negated count), and what the
// counter reads make of their value.
bool is_stretch_code(const Instruction& instruction) {
    if (instruction.mnemonic == "lfence" || is_counter_read(instruction)) {
        return true;
    }
    // RDTSC leaves the counter in two halves, and a shift moves the upper one into place before
    // they are joined. Forms on vector registers or memory are refused, as they would be work of
    // another kind inside the stretch.
    if ((instruction.mnemonic == "shl" || instruction.mnemonic == "neg") && !uses_vector_register(instruction) &&
        !is_memory(instruction.operands)) {
        return true;
    }
    return is_pass_loop_code(instruction);
}

using machine_code::locate;
using machine_code::Place;

// Follows every path through a clocked phase from its entry, with whether a
// stretch is open (an odd number of counter reads so far) and whether a chain
// ran since the last stretch closed.
void audit_clocked_phase(const Disassembly& program, const Function& phase, const RowCode& code,
                         std::set<const Function*>& passes_called, Findings& findings) {
    const std::set<std::size_t> chained = inline_chains(phase);
    std::set<std::string> reported;
    const auto report = [&](const Check& check, const std::string& message) {
        // One instruction can be reached in several states, so a finding is added only the first
        // time its check and message occur. The message holds the place, which keeps findings at
        // different instructions apart.
        if (reported.insert(check.name + message).second) {
            add(findings, check, message);
        }
    };
    // The flags belong to the state because the same instruction can be sound on one path and
    // wrong on another. An instruction has at most four states, so the walk ends even where the
    // phase loops.
    struct State {
        Place place;
        bool in_stretch;
        bool clocked;
        bool operator<(const State& other) const {
            return std::tie(place, in_stretch, clocked) < std::tie(other.place, other.in_stretch, other.clocked);
        }
    };
    std::set<State> seen;
    // A phase is entered with no stretch open and no chain run yet.
    std::vector<State> pending = {{{&phase, 0}, false, false}};
    while (!pending.empty()) {
        State state = pending.back();
        pending.pop_back();
        if (state.place.index >= phase.code.size() || !seen.insert(state).second) {
            continue;
        }
        const Instruction& instruction = phase.code[state.place.index];
        const std::string where = at(phase, instruction);
        // The state after this instruction. The branches below change its flags before it is
        // passed on to the successors.
        State next = state;
        ++next.place.index;
        if (chained.count(state.place.index) != 0 && state.in_stretch) {
            report(check::chain_outside_passes, "a chain inside a stretch: " + where);
        }
        if (state.in_stretch && is_control_state_access(instruction)) {
            report(check::no_control_state_timed, "the control state inside a stretch: " + where);
        }
        if (is_counter_read(instruction)) {
            if (!state.in_stretch && !state.clocked) {
                report(check::clock_beside_stretches, "a stretch begins with no chain before it: " + where);
            }
            // Opening a stretch keeps the flag, closing one clears it, so a chain must run again
            // before the next stretch or the return. For chain, read, pass, read, chain, return,
            // the pair (in_stretch, clocked) goes (no, yes), (yes, yes), unchanged over the pass,
            // (no, no), (no, yes), and the return is accepted.
            next.clocked = state.in_stretch ? false : state.clocked;
            next.in_stretch = !state.in_stretch;
        } else if (is_chain_call(program, instruction)) {
            if (state.in_stretch) {
                report(check::chain_outside_passes, "a chain inside a stretch: " + where);
            }
            next.clocked = true;
        } else if (is_call(instruction)) {
            const Function* callee = callee_of(program, instruction);
            // Only this row's own passes count, as they were found for the kernel. A call to
            // another row's pass inside a stretch is reported like any other foreign call.
            const bool pass = callee != nullptr && (contains(code.packed_passes, callee) || contains(code.scalar_passes, callee));
            if (state.in_stretch && pass) {
                passes_called.insert(callee);
            } else if (state.in_stretch) {
                report(check::only_passes_in_stretches,
                       "a stretch calls " + (callee != nullptr ? callee->name : std::string("unknown code")) +
                           ", not the row's audited pass: " + where);
            } else if (pass || (callee != nullptr && callee->name.find("_pass<") != std::string::npos)) {
                report(check::only_passes_in_stretches, "a pass called outside a stretch: " + where);
            }
            // abort does not return, so the path ends here and is not held to the rules for a
            // return.
            if (instruction.operands.find("abort") != std::string::npos) {
                continue;
            }
        } else if (state.in_stretch && !is_stretch_code(instruction)) {
            report(check::only_passes_in_stretches, "work in a stretch besides the pass: " + where);
        }
        if (is_jump(instruction)) {
            Place target{};
            if (!instruction.has_target || !locate(program, instruction.target, target) || target.function != &phase) {
                if (state.in_stretch) {
                    report(check::only_passes_in_stretches, "a stretch jumps where the audit cannot follow: " + where);
                }
                continue;
            }
            // The target takes over the flags as they are after the jump. A conditional jump also
            // goes on to the next instruction, so both ways are walked.
            pending.push_back({target, next.in_stretch, next.clocked});
            if (instruction.mnemonic != "jmp") {
                pending.push_back(next);
            }
        } else if (instruction.mnemonic.rfind("ret", 0) == 0) {
            if (state.in_stretch) {
                report(check::only_passes_in_stretches, "a stretch never closed: " + where);
            } else if (!state.clocked) {
                report(check::clock_beside_stretches, "the last stretch has no chain after it: " + where);
            }
        } else if (instruction.mnemonic != "ud2") {
            // UD2 raises an exception instead of going on, so nothing follows it on this path.
            pending.push_back(next);
        }
    }
}

}  // namespace

// Covers the MXCSR and the x87 control word, whether loaded, stored, or moved as part of a larger
// saved state. Mnemonics are compared whole, so the VEX and 64-bit forms need entries of their
// own.
bool is_control_state_access(const Instruction& instruction) {
    static const std::set<std::string> accesses = {
        "ldmxcsr", "vldmxcsr", "stmxcsr", "vstmxcsr", "fldcw",    "fnstcw",     "fstcw",    "fldenv",
        "fnstenv", "fstenv",   "frstor",  "fnsave",   "fsave",    "fxrstor",    "fxrstor64", "fxsave",
        "fxsave64", "xrstor",  "xrstor64", "xrstors", "xrstors64", "xsave",     "xsave64",  "xsaveopt",
        "xsaveopt64", "xsavec", "xsavec64", "xsaves", "xsaves64"};
    return accesses.count(instruction.mnemonic) != 0;
}

// Goes through all of the program's own code, whether or not it is timed, and adds one finding for
// each access.
Findings audit_report_control_state(const Disassembly& program) {
    Findings findings;
    for (const Function& function : program.functions()) {
        if (!is_own_code(function)) {
            continue;
        }
        for (const Instruction& instruction : function.code) {
            if (is_control_state_access(instruction)) {
                add(findings, check::report_keeps_control_state,
                    "the control state in the report's code: " + at(function, instruction));
            }
        }
    }
    return findings;
}

ClockedCode find_clocked_code(const Disassembly& program, const RowCode& code) {
    ClockedCode clocked;
    if (code.timing.size() != 1) {
        return clocked;  // reported where the code was found
    }
    const std::string row = row_type_of(code.timing.front()->name);
    if (row.empty()) {
        return clocked;
    }
    // The clocked skeleton's functions of the row: its phases, and those that
    // run them (run_clocked_kernel<Row, ...> and the table's measurements).
    for (const Function& function : program.functions()) {
        const std::string& name = function.name;
        // The comma after the type makes the match exact: a row type "Add" does not match a phase
        // of "AddWide".
        if (name.find("clocked_phase<" + row + ",") != std::string::npos) {
            clocked.phases.push_back(&function);
        }
        if (name.find("clocked") != std::string::npos && name.find("simdspeed::") != std::string::npos &&
            (names_row(name, "<" + row + ",") || names_row(name, "<" + row + ">"))) {
            clocked.reached.push_back(&function);
        }
    }
    // The list grows while it is walked, hence the index instead of an iterator. Jumps are
    // followed as well as calls, because a tail call is a jump. A function enters once, so
    // recursion ends.
    for (std::size_t next = 0; next < clocked.reached.size(); ++next) {
        for (const Instruction& instruction : clocked.reached[next]->code) {
            if (!instruction.has_target || !(is_call(instruction) || is_jump(instruction))) {
                continue;
            }
            const Function* callee = program.containing(instruction.target);
            if (callee != nullptr && is_own_code(*callee) && !contains(clocked.reached, callee)) {
                clocked.reached.push_back(callee);
            }
        }
    }
    return clocked;
}

Findings audit_clock(const Disassembly& program, const RowExpectation& row, const RowCode& code,
                     const ClockedCode& clocked) {
    Findings findings;
    // The kernel's own intervals: the passes and their loop alone.
    std::set<std::pair<const Function*, std::size_t>> timed;
    // Each timed instruction is turned into its index in its function, the form in which
    // inline_chains gives its result. The subtraction requires the pointer to point into that same
    // function's code.
    for (const auto& [function, instruction] : code.timed_code) {
        timed.insert({function, static_cast<std::size_t>(instruction - function->code.data())});
    }
    std::set<const Function*> timing;
    for (const auto& entry : code.timed_code) {
        timing.insert(entry.first);
    }
    for (const Function* function : timing) {
        // Runs are sought in the whole function, not in the interval alone. If two additions of a
        // run of five lie inside the interval, those two are still recognised as part of a chain.
        const std::set<std::size_t> chained = inline_chains(*function);
        for (std::size_t i = 0; i < function->code.size(); ++i) {
            const Instruction& instruction = function->code[i];
            if (timed.count({function, i}) == 0) {
                continue;
            }
            if (chained.count(i) != 0 || is_counter_read(instruction) || is_chain_call(program, instruction)) {
                add(findings, check::no_chain_timed, "the clock in a timed interval: " + at(*function, instruction));
            }
            if (is_control_state_access(instruction)) {
                add(findings, check::no_control_state_timed,
                    "the control state in a timed interval: " + at(*function, instruction));
            }
        }
    }
    // No pass holds anything of the clock.
    for (const auto* passes : {&code.packed_passes, &code.scalar_passes}) {
        for (const Function* pass : *passes) {
            for (const Instruction* instruction : clock_code(program, *pass)) {
                add(findings, check::chain_outside_passes, "the clock inside a pass: " + at(*pass, *instruction));
            }
            for (const Instruction& instruction : pass->code) {
                if (is_control_state_access(instruction)) {
                    add(findings, check::no_control_state_timed,
                        "the control state inside a pass: " + at(*pass, instruction));
                }
            }
        }
    }
    // What follows needs exactly one timing function, since the row's type in the last message is
    // read from its name.
    if (code.kernel == nullptr || code.timing.size() != 1) {
        return findings;  // reported where the code was found
    }
    // Shared by all the row's phases, so the packed and the scalar pass may be timed in different
    // ones.
    std::set<const Function*> passes_called;
    for (const Function* phase : clocked.phases) {
        audit_clocked_phase(program, *phase, code, passes_called, findings);
    }
    const auto stretched = [&](const std::vector<const Function*>& passes) {
        return std::any_of(passes.begin(), passes.end(), [&](const Function* pass) { return passes_called.count(pass) != 0; });
    };
    // The scalar pass is required only of a row with two timed phases. Without any phases the set
    // is empty and the packed pass counts as missing. If both are missing, the one finding names
    // the packed pass.
    if (!stretched(code.packed_passes) || (row.timed_phases == 2 && !stretched(code.scalar_passes))) {
        add(findings, check::clocked_phases_found,
            "no clocked phase of " + row.kernel + "'s row (" + row_type_of(code.timing.front()->name) +
                ") times its " + (stretched(code.packed_passes) ? "scalar" : "packed") + " pass in stretches");
    }
    return findings;
}

}  // namespace simdspeed::audit
