/*
 * Finds the machine code that a kernel's timing covers and records a finding wherever it departs
 * from the expected form. find_row_code() starts at the kernel's function, gathers the program's
 * own functions that direct calls and jumps lead to, and picks those that read the counter.
 * follow_timed_code() walks each of these and sorts its instructions into phases by how many
 * counter reads came before them; the functions called in a phase are its passes. A last look over
 * all the gathered code uses the finished list of passes to find calls outside the timed
 * intervals. Results point into the Disassembly, which must outlive them.
 */
#include "machine_code/discovery.h"

#include <algorithm>
#include <set>

namespace simdspeed::machine_code {

void add(Findings& findings, const Check& check, const std::string& message) {
    findings.push_back({check.name, message});
}

// Accepts what it takes to call a pass repeatedly: calls, jumps, padding, and integer instructions
// that touch no memory but the stack. So mov 0x18(%rsp),%rax is accepted and mov (%rdi),%rax is
// not.
bool is_pass_loop_code(const Instruction& instruction) {
    static const std::set<std::string> allowed = {"mov", "movl", "movq", "movabs", "lea", "add", "sub", "inc",
                                                  "dec", "cmp", "test", "xor", "and", "or", "push", "pop"};
    if (is_call(instruction) || is_jump(instruction) || is_padding(instruction)) {
        return true;
    }
    // The mnemonic alone does not settle it: movq is in the list but can also move a vector
    // register, as in movq %xmm0,%rax.
    if (allowed.count(instruction.mnemonic) == 0 || uses_vector_register(instruction)) {
        return false;
    }
    // lea only computes an address.
    const std::vector<std::string> operands = instruction.operand_list();
    return instruction.mnemonic == "lea" || std::none_of(operands.begin(), operands.end(), [](const std::string& operand) {
               return is_memory(operand) && operand.find("(%rsp") == std::string::npos;
           });
}

namespace {

// A function's name without the compiler's " [clone ...]" suffix.
std::string base_name(const std::string& name) { return name.substr(0, name.find(" [clone ")); }

// The bracket is left open in the search text so that numbered parts such as [clone .cold.5] match
// too.
bool is_cold_part(const std::string& name) { return name.find(" [clone .cold") != std::string::npos; }

bool is_counter_read(const Disassembly& program, const Instruction& instruction) {
    static const std::string now = "simdspeed::HighResolutionTimer::now()";
    if (!is_call(instruction) || !instruction.has_target) {
        return false;
    }
    // The target is resolved to the function that holds it and the full name compared. An indirect
    // call has no target and never counts as a read.
    const Function* callee = program.containing(instruction.target);
    return callee != nullptr && callee->name == now;
}

// The code that runs in the timed intervals of a function that reads the
// counter, found by following every path from its entry and counting the reads
// on the way: after the first read the packed phase is timed, after the third
// the scalar phase (where there is one). Paths that the compiler duplicated are
// followed alike.
struct TimedCode {
    // Index 0 is the packed phase and 1 the scalar one.
    std::vector<Place> phase[2];
    bool more_than_two = false;  // more reads than the phases take
    bool unclosed = false;  // a return reached while timing
    std::vector<Place> leaves;  // indirect jumps taken while timing
};

// Walks over pairs of a place and the number of reads before it. With two phases last_read is 4:
// code after 1 read goes to phase[0], after 3 reads to phase[1], and after 0, 2 or 4 reads it is
// untimed. Calls are stepped over, not entered.
TimedCode follow_timed_code(const Disassembly& program, const Function& function, int phases) {
    const int last_read = 2 * phases;
    TimedCode timed;
    // The count is part of the key because the same instruction can be reached both timed and
    // untimed. As the count is capped at last_read, the pairs are finite and the walk ends even in
    // loops.
    std::set<std::pair<Place, int>> seen;
    std::vector<std::pair<Place, int>> pending = {{{&function, 0}, 0}};
    while (!pending.empty()) {
        auto [place, reads] = pending.back();
        pending.pop_back();
        if (place.index >= place.function->code.size() || !seen.insert({place, reads}).second) {
            continue;
        }
        const Instruction& instruction = place.function->code[place.index];
        const bool counter_read = is_counter_read(program, instruction);
        // An odd count means an interval is open. The call that reads the counter belongs to
        // neither side and is left out.
        if (reads % 2 == 1 && reads < last_read && !counter_read) {
            timed.phase[reads / 2].push_back(place);
        }
        const Place next = {place.function, place.index + 1};
        if (counter_read) {
            timed.more_than_two = timed.more_than_two || reads == last_read;
            pending.push_back({next, std::min(reads + 1, last_read)});
        } else if (is_jump(instruction)) {
            Place target{};
            // A jump that cannot be followed ends its path; it is kept as a leaf only if an
            // interval was open.
            if (!instruction.has_target || !locate(program, instruction.target, target)) {
                if (reads % 2 == 1) {
                    timed.leaves.push_back(place);
                }
                continue;
            }
            pending.push_back({target, reads});
            // A conditional jump goes on both ways, an unconditional one only to its target.
            if (instruction.mnemonic != "jmp") {
                pending.push_back({next, reads});
            }
        } else if (instruction.mnemonic.rfind("ret", 0) == 0) {
            timed.unclosed = timed.unclosed || reads % 2 == 1;
        } else if (instruction.mnemonic != "ud2" &&
                   !(is_call(instruction) && instruction.operands.find("abort") != std::string::npos)) {
            pending.push_back({next, reads});
        }
    }
    for (auto& phase : timed.phase) {
        std::sort(phase.begin(), phase.end());
        phase.erase(std::unique(phase.begin(), phase.end(),
                                [](const Place& x, const Place& y) { return !(x < y) && !(y < x); }),
                    phase.end());
    }
    return timed;
}

// Whether `to` is reached from `from` through the given places only.
bool reaches(const Disassembly& program, const Place& from, const Place& to, const std::set<Place>& within) {
    std::set<Place> seen;
    std::vector<Place> pending = {from};
    while (!pending.empty()) {
        const Place place = pending.back();
        pending.pop_back();
        // Also guards the access below: an index past the function's end is not among the given
        // places, so it is dropped before code is read. Both ends must be in the set for a path to
        // count.
        if (within.count(place) == 0 || !seen.insert(place).second) {
            continue;
        }
        if (!(place < to) && !(to < place)) {
            return true;
        }
        const Instruction& instruction = place.function->code[place.index];
        Place target{};
        if (is_jump(instruction) && instruction.has_target && locate(program, instruction.target, target)) {
            pending.push_back(target);
        }
        if (instruction.mnemonic != "jmp") {
            pending.push_back({place.function, place.index + 1});
        }
    }
    return false;
}

}  // namespace

// The address must be the start of an instruction; one inside an instruction fails, and place is
// then left as it was.
bool locate(const Disassembly& program, std::uint64_t address, Place& place) {
    const Function* function = program.containing(address);
    if (function == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < function->code.size(); ++i) {
        if (function->code[i].address == address) {
            place = {function, i};
            return true;
        }
    }
    return false;
}

// The namespace may stand anywhere in the name, so a library template instantiated with one of its
// types counts as own code too.
bool is_own_code(const Function& function) {
    return function.name.find("simdspeed::") != std::string::npos || function.name == "main" ||
           function.name == "wmain" || function.name.find("run_program") != std::string::npos;
}

// timed_phases must be 1 or 2, as TimedCode holds two phases. Without the kernel's function there
// is one finding and the rest of the result stays empty.
RowCode find_row_code(const Disassembly& program, const std::string& kernel, Findings& findings, int timed_phases) {
    RowCode code;
    // named() matches prefixes; the parenthesis ends the name, so that Add does not find Addps.
    code.kernel = program.named("simdspeed::" + kernel + "(");
    if (code.kernel == nullptr) {
        add(findings, check::kernel_found, "no function simdspeed::" + kernel + " in the program");
        return code;
    }
    code.reached.push_back(code.kernel);
    // The list is both result and queue: callees appended in the loop are visited in their turn,
    // so its size is read afresh each time. The search before appending keeps each function
    // single, which ends the loop under recursion.
    for (std::size_t next = 0; next < code.reached.size(); ++next) {
        for (const Instruction& instruction : code.reached[next]->code) {
            if (!instruction.has_target || !(is_call(instruction) || is_jump(instruction))) {
                continue;
            }
            const Function* callee = program.containing(instruction.target);
            if (callee != nullptr && is_own_code(*callee) &&
                std::find(code.reached.begin(), code.reached.end(), callee) == code.reached.end()) {
                code.reached.push_back(callee);
            }
        }
    }

    std::set<Place> timed_places;
    for (const Function* function : code.reached) {
        if (std::none_of(function->code.begin(), function->code.end(),
                         [&](const Instruction& i) { return is_counter_read(program, i); })) {
            continue;
        }
        code.timing.push_back(function);
        const TimedCode timed = follow_timed_code(program, *function, timed_phases);
        if (timed.more_than_two || timed.unclosed || timed.phase[0].empty() ||
            (timed_phases == 2 && timed.phase[1].empty())) {
            add(findings, check::timed_phases,
                function->name + (timed_phases == 2 ? " does not time one packed and one scalar phase"
                                                    : " does not time one packed phase alone"));
        }
        for (const Place& place : timed.leaves) {
            add(findings, check::only_passes_timed,
                "timed code jumps where the audit cannot follow: " + at(*place.function, place.function->code[place.index]));
        }
        for (int phase = 0; phase < timed_phases; ++phase) {
            auto& passes = phase == 0 ? code.packed_passes : code.scalar_passes;
            const std::set<Place> phase_places(timed.phase[phase].begin(), timed.phase[phase].end());
            for (const Place& place : timed.phase[phase]) {
                const Instruction& instruction = place.function->code[place.index];
                // Collected over both phases and all timing functions, for the check of untimed
                // calls at the end.
                timed_places.insert(place);
                code.timed_code.push_back({place.function, &instruction});
                if (!is_pass_loop_code(instruction)) {
                    add(findings, check::only_passes_timed,
                        "timed work besides the pass: " + at(*place.function, instruction));
                }
                // A loop of the timed interval: a branch back to code of the
                // interval from which the branch is reached again.
                Place target{};
                // A branch to a lower address need not close a loop, since code that runs later
                // may be laid out earlier; hence the search for a way round.
                if (is_backward_branch(instruction) && locate(program, instruction.target, target) &&
                    reaches(program, target, place, phase_places)) {
                    code.timed_branches.push_back({place.function, &instruction});
                }
                if (!is_call(instruction)) {
                    continue;
                }
                const Function* callee = instruction.has_target ? program.containing(instruction.target) : nullptr;
                if (callee == nullptr) {
                    add(findings, check::only_passes_timed,
                        "a timed call of unknown code: " + at(*place.function, instruction));
                } else if (std::find(passes.begin(), passes.end(), callee) == passes.end()) {
                    // Each callee is kept once, so a pass called from several places in a phase
                    // still counts as one function below.
                    passes.push_back(callee);
                }
            }
        }
    }
    if (code.timing.size() != 1) {
        add(findings, check::timed_phases,
            kernel + " reaches " + std::to_string(code.timing.size()) + " functions that read the counter, not one");
    }
    for (const Function* function : code.timing) {
        // One copy of the skeleton, which every caller runs: a copy specialised
        // for one call site would leave the others unaudited.
        for (const Function& other : program.functions()) {
            // Suffixes are cut before comparing, so f and f [clone .constprop.0] are copies of
            // each other. A cold part is a piece split off a function, not a second copy.
            if (&other != function && base_name(other.name) == base_name(function->name) &&
                !is_cold_part(other.name)) {
                add(findings, check::one_skeleton_copy, "another copy of " + function->name + ": " + other.name);
            }
        }
    }
    for (const auto* passes : {&code.packed_passes, &code.scalar_passes}) {
        // With one phase no scalar passes are gathered, and the empty list is no finding.
        if (passes == &code.scalar_passes && timed_phases == 1) {
            continue;
        }
        if (passes->empty()) {
            add(findings, check::only_passes_timed,
                std::string(passes == &code.packed_passes ? "the packed" : "the scalar") + " phase of " + kernel +
                    " calls no pass");
        } else if (passes->size() > 1) {
            std::string names;
            for (const Function* pass : *passes) {
                names += "\n  " + pass->name;
            }
            add(findings, check::only_passes_timed,
                std::string(passes == &code.packed_passes ? "the packed" : "the scalar") + " phase of " + kernel +
                    " calls more than one function:" + names);
        }
    }

    // Every call of a pass lies in a timed interval.
    for (const Function* function : code.reached) {
        for (std::size_t i = 0; i < function->code.size(); ++i) {
            const Instruction& instruction = function->code[i];
            if (!is_call(instruction) || !instruction.has_target) {
                continue;
            }
            const Function* callee = program.containing(instruction.target);
            const bool is_pass =
                callee != nullptr && (std::count(code.packed_passes.begin(), code.packed_passes.end(), callee) +
                                      std::count(code.scalar_passes.begin(), code.scalar_passes.end(), callee)) > 0;
            if (is_pass && timed_places.count({function, i}) == 0) {
                add(findings, check::every_pass_timed, "a pass called untimed: " + at(*function, instruction));
            }
        }
    }
    return code;
}

}  // namespace simdspeed::machine_code
