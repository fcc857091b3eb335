#pragma once

// A row's timed loops as the program holds them: the loop of its packed pass and
// the main loop of its scalar pass, found the way the machine-code audit finds
// them.

#include <string>
#include <vector>

#include "audit/discovery.h"

namespace simdspeed::inspect {

struct Loop {
    std::string function;  // the pass that holds it
    std::vector<const machine_code::Instruction*> code;  // from its first instruction to its closing branch
};

struct RowLoops {
    bool found = false;
    Loop packed;
    Loop scalar;
};

// A wider form's kernel times its packed phase alone (timed_phases 1): it has
// no scalar loop of its own.
RowLoops loops_of(const machine_code::Disassembly& program, const std::string& kernel, int timed_phases = 2);

// The loop as assembly that llvm-mca reads: AT&T syntax, its closing branch
// aimed at a label on its first instruction, a numbered one ("1:", "jne 1b"),
// so that many loops can stand in one source.
std::string assembly_of(const Loop& loop);

}  // namespace simdspeed::inspect
